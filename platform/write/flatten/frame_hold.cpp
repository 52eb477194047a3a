#include "frame_hold.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "../../model/composition_span.h"
#include "../../model/edit_continuity.h"
#include "../../model/lengthened_samples.h"
#include "../../model/sample_table_builder.h"
#include "../../model/time_scale.h"

namespace tvx {

namespace {

using Int128 = __int128;
constexpr Int128 kNever = -(Int128(1) << 100);
constexpr Int128 kForever = Int128(1) << 100;

/// The sample of the new media after which everything shows at or after media time t, and
/// before which everything shows earlier; 0 when samples on either side interleave around t.
std::uint32_t SplitBefore(const LengthenedSamples& table, std::int64_t t, const OffsetBounds& bounds) {
  // Only samples decoded within the largest offsets of t can show on the other side of it.
  std::uint32_t lo = table.SampleAtTime(std::max<std::int64_t>(0, t - bounds.maxPositive - 1));
  lo -= std::min<std::uint32_t>(lo, 1);
  const std::uint32_t hi =
      std::min(table.SampleCount(), table.SampleAtTime(t + bounds.maxNegative) + 2);
  auto shows = [&](std::uint32_t k) { return table.SampleTime(k) + table.CompositionOffset(k); };
  std::uint32_t split = lo;
  while (split < hi && shows(split) < t) ++split;
  for (std::uint32_t k = split; k < hi; ++k)
    if (shows(k) < t) return 0;
  return split < table.SampleCount() ? split : 0;
}

/// Whether media time stop falls inside the last frame shown before resume: no sample starts
/// showing from stop on and before resume.
bool StopsInLastFrame(const LengthenedSamples& table, std::int64_t stop, std::int64_t resume,
                      const OffsetBounds& bounds) {
  if (stop >= resume) return true;
  const std::uint32_t lo = table.SampleAtTime(std::max<std::int64_t>(0, stop - bounds.maxPositive - 1));
  const std::uint32_t hi =
      std::min(table.SampleCount(), table.SampleAtTime(resume + bounds.maxNegative) + 2);
  for (std::uint32_t k = lo; k < hi; ++k) {
    const std::int64_t shows = table.SampleTime(k) + table.CompositionOffset(k);
    if (shows >= stop && shows < resume) return false;
  }
  return true;
}

/// The edits of a track whose frames are being held, by their media times: where each one's
/// media starts now that holds before it have moved it, and how far the ones before a point
/// reach, the two things each gap asks of every other edit. Edits are named by their index in
/// the list as it was before any hold; each hold moves every edit whose media started at or
/// after the resume point, so their order by media time never changes and a hold is one
/// addition to a suffix of that order (a Fenwick tree for the starts, a segment tree of the
/// greatest end for the reaches).
class HeldEdits {
 public:
  HeldEdits(const std::vector<Edit>& edits, const EditScales& scales) : scales_(scales) {
    rank_.assign(edits.size(), 0);
    std::vector<std::size_t> order;
    for (std::size_t j = 0; j < edits.size(); ++j)
      if (edits[j].mediaTime >= 0) order.push_back(j);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return edits[a].mediaTime < edits[b].mediaTime;
    });
    for (std::size_t r = 0; r < order.size(); ++r) {
      rank_[order[r]] = r;
      starts_.push_back(edits[order[r]].mediaTime);
    }
    moved_.assign(order.size(), 0);
    leaves_ = 1;
    while (leaves_ < order.size()) leaves_ *= 2;
    reach_.assign(2 * leaves_, kNever);
    added_.assign(2 * leaves_, 0);
    for (std::size_t r = 0; r < order.size(); ++r)
      reach_[leaves_ + r] = EndOf(starts_[r], edits[order[r]]);
    for (std::size_t n = leaves_; n-- > 1;) reach_[n] = std::max(reach_[2 * n], reach_[2 * n + 1]);
  }

  /// Where edit j's media starts now; j showed media.
  std::int64_t MediaTime(std::size_t j) const {
    std::int64_t t = starts_[rank_[j]];
    for (std::size_t i = rank_[j] + 1; i > 0; i &= i - 1) t += moved_[i - 1];
    return t;
  }
  /// The latest media time of any edit.
  std::int64_t Latest() const { return starts_.empty() ? 0 : starts_.back() + total_; }

  /// Where the last edit whose media started before `from` (before any hold) starts now; kNever
  /// when none did.
  Int128 LastStartBefore(std::int64_t from) const {
    const std::size_t r = FirstAtOrAfter(from);
    if (r == 0) return kNever;
    std::int64_t t = starts_[r - 1];
    for (std::size_t i = r; i > 0; i &= i - 1) t += moved_[i - 1];
    return t;
  }

