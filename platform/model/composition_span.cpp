#include "composition_span.h"

#include <algorithm>
#include <limits>

namespace tvx {

OffsetBounds OffsetBoundsOf(const SampleTable& table) {
  OffsetBounds b;
  for (const OffsetRun& run : table.CompositionOffsets()) {
    b.maxPositive = std::max<std::int64_t>(b.maxPositive, run.offset);
    b.maxNegative = std::max<std::int64_t>(b.maxNegative, -std::int64_t(run.offset));
  }
  return b;
}

CompositionSpan CompositionSpanOf(const SampleTable& table, std::uint32_t first,
                                  std::uint32_t count) {
  // Within a stretch of samples that share a duration and an offset, the first sample shows
  // first and the last ends last, so a run of a billion samples costs one step.
  using Int128 = __int128;
  Int128 start = std::numeric_limits<std::int64_t>::max();
  Int128 end = std::numeric_limits<std::int64_t>::min();
  table.ForEachStretch(first, count, [&](std::uint32_t, std::uint32_t n, std::int64_t decode,
                                         std::uint32_t duration, std::int32_t offset) {
    const Int128 shown = Int128(decode) + offset;
    start = std::min(start, shown);
    end = std::max(end, shown + Int128(n) * duration);
    return true;
  });
  if (start > end) return {};  // nothing walked
  auto clamp = [](Int128 v) {
    return std::int64_t(std::clamp<Int128>(v, std::numeric_limits<std::int64_t>::min(),
                                           std::numeric_limits<std::int64_t>::max()));
  };
  return {clamp(start), clamp(end)};
}

CompositionSpan MediaContentSpan(const SampleTable& table) {
  if (table.SampleCount() == 0) return {};
  CompositionSpan span{0, table.Duration()};
  if (table.CompositionOffsets().empty()) return span;
  const std::int64_t maxPositive = table.MaxCompositionOffset();
  const std::int64_t maxNegative = -std::int64_t(table.MinCompositionOffset());
  // Only samples decoded within the largest offsets of either end can show first or last.
  const std::int64_t firstShown = std::max<std::int64_t>(0, table.CompositionOffset(0));
  const std::uint32_t headEnd =
      std::min(table.SampleCount(), table.SampleAtTime(firstShown + maxNegative) + 2);
  std::uint32_t tailFirst = table.SampleAtTime(std::max<std::int64_t>(0, span.end - maxPositive - 1));
  tailFirst -= std::min<std::uint32_t>(tailFirst, 1);
  const CompositionSpan head = CompositionSpanOf(table, 0, headEnd);
  const CompositionSpan tail = CompositionSpanOf(table, tailFirst, table.SampleCount() - tailFirst);
  span.start = std::min(head.start, tail.start);
  span.end = std::max({span.end, head.end, tail.end});
  return span;
}

void ClipEditsToContent(std::vector<Edit>& edits, const CompositionSpan& span,
                        const EditScales& scales) {
  std::vector<Edit> out;
  out.reserve(edits.size());
  auto empty = [&](std::int64_t duration) {
    if (duration > 0) out.push_back(Edit{duration, -1, fixed1});
  };
  for (Edit e : edits) {
    if (e.mediaTime < 0 || e.duration <= 0 || span.end <= span.start) {
      if (e.mediaTime >= 0 && e.duration > 0) e.mediaTime = -1;
      out.push_back(e);
      continue;
    }
    if (e.rate <= 0) {  // a still: shows the frame at its media time, or nothing
      if (e.mediaTime >= span.end) e.mediaTime = -1;
      out.push_back(e);
      continue;
    }
    const TimeRatio toMedia = MovieToMediaRatio(scales, e.rate);
    const TimeRatio toMovie = MediaToMovieRatio(scales, e.rate);
    // The media reached, rounded up, is at or before the content's start only when the exact
    // end is.
    auto endsBefore = [&](std::int64_t t) {
      if (e.mediaTime >= t) return false;
      const Rescaled reached = Rescale(e.duration, toMedia, Rounding::kCeiling);
      return !reached.overflow && reached.value <= t - e.mediaTime;
    };
    if (e.mediaTime >= span.end || endsBefore(span.start)) {
      empty(e.duration);
      continue;
    }
    if (e.mediaTime < span.start) {
      // The lead-in shows nothing; the rest starts with the first sample shown.
      const std::int64_t leadMovie = std::min(
          Rescale(span.start - e.mediaTime, toMovie, Rounding::kNearest).Saturated(), e.duration);
      empty(leadMovie);
      e.duration -= leadMovie;
      e.mediaTime = span.start;
      if (e.duration <= 0) continue;
    }
    // Whole movie units that still end inside the content; fewer than the edit's when it runs
    // past the end.
    const std::int64_t inside =
        Rescale(span.end - e.mediaTime, toMovie, Rounding::kFloor).Saturated();
    if (inside < e.duration) {
      const std::int64_t keep = inside;
      const std::int64_t rest = e.duration - keep;
      e.duration = keep;
      if (keep > 0) out.push_back(e);
      empty(rest);
      continue;
    }
    out.push_back(e);
  }
  edits = std::move(out);
}

}  // namespace tvx
