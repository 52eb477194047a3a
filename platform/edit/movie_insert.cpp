#include "movie_insert.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_set>

#include "../model/language.h"
#include "../model/time_scale.h"
#include "chapter_list.h"
#include "edit_list.h"
#include "media_import.h"
#include "track_insert.h"

namespace tvx {

namespace {

OSType FirstFormat(const Media& media) {
  return media.descriptions.empty() ? 0 : media.descriptions.front().Format();
}

// True when the track shows something inside [start, start + duration).
bool HasContent(const Track& track, std::int64_t start, std::int64_t duration) {
  std::int64_t editStart = 0;
  for (const Edit& e : track.edits) {
    std::int64_t editEnd = editStart + e.duration;
    if (e.mediaTime >= 0 && e.duration > 0 && editEnd > start && editStart < start + duration)
      return true;
    editStart = editEnd;
  }
  return false;
}

std::vector<Track*> Snapshot(const Movie& movie) {
  std::vector<Track*> tracks;
  for (const auto& t : movie.tracks) tracks.push_back(t.get());
  return tracks;
}

std::int64_t ConvertMovieTime(std::int64_t t, const Movie& from, const Movie& to) {
  if (from.timeScale <= 0 || to.timeScale <= 0) return t;
  return Rescale(t, ScaleRatio(from.timeScale, to.timeScale), Rounding::kNearest).Saturated();
}

// What a destination track must share with a source track to receive its segment.
struct MatchKey {
  OSType handlerType = 0;
  TimeScale timeScale = 0;
  std::uint16_t language = 0;  // as an ISO code, so that a Mac code and its ISO twin match
  Fixed width = 0;
  Fixed height = 0;
  std::array<std::int32_t, 9> matrix{};
  std::int16_t alternateGroup = 0;
  OSType format = 0;  // of the first sample description

  explicit MatchKey(const Track& t)
      : handlerType(t.media.handlerType),
        timeScale(t.media.timeScale),
        language(IsoLanguageCode(t.media.language)),
        width(t.width),
        height(t.height),
        alternateGroup(t.alternateGroup),
        format(FirstFormat(t.media)) {
    std::memcpy(matrix.data(), &t.matrix, sizeof t.matrix);
  }
  auto Tie() const {
    return std::tie(handlerType, timeScale, language, width, height, matrix, alternateGroup, format);
  }
  bool operator<(const MatchKey& other) const { return Tie() < other.Tie(); }
};

/// The tracks of dst as the insert began, grouped by what they share, each group in dst's order.
/// A source track takes the first track of its group not yet taken, so finding every match costs
/// a lookup per source track rather than a walk over dst's tracks.
class TrackMatcher {
 public:
  explicit TrackMatcher(const std::vector<Track*>& tracks) {
    for (Track* t : tracks) groups_[MatchKey(*t)].tracks.push_back(t);
  }
  /// The next untaken track like src, now taken; null when none is left.
  Track* Take(const Track& src) {
    auto it = groups_.find(MatchKey(src));
    if (it == groups_.end() || it->second.next == it->second.tracks.size()) return nullptr;
    return it->second.tracks[it->second.next++];
  }