  /// Moves every edit whose media started at or after `from` (before any hold) by `by`.
  void Move(std::int64_t from, std::int64_t by) {
    const std::size_t r = FirstAtOrAfter(from);
    for (std::size_t i = r + 1; i <= moved_.size(); i += i & (~i + 1)) moved_[i - 1] += by;
    total_ += by;
    Add(1, 0, leaves_, r, by);
  }

  /// Edit j now lasts as `now` says (its media time aside).
  void Changed(std::size_t j, const Edit& now) {
    Set(1, 0, leaves_, rank_[j], EndOf(MediaTime(j), now), 0);
  }

  /// Whether an edit other than `except` that starts before `from` (before any hold) shows media
  /// past `resume` (now): it would see the held frame too.
  bool ReachesPast(std::int64_t from, std::int64_t resume, std::size_t except) const {
    const std::size_t end = FirstAtOrAfter(from);
    const std::size_t skip = rank_[except];
    Int128 furthest = kNever;
    if (skip < end) {
      furthest = std::max(Max(1, 0, leaves_, 0, skip), Max(1, 0, leaves_, skip + 1, end));
    } else {
      furthest = Max(1, 0, leaves_, 0, end);
    }
    return furthest > resume;
  }

 private:
  std::size_t FirstAtOrAfter(std::int64_t t) const {
    return std::size_t(std::lower_bound(starts_.begin(), starts_.end(), t) - starts_.begin());
  }

  /// Media time past which edit e, starting at mediaTime, shows media: its duration at its rate,
  /// rounded up.
  Int128 EndOf(std::int64_t mediaTime, const Edit& e) const {
    const Rescaled reach = Rescale(e.duration, MovieToMediaRatio(scales_, std::max<Fixed>(e.rate, 0)),
                                   Rounding::kCeiling);
    if (reach.overflow) return reach.value > 0 ? kForever : kNever;
    return Int128(mediaTime) + reach.value;
  }

  // Segment tree over ranks: reach_[n] is the greatest end below n, plus added_[n], which
  // applies to all of n's leaves and is not pushed down.
  void Add(std::size_t n, std::size_t lo, std::size_t hi, std::size_t from, std::int64_t by) {
    if (hi <= from) return;
    if (lo >= from) {
      reach_[n] += by;
      added_[n] += by;
      return;
    }
    const std::size_t mid = lo + (hi - lo) / 2;
    Add(2 * n, lo, mid, from, by);
    Add(2 * n + 1, mid, hi, from, by);
    reach_[n] = std::max(reach_[2 * n], reach_[2 * n + 1]) + added_[n];
  }
  void Set(std::size_t n, std::size_t lo, std::size_t hi, std::size_t at, Int128 value,
           Int128 above) {
    if (hi - lo == 1) {
      reach_[n] = value - above;
      added_[n] = 0;
      return;
    }
    const std::size_t mid = lo + (hi - lo) / 2;
    above += added_[n];
    if (at < mid)
      Set(2 * n, lo, mid, at, value, above);
    else
      Set(2 * n + 1, mid, hi, at, value, above);
    reach_[n] = std::max(reach_[2 * n], reach_[2 * n + 1]) + added_[n];
  }
  Int128 Max(std::size_t n, std::size_t lo, std::size_t hi, std::size_t a, std::size_t b) const {
    if (b <= lo || hi <= a || a >= b) return kNever;
    if (a <= lo && hi <= b) return reach_[n];
    const std::size_t mid = lo + (hi - lo) / 2;
    return std::max(Max(2 * n, lo, mid, a, b), Max(2 * n + 1, mid, hi, a, b)) + added_[n];
  }

  EditScales scales_;
  std::vector<std::size_t> rank_;     // edit -> its place in the order by media time
  std::vector<std::int64_t> starts_;  // media times in that order, before any hold
  std::vector<std::int64_t> moved_;   // Fenwick tree of the holds, by the first rank moved
  std::int64_t total_ = 0;
  std::size_t leaves_ = 1;
  std::vector<Int128> reach_;
  std::vector<Int128> added_;
};

/// A hold (or a trim): everything from media time `from` (before any hold) and from sample
/// `split` on moved `by` later (earlier when negative).
struct Hold {
  std::int64_t from = 0;
  std::uint32_t split = 0;
  std::int64_t by = 0;
};

