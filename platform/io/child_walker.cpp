#include "child_walker.h"

#include <algorithm>

namespace tvx {

namespace {

// Every kind names a row of its own under the same parent, and no parent holds more kinds than
// a walker keeps.
constexpr bool KindsHoldTogether() {
  for (const AtomRule& r : kAtomRules) {
    bool kindHasItsRow = false;
    for (const AtomRule& kind : kAtomRules)
      kindHasItsRow = kindHasItsRow || (kind.type == r.kind && kind.parent == r.parent &&
                                        kind.kind == r.kind && kind.firstOnly == r.firstOnly);
    if (!kindHasItsRow) return false;
    std::size_t kinds = 0;
    for (const AtomRule& other : kAtomRules)
      kinds += other.parent == r.parent && other.kind == other.type;
    if (kinds > 16) return false;
  }
  return true;
}
static_assert(KindsHoldTogether());

}  // namespace

bool ChildWalker::Admit(OSType type) {
  const AtomRule* rule = FindAtomRule(type, parent_);
  if (rule == nullptr) {
    if (!IsKnownAtom(type)) return true;  // the reader keeps or ignores what it does not know
    Skip(type, SkipReason::kWrongParent);
    return false;
  }
  const auto end = taken_.begin() + std::ptrdiff_t(takenCount_);
  if (std::find(taken_.begin(), end, rule->kind) != end) {
    if (!rule->firstOnly) return true;
    Skip(type, SkipReason::kRepeat);
    return false;
  }
  taken_[takenCount_++] = rule->kind;
  return true;
}

bool ChildWalker::Took(OSType type) const {
  const AtomRule* rule = FindAtomRule(type, parent_);
  if (rule == nullptr) return false;
  const auto end = taken_.begin() + std::ptrdiff_t(takenCount_);
  return std::find(taken_.begin(), end, rule->kind) != end;
}

void ChildWalker::Skip(OSType type, SkipReason reason) {
  ++skippedCount_;
  if (skipped_.size() < kSkipsKept) skipped_.push_back({type, reason});
}

}  // namespace tvx