 private:
  struct Group {
    std::vector<Track*> tracks;
    std::size_t next = 0;
  };
  std::map<MatchKey, Group> groups_;
};

}  // namespace

std::vector<Track*> JoinTargets(const Movie& src, const Movie& dst, std::int64_t srcIn,
                                std::int64_t srcDuration, std::vector<bool>* added) {
  // Each source track goes to the first track of dst, not yet chosen in this insert, whose media
  // type, media time scale, language, size, matrix, alternate group and first description's
  // format equal its own; else to a new track (a track added is never another's match).
  TrackMatcher matcher(Snapshot(dst));
  std::vector<Track*> targets;
  added->clear();
  for (const Track* source : Snapshot(src)) {
    Track* target = matcher.Take(*source);
    targets.push_back(target);
    added->push_back(target == nullptr && HasContent(*source, srcIn, srcDuration));
  }
  return targets;
}

OSErr InsertMovieSpan(const Movie& src, Movie& dst, std::int64_t srcIn, std::int64_t srcDuration,
                      std::int64_t dstIn) {
  if (srcIn < 0 || dstIn < 0) return invalidTime;
  if (srcDuration < 0) return invalidDuration;
  if (srcDuration == 0) return noErr;

  const std::vector<Track*> sources = Snapshot(src);
  const std::vector<Track*> existing = Snapshot(dst);
  std::vector<bool> newTrack;
  const std::vector<Track*> targets = JoinTargets(src, dst, srcIn, srcDuration, &newTrack);
  std::unordered_set<const Track*> chosen;
  OSErr result = noErr;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Track* source = sources[i];
    Track* target = targets[i];
    const bool added = target == nullptr;
    if (added) {
      if (!newTrack[i]) continue;  // shows nothing in the span
      target = AddEmptyTrackLike(*source, dst);
    }
    chosen.insert(target);
    OSErr status = InsertSegment(*source, *target, srcIn, srcDuration, dstIn);
    if (status != noErr) {
      if (added) dst.RemoveTrack(target);
      if (result == noErr) result = status;
    }
  }
  // Tracks that received nothing keep in step with the others past dstIn.
  const std::int64_t space = ConvertMovieTime(srcDuration, src, dst);
  const std::vector<Edit> gap{Edit{space, -1, fixed1}};
  for (Track* track : existing) {
    if (chosen.count(track) != 0) continue;
    if (dstIn < track->Duration()) InsertEditsAt(track->edits, gap, dstIn, ScalesOf(*track));
  }
  return result;
}

OSErr AddMovieInParallel(Movie& dst, const Movie& src) {
  const std::int64_t start = std::max<std::int64_t>(0, dst.selectionTime);
  const std::int64_t span = dst.selectionDuration;
  const std::int64_t srcDuration = ConvertMovieTime(src.Duration(), src, dst);
  if (srcDuration <= 0) return noErr;

  // Prepare every track's edits first, so a refused scale adds nothing.
  struct Pending {
    Track* source;
    std::vector<Edit> edits;
  };
  std::vector<Pending> pending;
  for (Track* source : Snapshot(src)) {
    if (!HasContent(*source, 0, source->Duration())) continue;
    std::vector<Edit> edits = source->edits;
    RescaleEditDurations(edits, src.timeScale, dst.timeScale);
    EditScales scales{dst.timeScale > 0 ? dst.timeScale : kDefaultTimeScale,
                      source->media.timeScale > 0 ? source->media.timeScale : kDefaultTimeScale};
    if (span > 0 && !ScaleEditRange(edits, 0, srcDuration, span, scales)) return invalidDuration;
    pending.push_back({source, std::move(edits)});
  }
  OSErr result = noErr;
  for (Pending& p : pending) {
    Track* track = AddEmptyTrackLike(*p.source, dst);
    OSErr status = ImportMediaReferences(*p.source, *track, p.edits, dst.timeScale);
    if (status != noErr) {
      dst.RemoveTrack(track);
      if (result == noErr) result = status;
      continue;
    }
    InsertEditsAt(track->edits, p.edits, start, ScalesOf(*track));
  }
  return result;
}

void CopySettings(const Movie& src, Movie& dst) {
  dst.preferredRate = src.preferredRate;
  dst.preferredVolume = src.preferredVolume;
  dst.matrix = src.matrix;
  // A chapter list belongs to the movie's content, not its settings: its times are those of
  // the movie it describes.
  std::vector<UserDataItem> items;
  for (const UserDataItem& item : src.userData.items)
    if (!IsChapterList(item.type)) items.push_back(item);
  for (UserDataItem& item : dst.userData.items)
    if (IsChapterList(item.type)) items.push_back(std::move(item));
  dst.userData.items = std::move(items);
}

}  // namespace tvx
