#include "child_walker.h"

#include <algorithm>
#include <array>
#include <iterator>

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

// The table ordered by (parent, type), and its types ordered, for lookups in a few steps: a
// movie of 10,000 tracks has a few hundred thousand atoms.
constexpr std::size_t kRuleCount = std::size(kAtomRules);

constexpr std::uint64_t Key(OSType parent, OSType type) { return std::uint64_t(parent) << 32 | type; }

struct KeyedRule {
  std::uint64_t key;
  std::size_t row;
};

constexpr std::array<KeyedRule, kRuleCount> kRulesByKey = [] {
  std::array<KeyedRule, kRuleCount> keyed{};
  for (std::size_t i = 0; i < kRuleCount; ++i)
    keyed[i] = {Key(kAtomRules[i].parent, kAtomRules[i].type), i};
  std::sort(keyed.begin(), keyed.end(), [](const KeyedRule& a, const KeyedRule& b) { return a.key < b.key; });
  return keyed;
}();

constexpr std::array<OSType, kRuleCount> kKnownTypes = [] {
  std::array<OSType, kRuleCount> types{};
  for (std::size_t i = 0; i < kRuleCount; ++i) types[i] = kAtomRules[i].type;
  std::sort(types.begin(), types.end());
  return types;
}();

// Each parent's rows, a run of kRulesByKey.
struct ParentRows {
  OSType parent = 0;
  std::size_t begin = 0, end = 0;
};

constexpr std::size_t CountParents() {
  std::size_t n = 0;
  for (std::size_t i = 0; i < kRuleCount; ++i)
    n += i == 0 || kRulesByKey[i].key >> 32 != kRulesByKey[i - 1].key >> 32;
  return n;
}

constexpr std::array<ParentRows, CountParents()> kParents = [] {
  std::array<ParentRows, CountParents()> parents{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < kRuleCount; ++i) {
    const auto parent = OSType(kRulesByKey[i].key >> 32);
    if (i == 0 || parents[n - 1].parent != parent) parents[n++] = {parent, i, i};
    parents[n - 1].end = i + 1;
  }
  return parents;
}();

ParentRows RowsOf(OSType parent) {
  for (const ParentRows& p : kParents)
    if (p.parent == parent) return p;
  return {parent, 0, 0};
}

bool Known(OSType type) { return std::binary_search(kKnownTypes.begin(), kKnownTypes.end(), type); }

}  // namespace

ChildWalker::ChildWalker(OSType parent, int depth)
    : parent_(parent), depth_(depth) {
  const ParentRows rows = RowsOf(parent);
  rulesBegin_ = rows.begin;
  rulesEnd_ = rows.end;
}

const AtomRule* ChildWalker::Rule(OSType type) const {
  // A container has a handful of rows: a scan of them costs less than a search.
  for (std::size_t i = rulesBegin_; i < rulesEnd_; ++i)
    if (OSType(kRulesByKey[i].key) == type) return &kAtomRules[kRulesByKey[i].row];
  return nullptr;
}

bool ChildWalker::Admit(OSType type) {
  const AtomRule* rule = Rule(type);
  if (rule == nullptr) {
    if (!Known(type)) return true;  // the reader keeps or ignores what it does not know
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
  const AtomRule* rule = Rule(type);
  if (rule == nullptr) return false;
  const auto end = taken_.begin() + std::ptrdiff_t(takenCount_);
  return std::find(taken_.begin(), end, rule->kind) != end;
}

void ChildWalker::Skip(OSType type, SkipReason reason) {
  ++skippedCount_;
  if (skipped_.size() < kSkipsKept) skipped_.push_back({type, reason});
}

}  // namespace tvx