/// The sum of the holds' by whose key is at most each value: holds sorted by key, summed.
template <typename Key>
class HoldsUpTo {
 public:
  HoldsUpTo(const std::vector<Hold>& holds, Key key) {
    std::vector<Hold> sorted = holds;
    std::sort(sorted.begin(), sorted.end(),
              [&](const Hold& a, const Hold& b) { return key(a) < key(b); });
    std::int64_t sum = 0;
    for (const Hold& h : sorted) {
      keys_.push_back(key(h));
      sums_.push_back(sum += h.by);
    }
  }
  template <typename Value>
  std::int64_t At(Value v) const {
    const std::size_t n = std::size_t(std::upper_bound(keys_.begin(), keys_.end(), v) - keys_.begin());
    return n == 0 ? 0 : sums_[n - 1];
  }

 private:
  std::vector<decltype(std::declval<Key>()(Hold{}))> keys_;
  std::vector<std::int64_t> sums_;
};

/// Whether a track has a gap between two edits that show media, or two edits that will merge
/// into one (and so might drift from the times of the edits they were).
bool MayHoldOrTrim(const std::vector<Edit>& edits, const EditScales& scales) {
  for (std::size_t i = 1; i < edits.size(); ++i) {
    if (i + 1 < edits.size() && edits[i].mediaTime < 0 && edits[i - 1].mediaTime >= 0 &&
        edits[i + 1].mediaTime >= 0)
      return true;
    if (EditContinues(edits[i - 1], edits[i], scales, Continuity::kMovieUnit)) return true;
  }
  return false;
}

/// The edits of the copy that will merge into one (MergeContinuingEdits): where the first one's
/// media starts now and how long they last together. Each piece of media is kept starting where
/// the whole's duration so far falls in it, rounded to the nearest media unit, so that the
/// roundings of many edits never add up: a join of thousands of clips as one edit shows every
/// clip's frames at its own time, to the last one.
struct MergingEdits {
  bool aligned = false;  // the first one shows media at rate 1
  std::size_t first = 0;  // its index in the edits before any hold
  std::int64_t duration = 0;

  /// Where media that shows `after` movie units into the whole must start; nothing on overflow.
  bool MediaAt(const HeldEdits& held, const EditScales& scales, std::int64_t after,
               std::int64_t* t) const {
    if (!aligned || after < 0) return false;
    const Rescaled into = Rescale(after, MovieToMediaRatio(scales, fixed1), Rounding::kNearest);
    const std::int64_t start = held.MediaTime(first);
    if (into.overflow || into.value > std::numeric_limits<std::int64_t>::max() - start) return false;
    *t = start + into.value;
    return true;
  }
};

}  // namespace

