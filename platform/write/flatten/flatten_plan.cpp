#include "flatten_plan.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "../../model/composition_span.h"
#include "../../model/edit_continuity.h"
#include "../../model/sample_table_builder.h"
#include "../../model/time_scale.h"
#include "frame_hold.h"
#include "sound_layout.h"

namespace tvx {

namespace {

/// Media time units an edit covers: duration (movie time) x rate, rounded up; none for a dwell.
std::int64_t MediaSpan(const Edit& edit, TimeScale movieTimeScale, TimeScale mediaTimeScale) {
  const Fixed rate = edit.rate >= 0 ? edit.rate : fixed1;
  const Rescaled span =
      Rescale(std::max<std::int64_t>(edit.duration, 0),
              MovieToMediaRatio({movieTimeScale, mediaTimeScale}, rate), Rounding::kCeiling);
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max() / 2;
  return span.overflow ? kLargest : std::min(span.value, kLargest);
}

/// The samples one edit needs, decode-order inclusive, widened back to a sync sample.
struct EditSamples {
  bool used = false;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

/// Samples decoded before the first one shown. Compressed sound (AAC, MP3) overlaps each frame
/// with the one before it, so a cut that starts without it decodes its first frame wrongly
/// (ISO/IEC 14496-12 'roll' groups give AAC a roll distance of -1).
std::uint32_t PrerollOf(const Media& media) {
  return media.handlerType == FOUR_CHAR_CODE("soun") ? 1 : 0;
}

EditSamples SamplesOfEdit(const Edit& edit, const SampleTable& table, const OffsetBounds& bounds,
                          std::uint32_t preroll, TimeScale movieTimeScale,
                          TimeScale mediaTimeScale) {
  EditSamples e;
  if (edit.mediaTime < 0 || table.SampleCount() == 0) return e;
  const std::int64_t start = edit.mediaTime;
  if (start >= table.Duration() + bounds.maxPositive) return e;
  const std::int64_t end = start + std::max<std::int64_t>(1, MediaSpan(edit, movieTimeScale, mediaTimeScale));
  // A sample shows from decode time + offset, so anything decoded before start - maxPositive
  // has finished showing before the edit starts, and anything decoded at or after
  // end + maxNegative shows after it ends.
  std::uint32_t first = table.SampleAtTime(std::max<std::int64_t>(0, start - bounds.maxPositive));
  // Samples that last nothing at the media's end begin where it ends: an edit to the end has them.
  std::uint32_t last = end >= table.Duration() ? table.SampleCount() - 1
                                               : table.SampleAtTime(end - 1 + bounds.maxNegative);
  e.used = true;
  first -= std::min(first, preroll);
  e.first = table.SyncAtOrBefore(first);
  e.last = std::max(last, e.first);
  return e;
}

/// The track's edits with what they show outside the media's samples made empty.
std::vector<Edit> EditsOnContent(const Track& track, TimeScale movieTimeScale) {
  std::vector<Edit> edits = track.edits;
  ClipEditsToContent(edits, MediaContentSpan(track.media.samples),
                     {movieTimeScale, track.media.timeScale});
  return edits;
}

OSErr CheckScales(const Track& track, TimeScale movieTimeScale) {
  if (movieTimeScale <= 0) return invalidMovie;
  if (track.media.timeScale <= 0) return invalidMedia;
  if (!track.media.samples.DescriptionsFit(std::uint32_t(track.media.descriptions.size())))
    return invalidSampleTable;
  return noErr;
}

}  // namespace

OSErr UsedSampleRanges(const Track& track, TimeScale movieTimeScale,
                       std::vector<std::pair<std::uint32_t, std::uint32_t>>* ranges) {
  ranges->clear();
  if (OSErr err = CheckScales(track, movieTimeScale); err != noErr) return err;
  const SampleTable& table = track.media.samples;
  const OffsetBounds bounds = OffsetBoundsOf(table);
  for (const Edit& edit : EditsOnContent(track, movieTimeScale)) {
    EditSamples e = SamplesOfEdit(edit, table, bounds, PrerollOf(track.media), movieTimeScale,
                                  track.media.timeScale);
    if (e.used) ranges->emplace_back(e.first, e.last);
  }
  std::sort(ranges->begin(), ranges->end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> merged;
  for (const auto& r : *ranges) {
    if (!merged.empty() && std::uint64_t(r.first) <= std::uint64_t(merged.back().second) + 1)
      merged.back().second = std::max(merged.back().second, r.second);
    else
      merged.push_back(r);
  }
  *ranges = std::move(merged);
  return noErr;
}

void MergeContinuingEdits(std::vector<Edit>* edits, TimeScale movieTimeScale,
                          TimeScale mediaTimeScale) {
  // The copied media of a join runs on where each piece ends, but the edits' durations were
  // rounded to movie units: to that precision they continue each other.
  const EditScales scales{movieTimeScale, mediaTimeScale};
  // Each edit is compared with the one before it, not with what they merged into: the roundings
  // of many edits add up past a movie unit, though each continues the one before.
  std::vector<Edit> out;
  Edit previous;
  for (const Edit& e : *edits) {
    if (!out.empty() && EditsJoin(previous, e, scales, Continuity::kMovieUnit)) {
      out.back().duration += e.duration;
    } else {
      out.push_back(e);
    }
    previous = e;
  }
  *edits = std::move(out);
}

namespace {

/// Where each source edit's media shows in the copied track: marks hold each edit's movie start
/// and, in intoEdit, its media time in the new media; edits are the copy's final edits.
void ResolvePictureStarts(const std::vector<Edit>& edits, TimeScale mediaTimeScale,
                          std::vector<PictureStart>* marks) {
  std::size_t f = 0;
  std::int64_t editStart = 0;
  for (PictureStart& m : *marks) {  // in the order of their movie starts
    while (f + 1 < edits.size() && editStart + edits[f].duration <= m.editStart)
      editStart += edits[f++].duration;
    const bool inside = f < edits.size() && edits[f].mediaTime >= 0 &&
                        m.intoEdit >= edits[f].mediaTime && editStart <= m.editStart;
    m.playStart = inside ? editStart : m.editStart;
    m.intoEdit = inside ? m.intoEdit - edits[f].mediaTime : 0;
    m.mediaTimeScale = mediaTimeScale;
  }
}

/// Plans one track: the samples to copy, its new media and edits. picture, when given, receives
/// where each of its edits shows.
OSErr PlanTrack(const Track& src, Track& dst, TimeScale movieScale, TrackPlan* out,
                std::vector<PictureStart>* picture) {
  TrackPlan tp;
  tp.source = &src;
  tp.target = &dst;

  std::vector<std::pair<std::uint32_t, std::uint32_t>> used;
  if (OSErr err = UsedSampleRanges(src, movieScale, &used); err != noErr) return err;

  const SampleTable& table = src.media.samples;
  const TimeScale mediaScale = src.media.timeScale;
  std::vector<std::uint32_t> identity(src.media.descriptions.size());
  for (std::size_t d = 0; d < identity.size(); ++d) identity[d] = std::uint32_t(d + 1);
  SampleTableBuilder copied;
  for (const auto& [first, last] : used) {
    SourceRange r;
    r.first = first;
    r.count = last - first + 1;
    r.newFirst = copied.SampleCount();
    r.newStartTime = copied.Duration();
    r.playSeconds = std::numeric_limits<double>::infinity();
    if (OSErr err = copied.AppendRange(table, first, r.count, identity, mediaScale, mediaScale);
        err != noErr)
      return err;
    tp.ranges.push_back(r);
  }
  if (OSErr err = std::move(copied).Finish(std::uint32_t(identity.size()), &dst.media.samples);
      err != noErr)
    return err;
  dst.edits = EditsOnContent(src, movieScale);

  // Move each edit onto the copied samples; note when each range starts playing.
  const OffsetBounds bounds = OffsetBoundsOf(table);
  std::vector<PictureStart> marks;
  std::int64_t editStart = 0;
  for (Edit& edit : dst.edits) {
    const std::int64_t playsAt = editStart;
    editStart += edit.duration;
    EditSamples e = SamplesOfEdit(edit, table, bounds, PrerollOf(src.media), movieScale, mediaScale);
    if (edit.mediaTime < 0) continue;
    if (!e.used) {  // points past the media: nothing to show, keep it past the new end
      edit.mediaTime = dst.media.samples.Duration();
      continue;
    }
    auto it = std::upper_bound(tp.ranges.begin(), tp.ranges.end(), e.first,
                               [](std::uint32_t s, const SourceRange& r) { return s < r.first; });
    SourceRange& r = *(it - 1);
    const std::int64_t rangeTime = table.SampleTime(r.first);
    const double rate = double(edit.rate > 0 ? edit.rate : fixed1) / fixed1;
    const double seconds = double(playsAt) / movieScale -
                           double(edit.mediaTime - rangeTime) / (double(mediaScale) * rate);
    r.playSeconds = std::min(r.playSeconds, seconds);
    edit.mediaTime = r.newStartTime + (edit.mediaTime - rangeTime);
    PictureStart mark;
    mark.editStart = playsAt;
    mark.intoEdit = edit.mediaTime;
    marks.push_back(mark);
  }
  for (SourceRange& r : tp.ranges)
    if (r.playSeconds == std::numeric_limits<double>::infinity()) r.playSeconds = 0;
  if (OSErr err = HoldFramesOverGaps(&tp, movieScale, &marks); err != noErr) return err;
  MergeContinuingEdits(&dst.edits.Mutable(), movieScale, mediaScale);
  if (picture != nullptr) {
    ResolvePictureStarts(dst.edits, mediaScale, &marks);
    *picture = std::move(marks);
  }
  *out = std::move(tp);
  return noErr;
}

/// Plans every track of movie into plan->movie's. Sound follows the picture, so the first
/// picture track is planned before any sound; a sound track of several edits is laid out as one
/// first (its copy kept in plan->laidOut).
OSErr PlanTracks(const Movie& movie, FlattenPlan* plan, ScratchFiles* scratch,
                 std::vector<TrackPlan>* plans) {
  const TimeScale movieScale = movie.timeScale;
  plans->assign(movie.tracks.size(), TrackPlan{});
  std::vector<PictureStart> picture;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < movie.tracks.size(); ++i) {
      const Track* src = movie.tracks[i].get();
      Track& dst = *plan->movie->tracks[i];
      const bool sound = src->media.handlerType == FOUR_CHAR_CODE("soun");
      if (sound != (pass == 1)) continue;
      if (sound) {
        if (OSErr err = CheckScales(*src, movieScale); err != noErr) return err;
        std::unique_ptr<Track> laid;
        if (OSErr err = LaySoundOverSeams(*src, EditsOnContent(*src, movieScale), movieScale,
                                          picture, scratch, &laid);
            err != noErr)
          return err;
        if (laid) {
          dst.media.descriptions = laid->media.descriptions;
          src = laid.get();
          plan->laidOut.push_back(std::move(laid));
        }
      }
      const bool firstPicture = picture.empty() && src->media.handlerType == FOUR_CHAR_CODE("vide") &&
                                src->Enabled();
      if (OSErr err = PlanTrack(*src, dst, movieScale, &(*plans)[i], firstPicture ? &picture : nullptr);
          err != noErr)
        return err;
    }
  }
  return noErr;
}

/// Everything now lives in the destination itself. A join leaves one description per input
/// file; with one data reference they are alike, and players (FFmpeg signals new extradata,
/// browsers play only the first) do best with one.
void PointAtDestination(const std::string& destination, Track* dst, TrackPlan* tp) {
  DataRef self;
  self.kind = DataRef::Kind::Self;
  self.type = FOUR_CHAR_CODE("alis");
  self.flags = 1;
  self.resolvedPath = destination;
  dst->media.dataRefs.assign(1, self);
  std::vector<SampleDescription> kept;
  for (SampleDescription d : dst->media.descriptions) {
    d.SetDataRefIndex(1);
    auto same = std::find_if(kept.begin(), kept.end(),
                             [&](const SampleDescription& k) { return k.bytes == d.bytes; });
    if (same == kept.end()) same = kept.insert(kept.end(), std::move(d));
    tp->descriptionMap.push_back(std::uint32_t(same - kept.begin()) + 1);
  }
  dst->media.descriptions = std::move(kept);
}

}  // namespace

OSErr PlanFlatten(FileSystem& system, const Movie& movie, const std::string& destination,
                  FlattenPlan* plan, ScratchFiles* scratch) {
  if (OSErr err = CloneMovie(system, movie, &plan->movie); err != noErr) return err;
  plan->tracks.clear();
  plan->laidOut.clear();
  std::vector<TrackPlan> plans;
  if (OSErr err = PlanTracks(movie, plan, scratch, &plans); err != noErr) return err;
  for (std::size_t i = 0; i < movie.tracks.size(); ++i) {
    PointAtDestination(destination, plan->movie->tracks[i].get(), &plans[i]);
    plan->tracks.push_back(std::move(plans[i]));
  }
  plan->movie->originPath = destination;
  return noErr;
}

}  // namespace tvx
