// The walk over one container's children by the atom table's rules: of the kinds where only the
// first counts (as players read them), a repeat is passed over; an atom the table places under
// another parent is passed over; atoms the table does not know are handed on for the reader to
// keep or ignore. What was passed over, and why, is kept for whoever asks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "atom_header.h"
#include "atom_types.h"

namespace tvx {

enum class SkipReason : std::uint8_t {
  kRepeat,       // another of its kind came first
  kWrongParent,  // the table places it elsewhere
};

struct SkippedAtom {
  OSType type = 0;
  SkipReason reason = SkipReason::kRepeat;
  bool operator==(const SkippedAtom&) const = default;
};

class ChildWalker {
 public:
  /// The first skipped atoms kept for the asking; a hostile file may repeat an atom millions
  /// of times, and only the count of the rest is kept.
  static constexpr std::size_t kSkipsKept = 32;

  ChildWalker(OSType parent, int depth);

  /// Whether a child of that type is to be read here, by the table's rules; a child admitted
  /// counts as its kind's first. For walks that read their atoms in some other way (the top
  /// level, read from the file).
  bool Admit(OSType type);

  /// Calls visit(header, payload, whole) for each child admitted, in order, and stops at the
  /// first status other than noErr. A child that does not fit its container is malformed
  /// (badPublicMovieAtom); fewer than 8 bytes left at the end are padding.
  template <typename Visit>
  [[nodiscard]] OSErr Walk(ByteReader container, Visit&& visit) {
    if (depth_ > kMaxAtomDepth) return badPublicMovieAtom;
    while (container.Remaining() >= 8) {
      AtomHeader header;
      ByteReader payload, whole;
      if (OSErr err = ReadChildAtom(container, &header, &payload, &whole)) return err;
      if (!Admit(header.type)) continue;
      if (OSErr err = visit(header, payload, whole)) return err;
    }
    return noErr;
  }

  /// True when a child of type's kind was admitted.
  bool Took(OSType type) const;
  /// The first kSkipsKept atoms passed over, in order, and how many there were in all.
  const std::vector<SkippedAtom>& Skipped() const { return skipped_; }
  std::size_t SkippedCount() const { return skippedCount_; }

 private:
  void Skip(OSType type, SkipReason reason);
  const AtomRule* Rule(OSType type) const;

  OSType parent_;
  int depth_;
  std::size_t rulesBegin_, rulesEnd_;  // the parent's rows in the table's lookup order
  // The kinds taken so far; no container has more first-only kinds than this (checked where
  // the table is).
  std::array<OSType, 16> taken_{};
  std::size_t takenCount_ = 0;
  std::vector<SkippedAtom> skipped_;
  std::size_t skippedCount_ = 0;
};

}  // namespace tvx
