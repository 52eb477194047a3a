#include "mpeg4_writer.h"

#include <algorithm>
#include <set>

#include "../../MPEG4Formats.h"
#include "../../edit/chapter_list.h"
#include "../flatten/flatten_plan.h"
#include "../flatten/flatten_writer.h"
#include "mpeg4_chapter_text.h"
#include "mpeg4_descriptions.h"

namespace tvx {
namespace {

constexpr OSType kVideo = FOUR_CHAR_CODE("vide");
constexpr OSType kSound = FOUR_CHAR_CODE("soun");
constexpr OSType kText = FOUR_CHAR_CODE("text");
constexpr OSType kSubtitle = FOUR_CHAR_CODE("sbtl");
constexpr OSType kMetadata = FOUR_CHAR_CODE("meta");
constexpr OSType kTimedText = FOUR_CHAR_CODE("tx3g");
constexpr OSType kChapter = FOUR_CHAR_CODE("chap");

bool VideoOrSound(const Track& t) {
  return t.media.handlerType == kVideo || t.media.handlerType == kSound;
}

/// Tracks an ISO file holds as they are: subtitles in 3GPP timed text, and timed metadata
/// (an action camera's 'gpmd' telemetry, QuickTime's 'mebx').
bool CarriedAsTheyAre(const Track& t) {
  const Media& m = t.media;
  if (m.handlerType == kMetadata) return true;
  if (m.handlerType != kSubtitle && m.handlerType != kText) return false;
  return !m.descriptions.empty() &&
         std::all_of(m.descriptions.begin(), m.descriptions.end(),
                     [](const SampleDescription& d) { return d.Format() == kTimedText; });
}

struct KeptTracks {
  std::set<const Track*> all;
  std::set<const Track*> chapters;  // text tracks an exported track takes as its chapters
};

/// The enabled video and sound tracks, the text tracks they take as chapters, and the enabled
/// subtitle and metadata tracks.
KeptTracks TracksToKeep(const Movie& movie) {
  KeptTracks keep;
  for (const auto& t : movie.tracks) {
    if (!t->Enabled() || !VideoOrSound(*t)) continue;
    keep.all.insert(t.get());
    for (const TrackReference& r : t->references) {
      if (r.type != kChapter) continue;
      for (const Track* chapters : r.tracks)
        if (chapters != nullptr && chapters->media.handlerType == kText) keep.chapters.insert(chapters);
    }
  }
  if (keep.all.empty()) return {};  // nothing a player would play
  keep.all.insert(keep.chapters.begin(), keep.chapters.end());
  for (const auto& t : movie.tracks)
    if (t->Enabled() && CarriedAsTheyAre(*t) && keep.chapters.count(t.get()) == 0) keep.all.insert(t.get());
  return keep;
}

OSErr MakeVideoOrSoundIso(Track* track) {
  const OSType type = track->media.handlerType;
  std::vector<SampleDescription>& descriptions = track->media.descriptions;
  if (descriptions.empty()) return noErr;
  // One decoder plays a track: every description keeps the first one's format (and sound its
  // rate and channels).
  const std::vector<std::uint8_t>& first = descriptions.front().bytes;
  const MPEG4TrackShape shape = MPEG4ShapeOf(type, first.data(), first.size());
  for (const SampleDescription& d : descriptions)
    if (MPEG4ShapeOf(type, d.bytes.data(), d.bytes.size()) != shape) return featureUnsupported;
  for (SampleDescription& d : descriptions) {
    if (!PassesIntoMPEG4(type, d.Format())) return featureUnsupported;
    SampleDescription iso;
    OSErr err = track->media.handlerType == kSound ? ToIsoAudioEntry(d, &iso)
                                                   : ToIsoVisualEntry(d, &iso);
    if (err != noErr) return err;
    d = std::move(iso);
  }
  return noErr;
}

/// Chapter text goes along as timed text: its samples (a 16-bit length, then the text) are
/// read alike by both once the text is Unicode; a chapter track is never shown as a track of
/// its own.
OSErr MakeChaptersIso(Track* track, ScratchFiles* scratch) {
  if (OSErr err = MakeChapterTextUnicode(track, scratch); err != noErr) return err;
  for (SampleDescription& d : track->media.descriptions)
    if (d.Format() != FOUR_CHAR_CODE("tx3g")) d = TimedTextEntry(d.DataRefIndex());
  track->flags &= ~std::uint32_t(1);
  track->volume = 0;
  return noErr;
}

}  // namespace

OSErr PrepareMPEG4Movie(const Movie& movie, ScratchFiles* scratch,
                        std::unique_ptr<Movie>* prepared) {
  const KeptTracks keep = TracksToKeep(movie);
  std::unique_ptr<Movie> copy;
  if (OSErr err = CloneMovie(scratch->system(), movie, &copy); err != noErr) return err;
  std::vector<Track*> drop;
  std::set<const Track*> chapters;
  for (std::size_t i = 0; i < movie.tracks.size(); ++i) {
    if (keep.all.count(movie.tracks[i].get()) == 0) drop.push_back(copy->tracks[i].get());
    if (keep.chapters.count(movie.tracks[i].get()) != 0) chapters.insert(copy->tracks[i].get());
  }
  for (Track* t : drop) copy->RemoveTrack(t);
  copy->disposedTracks.clear();
  // The file carries no annotations; a chapter list goes along.
  std::vector<UserDataItem>& items = copy->userData.items;
  items.erase(std::remove_if(items.begin(), items.end(),
                             [](const UserDataItem& i) { return !IsChapterList(i.type); }),
              items.end());
  if (copy->tracks.empty()) return featureUnsupported;
  for (auto& t : copy->tracks) {
    t->userData.items.clear();
    t->extraAtoms.clear();
    OSErr err = noErr;
    if (chapters.count(t.get()) != 0)
      err = MakeChaptersIso(t.get(), scratch);
    else if (VideoOrSound(*t))
      err = MakeVideoOrSoundIso(t.get());
    if (err != noErr) return err;
  }
  *prepared = std::move(copy);
  return noErr;
}

OSErr ExportMovieToMPEG4(FileSystem& system, const Movie& movie, const std::string& destination,
                         CopyStats* stats, std::vector<std::string>* followedFiles) {
  ScratchFiles scratch(system);
  std::unique_ptr<Movie> prepared;
  if (OSErr err = PrepareMPEG4Movie(movie, &scratch, &prepared); err != noErr) return err;
  FlattenOptions options;
  options.movieFirst = true;
  options.compress = false;
  options.flavour = FileFlavour::kMpeg4;
  options.followedFiles = followedFiles;
  return FlattenMovieToFile(system, *prepared, destination, options, nullptr, stats);
}

}  // namespace tvx
