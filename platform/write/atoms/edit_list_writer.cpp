/*
 * Reduces an edit list to the edits worth writing and serialises them into edts/elst. EditsToWrite
 * drops zero-duration edits, merges each edit into the previous one when EditsJoin finds them
 * continuous, and strips trailing empty edits. WriteEditList then picks one field width for every
 * entry.
 */
#include "edit_list_writer.h"

#include <cstdint>
#include <limits>

#include "../../model/edit_continuity.h"

namespace tvx {

std::vector<Edit> EditsToWrite(const std::vector<Edit>& edits, TimeScale movieTimeScale,
                               TimeScale mediaTimeScale) {
  // Edits are written as they are, to the media's precision: only what shows the same media as
  // one edit would becomes one.
  const EditScales scales{movieTimeScale, mediaTimeScale};
  std::vector<Edit> out;
  for (const Edit& e : edits) {
    if (e.duration <= 0) continue;
    Edit edit = e;
    // Any negative media time becomes -1, the empty-edit value, so empty edits compare alike when
    // joined.
    if (edit.mediaTime < 0) edit.mediaTime = -1;
    if (!out.empty() && EditsJoin(out.back(), edit, scales, Continuity::kMediaUnit) &&
        out.back().duration <= std::numeric_limits<std::int64_t>::max() - edit.duration) {
      out.back().duration += edit.duration;
      continue;
    }
    out.push_back(edit);
  }
  while (!out.empty() && out.back().mediaTime < 0) out.pop_back();
  return out;
}

void WriteEditList(ByteWriter& w, const std::vector<Edit>& edits) {
  // elst entries share one width, so a single large edit makes the whole box version 1.
  bool wide = false;
  for (const Edit& e : edits)
    wide = wide || e.duration > 0xFFFFFFFFll || e.mediaTime > std::numeric_limits<std::int32_t>::max();
  std::size_t edts = w.BeginBox(FOUR_CHAR_CODE("edts"));
  std::size_t elst = w.BeginBox(FOUR_CHAR_CODE("elst"));
  w.VersionFlags(wide ? 1 : 0, 0);
  w.U32(std::uint32_t(edits.size()));
  for (const Edit& e : edits) {
    if (wide) {
      w.U64(std::uint64_t(e.duration));
      w.U64(std::uint64_t(e.mediaTime));
    } else {
      w.U32(std::uint32_t(e.duration));
      // Going through int32 writes an empty edit's -1 as 0xFFFFFFFF.
      w.U32(std::uint32_t(std::int32_t(e.mediaTime)));
    }
    w.U32(std::uint32_t(e.rate));
  }
  w.EndBox(elst);
  w.EndBox(edts);
}

}  // namespace tvx
