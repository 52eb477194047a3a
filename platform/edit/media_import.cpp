#include "media_import.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "../MPEG4Formats.h"
#include "../model/composition_span.h"
#include "../model/sample_table_builder.h"
#include "../model/time_scale.h"

namespace tvx {

namespace {

// Samples past the decode span that may still show inside it (reordered B-frames).
constexpr std::uint32_t kReorderLookahead = 16;

struct SampleRange {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// Samples needed to show media times [lo, hi): back to the sync sample the first one depends on,
// and forward past frames decoded later but shown inside the span.
SampleRange RangeFor(const SampleTable& table, std::int64_t lo, std::int64_t hi) {
  // A frame decoded up to the largest composition offset earlier may be the one showing at lo.
  std::int64_t maxPositive = 0;
  for (const OffsetRun& run : table.CompositionOffsets())
    maxPositive = std::max<std::int64_t>(maxPositive, run.offset);
  std::uint32_t first =
      table.SyncAtOrBefore(table.SampleAtTime(std::max<std::int64_t>(0, lo - maxPositive)));
  // Samples that last nothing at the media's end begin where it ends: a span to the end has them.
  std::uint32_t last = hi >= table.Duration() ? table.SampleCount() - 1
                                              : table.SampleAtTime(std::max(lo, hi - 1));
  for (std::uint32_t i = 0; i < kReorderLookahead && last + 1 < table.SampleCount(); ++i) {
    std::uint32_t next = last + 1;
    if (table.SampleTime(next) + table.CompositionOffset(next) >= hi) break;
    last = next;
  }
  return {first, last - first + 1};
}

// A reference that names the same file wherever it is copied: a self reference of another movie
// becomes a reference to that movie's file.
DataRef PortableRef(const DataRef& ref, const Movie* from, const Movie* to) {
  if (ref.kind != DataRef::Kind::Self || from == to) return ref;
  DataRef out;
  out.kind = DataRef::Kind::Alias;
  out.type = FOUR_CHAR_CODE("alis");
  out.flags = 0;
  out.resolvedPath = ref.resolvedPath.empty() && from != nullptr ? from->originPath : ref.resolvedPath;
  out.identity = ref.identity;  // still the file the user named, not one followed to
  return out;
}

// Both name a file that was found and checked, reached the same way (named by the user, or
// followed from a reference movie and so read only inside its media): hard links and other
// names of one file are one file (a track names at most 65,535 data references, and a day of
// clips given through links would otherwise need one each).
bool BothIdentified(const DataRef& a, const DataRef& b) {
  return !a.resolvedPath.empty() && !b.resolvedPath.empty() && a.identity.Known() &&
         b.identity.Known() && a.followed == b.followed;
}

bool SameFile(const DataRef& a, const DataRef& b) {
  if (BothIdentified(a, b)) return a.identity.SameFile(b.identity);
  if (!a.resolvedPath.empty() || !b.resolvedPath.empty()) return a.resolvedPath == b.resolvedPath;
  return a.kind == b.kind && a.type == b.type && a.flags == b.flags && a.raw == b.raw;
}

// Agrees with SameFile: a checked file by its device and inode, another resolved reference by
// its path, the rest by what they hold. (A file known by its path only never meets the same
// file known by its inode: they stay apart, as before.)
std::size_t FileHash(const DataRef& ref) {
  if (!ref.resolvedPath.empty() && ref.identity.Known())
    return std::hash<std::uint64_t>()(ref.identity.inode * 0x9E3779B97F4A7C15ull ^ ref.identity.device);
  if (!ref.resolvedPath.empty()) return std::hash<std::string>()(ref.resolvedPath);
  const std::string_view raw(reinterpret_cast<const char*>(ref.raw.data()), ref.raw.size());
  return std::hash<std::string_view>()(raw) ^ (std::size_t(ref.type) << 1) ^ ref.flags ^
         (std::size_t(ref.kind) << 40);
}

std::size_t DescriptionHash(const SampleDescription& d) {
  const std::string_view bytes(reinterpret_cast<const char*>(d.bytes.data()), d.bytes.size());
  return std::hash<std::string_view>()(bytes) ^ d.wideDataRefIndex;
}

// True when some edit shows media inside span.
bool ShowsContent(const std::vector<Edit>& edits, const CompositionSpan& span,
                  const EditScales& scales) {
  for (const Edit& e : edits) {
    if (e.mediaTime < 0 || e.duration <= 0 || e.mediaTime >= span.end) continue;
    const std::int64_t shown =
        Rescale(e.duration, MovieToMediaRatio(scales, e.rate), Rounding::kNearest).Saturated();
    if (SaturatingAdd(e.mediaTime, shown) > span.start) return true;
  }
  return false;
}

}  // namespace

OSErr ImportMediaReferences(const Track& src, Track& dst, std::vector<Edit>& segment,
                            TimeScale segmentMovieScale) {
  const Media& from = src.media;
  Media& to = dst.media;
  const EditScales scales{segmentMovieScale > 0 ? segmentMovieScale : kDefaultTimeScale,
                          from.timeScale > 0 ? from.timeScale : kDefaultTimeScale};

  if (from.samples.SampleCount() == 0) {
    // Edits into a media without samples show nothing.
    for (Edit& e : segment) e.mediaTime = -1;
    return noErr;
  }
  // Only the part of the table being copied is checked, so the cost follows the samples inserted.
  if (from.samples.Chunks().empty() || from.samples.Chunks().front().firstSample != 0)
    return invalidSampleTable;
  // What an edit shows beyond the media's content is nothing, here and wherever it goes.
  std::vector<Edit> clipped = segment;
  const CompositionSpan content = MediaContentSpan(from.samples);
  ClipEditsToContent(clipped, content, scales);
  // Content shorter than one movie time unit (0.4 s in a movie of time scale 1) cannot be
  // placed: it would vanish without a word, so it is refused.
  if (ShowsContent(segment, content, scales) && !ShowsContent(clipped, content, scales))
    return invalidDuration;

  std::int64_t lo = std::numeric_limits<std::int64_t>::max();
  std::int64_t hi = std::numeric_limits<std::int64_t>::min();
  for (const Edit& e : clipped) {
    if (e.mediaTime < 0) continue;
    lo = std::min(lo, e.mediaTime);
    const std::int64_t shown =
        Rescale(e.duration, MovieToMediaRatio(scales, e.rate), Rounding::kNearest).Saturated();
    hi = std::max(hi, SaturatingAdd(e.mediaTime, std::max<std::int64_t>(1, shown)));
  }
  if (lo > hi) {  // nothing but empty space
    segment = std::move(clipped);
    return noErr;
  }

  const SampleRange range = RangeFor(from.samples, lo, hi);
  // Neither may an edit show, in the destination, samples that were not copied with it.
  const CompositionSpan shown = CompositionSpanOf(from.samples, range.first, range.count);
  ClipEditsToContent(clipped, shown, scales);
  const std::uint32_t firstChunk = from.samples.ChunkIndexOf(range.first);
  const std::uint32_t lastChunk = from.samples.ChunkIndexOf(range.first + range.count - 1);

  // Check everything before changing anything.
  const std::int64_t rangeStart = from.samples.SampleTime(range.first);
  const TimeScale fromScale = scales.media;
  const TimeScale toScale = to.timeScale > 0 ? to.timeScale : fromScale;
  const TimeRatio toMedia = ScaleRatio(fromScale, toScale);
  // The new samples go where the ones already there have finished showing: with reordered
  // frames that can be past their decode end, and the last of them then lasts longer.
  std::int64_t overlap = 0;
  if (to.samples.SampleCount() > 0) {
    const std::int64_t firstShown =
        Rescale(shown.start - rangeStart, toMedia, Rounding::kNearest).Saturated();
    overlap = MediaContentSpan(to.samples).end - (to.samples.Duration() + firstShown);
    const std::int64_t last = to.samples.SampleDuration(to.samples.SampleCount() - 1);
    if (overlap > std::int64_t(std::numeric_limits<std::uint32_t>::max()) - last)
      return invalidDuration;
  }
  std::vector<bool> used(from.descriptions.size(), false);
  for (std::uint32_t c = firstChunk; c <= lastChunk; ++c) {
    std::uint32_t d = from.samples.Chunks()[c].descIndex;
    if (d == 0 || d > from.descriptions.size()) return invalidSampleTable;
    const std::uint32_t ref = from.descriptions[d - 1].DataRefIndex();
    if (ref == 0 || ref > from.dataRefs.size()) return invalidDataRef;
    used[d - 1] = true;
  }

  const std::size_t refsBefore = to.dataRefs.size();
  const std::size_t descriptionsBefore = to.descriptions.size();
  auto refuse = [&](OSErr status) {  // leaves the media as it was
    to.dataRefs.resize(refsBefore);
    to.descriptions.resize(descriptionsBefore);
    return status;
  };
  std::vector<std::uint32_t> descMap(from.descriptions.size(), 1);
  for (std::size_t d = 0; d < used.size(); ++d) {
    if (!used[d]) continue;
    SampleDescription copy = from.descriptions[d];
    DataRef ref = PortableRef(from.dataRefs[copy.DataRefIndex() - 1], src.movie, dst.movie);
    const std::uint32_t refIndex =
        to.dataRefLookup.FindOrAdd(to.dataRefs, std::move(ref), FileHash, SameFile);
    copy.SetDataRefIndex(refIndex);
    descMap[d] = to.descriptionLookup.FindOrAdd(
        to.descriptions, std::move(copy), DescriptionHash,
        [](const SampleDescription& a, const SampleDescription& b) { return a == b; });
  }

  const std::uint32_t countBefore = to.samples.SampleCount();
  // Parameter sets that change in band stay in the decoder past the end of what is already
  // there: the segment's first sample needs a description change to get its own sets, so it
  // gets a description of its own even when the bytes are alike.
  if (countBefore > 0) {
    const std::uint32_t firstDesc = from.samples.DescriptionIndex(range.first);
    std::uint32_t& mapped = descMap[firstDesc - 1];
    if (mapped == to.samples.DescriptionIndex(countBefore - 1) &&
        ParameterSetsInBand(to.descriptions[mapped - 1].Format())) {
      to.descriptions.push_back(to.descriptions[mapped - 1]);
      mapped = std::uint32_t(to.descriptions.size());
    }
  }
  // The table refuses times that do not fit its fields and then stays as it was; the last
  // sample is lengthened only once the append has succeeded, so a refusal changes nothing
  // that plays.
  SampleTableBuilder samples = std::move(to.samples).Reopen();
  // Samples that last nothing (telemetry ends so) may only end a table: readers refuse them
  // in the middle. Those now followed by more get a unit each.
  overlap -= samples.SettleTrailingEmptySamples();
  const std::int64_t base = samples.Duration() + std::max<std::int64_t>(0, overlap);
  OSErr status =
      samples.AppendRange(from.samples, range.first, range.count, descMap, fromScale, toScale);
  const bool extended =
      status != noErr || overlap <= 0 || samples.ExtendSampleDuration(countBefore - 1, std::uint32_t(overlap));
  if (status != noErr) refuse(status);
  if (OSErr finished = std::move(samples).Finish(std::uint32_t(to.descriptions.size()), &to.samples);
      finished != noErr && status == noErr)
    status = finished;
  if (status != noErr) return status;
  if (!extended) return invalidDuration;  // checked above; cannot happen
  for (Edit& e : clipped)
    if (e.mediaTime >= 0)
      e.mediaTime = SaturatingAdd(
          base, Rescale(e.mediaTime - rangeStart, toMedia, Rounding::kNearest).Saturated());
  segment = std::move(clipped);
  return noErr;
}

}  // namespace tvx
