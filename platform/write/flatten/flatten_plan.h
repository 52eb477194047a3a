// What a self-contained copy of a movie holds: for every track, the source samples its edit
// lists use (widened back to a sync sample so decoding can start, and for sound one sample more,
// which the decoder overlaps with the first one shown), and a new model whose media
// hold exactly those samples, with edit lists moved onto them and every data reference self.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../../MacTypes.h"
#include "../../io/file_system.h"
#include "../../model/movie_model.h"

namespace tvx {

class ScratchFiles;

/// Samples [first, first + count) of a source media, copied in order into the new media.
struct SourceRange {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint32_t newFirst = 0;      // index of the first sample in the new media
  std::int64_t newStartTime = 0;   // its decode time in the new media
  double playSeconds = 0;          // movie time (seconds) at which the range starts playing
};

struct TrackPlan {
  const Track* source = nullptr;
  Track* target = nullptr;         // in FlattenPlan::movie
  std::vector<SourceRange> ranges;
  /// Source description index - 1 -> the new media's description index. Descriptions that
  /// differed only in their data reference become one.
  std::vector<std::uint32_t> descriptionMap;
};

struct FlattenPlan {
  std::unique_ptr<Movie> movie;    // the copy; its chunk offsets are filled in by the layout
  std::vector<TrackPlan> tracks;   // in the movie's track order
  /// Sound tracks laid out as one edit (see sound_layout.h): the sources their plans copy from.
  std::vector<std::unique_ptr<Track>> laidOut;
};

/// A deep copy of movie: tracks, media and references point into the copy. Its chapter list
/// is refreshed from the chapter text read through system, whose read failures it gives.
[[nodiscard]] OSErr CloneMovie(FileSystem& system, const Movie& movie, std::unique_ptr<Movie>* out);

/// Sample ranges [first, last] (inclusive, merged, ascending) that track's edits use.
/// Statuses: invalidMovie (time scale), invalidMedia (media time scale), invalidSampleTable.
[[nodiscard]] OSErr UsedSampleRanges(const Track& track, TimeScale movieTimeScale,
                                     std::vector<std::pair<std::uint32_t, std::uint32_t>>* ranges);

/// Builds the plan for writing movie into destination (an absolute path), reading through
/// system what the plan needs to read (chapter names). The new media's
/// chunk tables still name the source's descriptions and offsets; the layout replaces them.
/// A sound track of several edits is laid out as one (see sound_layout.h), its silent packets
/// in scratch; without scratch, gaps are held by the packet before them.
[[nodiscard]] OSErr PlanFlatten(FileSystem& system, const Movie& movie,
                                const std::string& destination, FlattenPlan* plan,
                                ScratchFiles* scratch = nullptr);

/// Joins neighbouring edits that continue each other in the media at the same rate, to the movie
/// unit (Continuity::kMovieUnit), and neighbouring empty edits.
void MergeContinuingEdits(std::vector<Edit>* edits, TimeScale movieTimeScale,
                          TimeScale mediaTimeScale);

}  // namespace tvx
