/*
 * Prepares a copy of a movie for MPEG-4 export and flattens it. TracksToKeep picks the enabled
 * video and sound tracks and the text tracks they name as chapters. PrepareMPEG4Movie clones the
 * movie, drops every other track and all user data, then rewrites each kept track's sample
 * descriptions into ISO form, with chapter text becoming disabled, silent timed text.
 * ExportMovieToMPEG4 runs that preparation and hands the copy to the flattening writer with the
 * MPEG-4 option set, while its scratch files still exist.
 */
#include "mpeg4_writer.h"

#include <algorithm>
#include <set>

#include "flatten_plan.h"
#include "flatten_writer.h"
#include "mpeg4_descriptions.h"
#include "../MPEG4Formats.h"

namespace tvx {
namespace {

constexpr OSType kVideo = FOUR_CHAR_CODE("vide");
constexpr OSType kSound = FOUR_CHAR_CODE("soun");
constexpr OSType kText = FOUR_CHAR_CODE("text");
constexpr OSType kChapter = FOUR_CHAR_CODE("chap");

bool Exported(const Track& t) {
  return t.Enabled() && (t.media.handlerType == kVideo || t.media.handlerType == kSound);
}

/// The exported tracks and the text tracks they take as chapters.
std::set<const Track*> TracksToKeep(const Movie& movie) {
  std::set<const Track*> keep;
  for (const auto& t : movie.tracks) {
    // Only the referring track's state is checked, so a chapter text track is kept even when it is
    // disabled itself.
    if (!Exported(*t)) continue;
    keep.insert(t.get());
    for (const TrackReference& r : t->references) {
      if (r.type != kChapter) continue;
      for (const Track* chapters : r.tracks)
        if (chapters != nullptr && chapters->media.handlerType == kText) keep.insert(chapters);
    }
  }
  return keep;
}

OSErr MakeVideoOrSoundIso(Track* track) {
  for (SampleDescription& d : track->media.descriptions) {
    // One unsupported format fails the whole export; descriptions converted before it stay in the
    // copy, which is discarded because prepared is set only on success.
    if (!PassesIntoMPEG4(track->media.handlerType, d.Format())) return featureUnsupported;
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
  // Clearing bit 0, the track's enabled flag, and the volume keeps players from presenting chapter
  // text as a track.
  track->flags &= ~std::uint32_t(1);
  track->volume = 0;
  return noErr;
}

}  // namespace

OSErr PrepareMPEG4Movie(const Movie& movie, ScratchFiles* scratch,
                        std::unique_ptr<Movie>* prepared) {
  const std::set<const Track*> keep = TracksToKeep(movie);
  std::unique_ptr<Movie> copy = CloneMovie(movie);
  std::vector<Track*> drop;
  // Tracks are matched by position between movie and copy, and all are collected before any is
  // removed, so every position is read before copy->tracks changes.
  for (std::size_t i = 0; i < movie.tracks.size(); ++i)
    if (keep.count(movie.tracks[i].get()) == 0) drop.push_back(copy->tracks[i].get());
  for (Track* t : drop) copy->RemoveTrack(t);
  copy->disposedTracks.clear();
  copy->userData.items.clear();
  if (copy->tracks.empty()) return featureUnsupported;
  for (auto& t : copy->tracks) {
    t->userData.items.clear();
    t->extraAtoms.clear();
    // Only video, sound and chapter text tracks survive the filter, so every track that is not
    // text here is video or sound.
    const OSErr err = t->media.handlerType == kText ? MakeChaptersIso(t.get(), scratch)
                                                    : MakeVideoOrSoundIso(t.get());
    if (err != noErr) return err;
  }
  *prepared = std::move(copy);
  return noErr;
}

OSErr ExportMovieToMPEG4(const Movie& movie, const std::string& destination, CopyStats* stats) {
  ScratchFiles scratch;
  std::unique_ptr<Movie> prepared;
  if (OSErr err = PrepareMPEG4Movie(movie, &scratch, &prepared); err != noErr) return err;
  FlattenOptions options;
  options.movieFirst = true;
  options.compress = false;
  options.mpeg4 = true;
  return FlattenMovieToFile(*prepared, destination, options, nullptr, stats);
}

}  // namespace tvx
