// When a media's samples show: the span of composition times a run of samples covers, which
// for tracks with reordered frames (B-frames) differs from the span of their decode times.
#pragma once

#include <cstdint>
#include <vector>

#include "movie_model.h"
#include "sample_table.h"
#include "time_scale.h"

namespace tvx {

/// Media times [start, end) in which samples show: from the earliest composition time to the
/// latest composition time plus duration.
struct CompositionSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

/// How far presentation time strays from decode time in a table: its greatest composition
/// offset and the magnitude of its most negative one, each at least 0.
struct OffsetBounds {
  std::int64_t maxPositive = 0;
  std::int64_t maxNegative = 0;
};
OffsetBounds OffsetBoundsOf(const SampleTable& table);

/// The span of samples [first, first + count); count > 0 and within the table.
CompositionSpan CompositionSpanOf(const SampleTable& table, std::uint32_t first,
                                  std::uint32_t count);

/// The span of every sample, ending no earlier than the decode span: where the media's content
/// starts and ends.
CompositionSpan MediaContentSpan(const SampleTable& table);

/// Splits off, as empty edits, the parts of edits that show media times outside span: nothing
/// shows there in this media, and after a join another media's samples would. Durations are
/// in scales.movie units, media times in scales.media units (both > 0). A part that starts before
/// the span keeps its place in movie time; a part that runs past its end is cut where its last
/// whole movie time unit still lies inside, so it never reaches past. The total duration holds.
void ClipEditsToContent(std::vector<Edit>& edits, const CompositionSpan& span,
                        const EditScales& scales);

}  // namespace tvx
