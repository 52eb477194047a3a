#include "composition_span.h"

#include <algorithm>
#include <limits>

namespace tvx {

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
                        std::int64_t movieScale, std::int64_t mediaScale) {
  using Int128 = __int128;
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
    // Media time reached, in units of 1 / (movieScale x fixed1) media units: exact.
    const Int128 unit = Int128(movieScale) * fixed1;
    const Int128 perMovieUnit = Int128(mediaScale) * e.rate;
    const Int128 end = Int128(e.mediaTime) * unit + Int128(e.duration) * perMovieUnit;
    if (e.mediaTime >= span.end || end <= Int128(span.start) * unit) {
      empty(e.duration);
      continue;
    }
    if (e.mediaTime < span.start) {
      // The lead-in shows nothing; the rest starts with the first sample shown.
      const Int128 lead = Int128(span.start - e.mediaTime) * unit;
      const std::int64_t leadMovie =
          std::int64_t(std::min<Int128>((lead + perMovieUnit / 2) / perMovieUnit, e.duration));
      empty(leadMovie);
      e.duration -= leadMovie;
      e.mediaTime = span.start;
      if (e.duration <= 0) continue;
    }
    const Int128 reach = Int128(e.mediaTime) * unit + Int128(e.duration) * perMovieUnit;
    if (reach > Int128(span.end) * unit) {
      const Int128 inside = Int128(span.end - e.mediaTime) * unit / perMovieUnit;
      const std::int64_t keep = std::int64_t(std::min<Int128>(inside, e.duration));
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
