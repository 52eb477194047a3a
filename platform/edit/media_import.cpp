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

bool SameFile(const DataRef& a, const DataRef& b) {
  if (!a.resolvedPath.empty() || !b.resolvedPath.empty()) return a.resolvedPath == b.resolvedPath;
  return a.kind == b.kind && a.type == b.type && a.flags == b.flags && a.raw == b.raw;
}

// Agrees with SameFile: a resolved reference by its file, another by what it holds.
std::size_t FileHash(const DataRef& ref) {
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

// What an edit shows beyond the media's content is nothing, here and wherever it goes.
// Content shorter than one movie time unit (0.4 s in a movie of time scale 1) cannot be
// placed: it would vanish without a word, so it is refused with invalidDuration.
OSErr ClipToContent(const SampleTable& samples, const std::vector<Edit>& segment,
                    const EditScales& scales, std::vector<Edit>* clipped) {
  *clipped = segment;
  const CompositionSpan content = MediaContentSpan(samples);
  ClipEditsToContent(*clipped, content, scales);
  if (ShowsContent(segment, content, scales) && !ShowsContent(*clipped, content, scales))
    return invalidDuration;
  return noErr;
}

// The media times [lo, hi) that the edits show; lo > hi when they show nothing.
struct ShownMedia {
  std::int64_t lo = std::numeric_limits<std::int64_t>::max();
  std::int64_t hi = std::numeric_limits<std::int64_t>::min();
};

ShownMedia MediaShownBy(const std::vector<Edit>& edits, const EditScales& scales) {
  ShownMedia m;
  for (const Edit& e : edits) {
    if (e.mediaTime < 0) continue;
    m.lo = std::min(m.lo, e.mediaTime);
    const std::int64_t shown =
        Rescale(e.duration, MovieToMediaRatio(scales, e.rate), Rounding::kNearest).Saturated();
    m.hi = std::max(m.hi, SaturatingAdd(e.mediaTime, std::max<std::int64_t>(1, shown)));
  }
  return m;
}

// How far the samples already in `to` show past their decode end, where the new ones would
// start (firstShown: the first new sample's showing time after the range's start, in to's
// scale). invalidDuration when lengthening the last sample by that much would not fit 32 bits.
OSErr ShowingOverlap(const SampleTable& to, std::int64_t firstShown, std::int64_t* overlap) {
  *overlap = 0;
  if (to.SampleCount() == 0) return noErr;
  *overlap = MediaContentSpan(to).end - (to.Duration() + firstShown);
  const std::int64_t last = to.SampleDuration(to.SampleCount() - 1);
  if (*overlap > std::int64_t(std::numeric_limits<std::uint32_t>::max()) - last)
    return invalidDuration;
  return noErr;
}

// The descriptions the chunks [firstChunk, lastChunk] use, each naming a data reference there.
OSErr DescriptionsUsed(const Media& from, std::uint32_t firstChunk, std::uint32_t lastChunk,
                       std::vector<bool>* used) {
  used->assign(from.descriptions.size(), false);
  for (std::uint32_t c = firstChunk; c <= lastChunk; ++c) {
    std::uint32_t d = from.samples.Chunks()[c].descIndex;
    if (d == 0 || d > from.descriptions.size()) return invalidSampleTable;
    const std::uint32_t ref = from.descriptions[d - 1].DataRefIndex();
    if (ref == 0 || ref > from.dataRefs.size()) return invalidDataRef;
    (*used)[d - 1] = true;
  }
  return noErr;
}

// Copies the used descriptions, with their data references, into dst's media (sharing the ones
// it already has) and returns where each source description went.
std::vector<std::uint32_t> CopyDescriptions(const Track& src, Track& dst, const std::vector<bool>& used) {
  const Media& from = src.media;
  Media& to = dst.media;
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
  return descMap;
}

// Parameter sets that change in band stay in the decoder past the end of what is already
// there: the segment's first sample needs a description change to get its own sets, so it
// gets a description of its own even when the bytes are alike.
void SeparateFirstDescription(const SampleTable& from, std::uint32_t firstSample, Media& to,
                              std::vector<std::uint32_t>& descMap) {
  const std::uint32_t countBefore = to.samples.SampleCount();
  if (countBefore == 0) return;
  std::uint32_t& mapped = descMap[from.DescriptionIndex(firstSample) - 1];
  if (mapped == to.samples.DescriptionIndex(countBefore - 1) &&
      ParameterSetsInBand(to.descriptions[mapped - 1].Format())) {
    to.descriptions.push_back(to.descriptions[mapped - 1]);
    mapped = std::uint32_t(to.descriptions.size());
  }
}

// Appends the range's samples to `to`, after the samples there have finished showing (overlap
// past their decode end); *base is the media time where the range's first sample now starts.
// The table refuses times that do not fit its fields and then stays as it was; the last sample
// is lengthened only once the append has succeeded, so a refusal changes nothing that plays.
OSErr AppendSamples(const SampleTable& from, SampleRange range,
                    const std::vector<std::uint32_t>& descMap, TimeScale fromScale,
                    std::int64_t overlap, Media& to, std::int64_t* base) {
  const TimeScale toScale = to.timeScale > 0 ? to.timeScale : fromScale;
  const std::uint32_t countBefore = to.samples.SampleCount();
  SampleTableBuilder samples = std::move(to.samples).Reopen();
  // Samples that last nothing (telemetry ends so) may only end a table: readers refuse them
  // in the middle. Those now followed by more get a unit each.
  overlap -= samples.SettleTrailingEmptySamples();
  *base = samples.Duration() + std::max<std::int64_t>(0, overlap);
  const OSErr status =
      samples.AppendRange(from, range.first, range.count, descMap, fromScale, toScale);
  const bool extended =
      status != noErr || overlap <= 0 || samples.ExtendSampleDuration(countBefore - 1, std::uint32_t(overlap));
  const OSErr finished = std::move(samples).Finish(std::uint32_t(to.descriptions.size()), &to.samples);
  if (status != noErr) return status;
  if (finished != noErr) return finished;
  if (!extended) return invalidDuration;  // checked before; cannot happen
  return noErr;
}

// Edits that showed media from rangeStart on now show the copy of it that starts at base, in a
// media of the scale toMedia converts to.
void MoveOntoCopy(std::vector<Edit>& edits, std::int64_t rangeStart, std::int64_t base,
                  const TimeRatio& toMedia) {
  for (Edit& e : edits)
    if (e.mediaTime >= 0)
      e.mediaTime = SaturatingAdd(
          base, Rescale(e.mediaTime - rangeStart, toMedia, Rounding::kNearest).Saturated());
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
  std::vector<Edit> clipped;
  if (OSErr err = ClipToContent(from.samples, segment, scales, &clipped); err != noErr) return err;

  const ShownMedia media = MediaShownBy(clipped, scales);
  if (media.lo > media.hi) {  // nothing but empty space
    segment = std::move(clipped);
    return noErr;
  }

  const SampleRange range = RangeFor(from.samples, media.lo, media.hi);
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
  const std::int64_t firstShown =
      Rescale(shown.start - rangeStart, toMedia, Rounding::kNearest).Saturated();
  if (OSErr err = ShowingOverlap(to.samples, firstShown, &overlap); err != noErr) return err;
  std::vector<bool> used;
  if (OSErr err = DescriptionsUsed(from, firstChunk, lastChunk, &used); err != noErr) return err;

  const std::size_t refsBefore = to.dataRefs.size();
  const std::size_t descriptionsBefore = to.descriptions.size();
  std::vector<std::uint32_t> descMap = CopyDescriptions(src, dst, used);
  SeparateFirstDescription(from.samples, range.first, to, descMap);

  std::int64_t base = 0;
  if (OSErr err = AppendSamples(from.samples, range, descMap, fromScale, overlap, to, &base);
      err != noErr) {
    to.dataRefs.resize(refsBefore);  // leaves the media as it was
    to.descriptions.resize(descriptionsBefore);
    return err;
  }

  // The edits now show the copied samples where they landed in dst's media.
  MoveOntoCopy(clipped, rangeStart, base, toMedia);
  segment = std::move(clipped);
  return noErr;
}

}  // namespace tvx