OSErr HoldFramesOverGaps(TrackPlan* tp, TimeScale movieTimeScale,
                         std::vector<PictureStart>* marks) {
  Track& track = *tp->target;
  if (track.media.handlerType != FOUR_CHAR_CODE("vide")) return noErr;
  const std::vector<Edit> edits = track.edits;
  const EditScales scales{movieTimeScale, track.media.timeScale};
  if (!MayHoldOrTrim(edits, scales)) return noErr;
  SampleTable& table = track.media.samples;
  const OffsetBounds bounds = OffsetBoundsOf(table);
  LengthenedSamples samples(table);
  HeldEdits held(edits, scales);
  std::vector<Hold> holds;

  // The edits as they stand, media times as before any hold: the one before a gap is always
  // the last of them.
  std::vector<Edit> out;
  std::vector<std::size_t> outIndex;
  MergingEdits merging;
  auto now = [&](std::size_t j) {
    Edit e = edits[j];
    if (e.mediaTime >= 0) e.mediaTime = held.MediaTime(j);
    return e;
  };
  // Moves the media of edit j, which starts at resume now, and everything after it by `by`,
  // making the frame before it last that much longer (shorter), unless the frame or the edits
  // around cannot take it. False leaves everything as it was.
  auto moveMedia = [&](std::size_t j, std::int64_t resume, std::int64_t by) {
    if (by > std::numeric_limits<std::uint32_t>::max() || -by > std::numeric_limits<std::uint32_t>::max())
      return false;
    if (by > 0 && held.Latest() > std::numeric_limits<std::int64_t>::max() - by) return false;
    const std::int64_t moved = resume + by;
    // Another edit showing across the point would see the changed frame too: one whose media,
    // rounded up, reaches past it; moved earlier, no edit may start between the two points.
    if (held.ReachesPast(edits[j].mediaTime, std::min(resume, moved), outIndex.back())) return false;
    if (by < 0 && held.LastStartBefore(edits[j].mediaTime) > moved) return false;
    const std::uint32_t split = SplitBefore(samples, resume, bounds);
    if (split == 0) return false;
    // Shorter, the frame before must still show before everything from the split on.
    if (by < 0 && !StopsInLastFrame(samples, moved, resume, bounds)) return false;
    const bool changed = by >= 0 ? samples.Lengthen(split - 1, std::uint32_t(by))
                                 : samples.Shorten(split - 1, std::uint32_t(-by));
    if (!changed) return false;
    held.Move(edits[j].mediaTime, by);
    holds.push_back({edits[j].mediaTime, split, by});
    return true;
  };
  // Holds the frame before gap k if it can: false leaves everything as it was.
  auto hold = [&](std::size_t k) {
    const Edit& gap = edits[k];
    Edit before = out.back();
    before.mediaTime = held.MediaTime(outIndex.back());
    const Edit after = now(k + 1);
    const std::int64_t resume = after.mediaTime;
    // An edit that stops inside its last frame (a picture a fraction of a frame shorter than its
    // clip's sound) leaves the rest of that frame to show in the gap.
    std::int64_t tail = 0;
    if (!EditContinues(before, after, scales, Continuity::kMovieUnit)) {
      const Rescaled shown =
          Rescale(before.duration, MovieToMediaRatio(scales, before.rate), Rounding::kNearest);
      if (before.rate != fixed1 || after.rate != fixed1 || shown.overflow ||
          shown.value > resume - before.mediaTime ||
          !StopsInLastFrame(samples, before.mediaTime + shown.value, resume, bounds))
        return false;
      tail = resume - before.mediaTime - shown.value;
    }
    // Where the edits merging with this one say the media after the gap starts; else the gap's
    // own length, less the tail.
    std::int64_t by = 0;
    std::int64_t target = 0;
    if (before.rate == fixed1 && after.rate == fixed1 &&
        merging.MediaAt(held, scales, SaturatingAdd(merging.duration, gap.duration), &target)) {
      by = target - resume;
    } else {
      const Rescaled length =
          Rescale(gap.duration, MovieToMediaRatio(scales, before.rate), Rounding::kNearest);
      if (length.overflow) return false;
      by = length.value - tail;
    }
    if (by < 0 || !moveMedia(k + 1, resume, by)) return false;
    out.back().duration += gap.duration;
    merging.duration = SaturatingAdd(merging.duration, gap.duration);
    held.Changed(outIndex.back(), out.back());
    return true;
  };
  // Edit k carries on from the last of out: moves its media (and all after) to where the merging
  // edits say it starts, if it then still carries on from it. False leaves everything as it was.
  auto keepInStep = [&](std::size_t k) {
    const Edit e = now(k);
    std::int64_t target = 0;
    if (e.rate != fixed1 || !merging.MediaAt(held, scales, merging.duration, &target)) return false;
    if (target == e.mediaTime) return true;
    Edit before = out.back();
    before.mediaTime = held.MediaTime(outIndex.back());
    Edit moved = e;
    moved.mediaTime = target;
    if (!EditContinues(before, moved, scales, Continuity::kMovieUnit)) return false;
    return moveMedia(k, e.mediaTime, target - e.mediaTime);
  };
  auto startMerging = [&](std::size_t k) {
    merging.aligned = edits[k].mediaTime >= 0 && edits[k].rate == fixed1;
    merging.first = k;
    merging.duration = edits[k].duration;
  };
  out.push_back(edits[0]);
  outIndex.push_back(0);
  startMerging(0);
  for (std::size_t k = 1; k < edits.size(); ++k) {
    const bool between = k + 1 < edits.size() && edits[k].mediaTime < 0 &&
                         out.back().mediaTime >= 0 && edits[k + 1].mediaTime >= 0;
    if (between && hold(k)) continue;
    Edit last = out.back();
    if (last.mediaTime >= 0) last.mediaTime = held.MediaTime(outIndex.back());
    if (EditContinues(last, now(k), scales, Continuity::kMovieUnit)) {
      keepInStep(k);
      merging.duration = SaturatingAdd(merging.duration, edits[k].duration);
    } else {
      startMerging(k);
    }
    out.push_back(edits[k]);
    outIndex.push_back(k);
  }
  if (holds.empty()) return noErr;

  if (samples.Any()) {
    std::vector<DurationRun> runs = samples.Runs();
    SampleTableBuilder builder = std::move(table).Reopen();
    builder.MutableDurations() = std::move(runs);
    if (OSErr err = std::move(builder).Finish(std::uint32_t(track.media.descriptions.size()), &table);
        err != noErr)
      return err;
  }
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i].mediaTime >= 0) out[i].mediaTime = held.MediaTime(outIndex[i]);
  track.edits = std::move(out);
  const HoldsUpTo byTime(holds, [](const Hold& h) { return h.from; });
  for (PictureStart& m : *marks) m.intoEdit += byTime.At(m.intoEdit);
  const HoldsUpTo bySample(holds, [](const Hold& h) { return h.split; });
  for (SourceRange& r : tp->ranges) r.newStartTime += bySample.At(r.newFirst);
  return noErr;
}

}  // namespace tvx
