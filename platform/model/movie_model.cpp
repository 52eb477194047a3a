/*
 * Reads and writes the fixed header fields of a sample description, derives durations, and adds
 * and removes tracks. Track ids and references between tracks stay consistent through these
 * changes.
 */
#include "movie_model.h"

#include <algorithm>

#include "../io/big_endian.h"

namespace tvx {

namespace {
// A field past the end of a short entry reads as 0 rather than failing.
std::uint32_t ReadU32(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (b.size() < at + 4) return 0;
  return LoadBigEndian32(b.data() + at);
}
}  // namespace

OSType SampleDescription::Format() const { return ReadU32(bytes, 4); }

std::uint32_t SampleDescription::DataRefIndex() const {
  if (wideDataRefIndex != 0) return wideDataRefIndex;
  if (bytes.size() < 16) return 0;
  return LoadBigEndian16(bytes.data() + 14);
}

// Pads a short entry to 16 bytes first. An index above 0xFFFF, such as 70000, goes to
// wideDataRefIndex and zeroes the 16-bit field. An index that fits clears wideDataRefIndex, so
// DataRefIndex reads whichever was set last.
void SampleDescription::SetDataRefIndex(std::uint32_t index) {
  if (bytes.size() < 16) bytes.resize(16, 0);
  const bool fits = index <= 0xFFFF;
  wideDataRefIndex = fits ? 0 : index;
  bytes[14] = fits ? std::uint8_t(index >> 8) : 0;
  bytes[15] = fits ? std::uint8_t(index) : 0;
}

std::int64_t Track::Duration() const { return edits.Duration(); }

std::int64_t Movie::Duration() const {
  std::int64_t longest = 0;
  for (const auto& t : tracks) longest = std::max(longest, t->Duration());
  return longest;
}

Track* Movie::AddTrack() {
  auto track = std::make_unique<Track>();
  track->movie = this;
  track->matrix = IdentityMatrix();
  track->media.track = track.get();
  // The new id is one above the largest id in use, or 1 in an empty movie. An id freed by
  // RemoveTrack may be given out again.
  std::uint32_t maxId = 0;
  for (const auto& t : tracks) maxId = std::max(maxId, t->id);
  track->id = maxId + 1;
  tracks.push_back(std::move(track));
  return tracks.back().get();
}

void Movie::RemoveTrack(Track* track) {
  auto it = std::find_if(tracks.begin(), tracks.end(),
                         [track](const std::unique_ptr<Track>& t) { return t.get() == track; });
  if (it == tracks.end()) return;
  // The track is moved out before the sweep, so the loop visits only the remaining tracks.
  // References left empty by the removal are dropped.
  disposedTracks.push_back(std::move(*it));
  tracks.erase(it);
  for (auto& t : tracks) {
    for (TrackReference& ref : t->references)
      ref.tracks.erase(std::remove(ref.tracks.begin(), ref.tracks.end(), track), ref.tracks.end());
    t->references.erase(std::remove_if(t->references.begin(), t->references.end(),
                                       [](const TrackReference& r) { return r.tracks.empty(); }),
                        t->references.end());
  }
}

MatrixRecord IdentityMatrix() {
  MatrixRecord m{};
  m.matrix[0][0] = fixed1;
  m.matrix[1][1] = fixed1;
  // The third column is 2.30 Fract, so w takes fract1 while a and d take fixed1.
  m.matrix[2][2] = fract1;
  return m;
}

}  // namespace tvx
