// Read-only questions about movies, tracks and media, plus the matrix setters. Internal times are
// 64-bit; a value that does not fit a TimeValue is reported, never wrapped.
#include <algorithm>
#include <cstring>

#include "../Movies.h"
#include "../edit/track_time.h"
#include "../model/time_scale.h"
#include "status.h"

namespace {

// Narrows a 64-bit time. One that fits sets noErr and is returned as is. One that does not returns
// 0 and records overflowStatus, so callers pick the status a caller will see.
TimeValue ToTimeValue(std::int64_t t, OSErr overflowStatus) {
  if (!tvx::FitsTimeValue(t)) {
    tvx::SetMoviesError(overflowStatus);
    return 0;
  }
  tvx::SetMoviesError(noErr);
  return TimeValue(t);
}

// Handler types that count as visual media. 'MPEG' is also audible, so it answers yes to both
// characteristics.
bool IsVisual(OSType type) {
  static constexpr OSType kTypes[] = {
      FOUR_CHAR_CODE("vide"), FOUR_CHAR_CODE("text"), FOUR_CHAR_CODE("sbtl"),
      FOUR_CHAR_CODE("subp"), FOUR_CHAR_CODE("clcp"), FOUR_CHAR_CODE("sprt"),
      FOUR_CHAR_CODE("MPEG"), FOUR_CHAR_CODE("tmcd")};
  return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

bool IsAudible(OSType type) {
  return type == FOUR_CHAR_CODE("soun") || type == FOUR_CHAR_CODE("MPEG");
}

// Any characteristic other than visual or audio matches nothing.
bool HasCharacteristic(OSType handler, OSType characteristic) {
  return (characteristic == VisualMediaCharacteristic && IsVisual(handler)) ||
         (characteristic == AudioMediaCharacteristic && IsAudible(handler));
}

// The enabled-only flag filters first. With neither selector flag, the type is compared to the
// handler type. With only movieTrackCharacteristic, it is taken as a characteristic. With both,
// either test may match.
bool TrackMatches(const tvx::Track& track, OSType type, long flags) {
  if ((flags & movieTrackEnabledOnly) && !track.Enabled()) return false;
  OSType handler = track.media.handlerType;
  bool byMedia = (flags & movieTrackMediaType) || !(flags & movieTrackCharacteristic);
  if (byMedia && handler == type) return true;
  return (flags & movieTrackCharacteristic) && HasCharacteristic(handler, type);
}

// Only the first reference entry of that type is consulted. Later entries of the same type are
// never seen.
const tvx::TrackReference* FindReference(const tvx::Track& track, OSType type) {
  for (const tvx::TrackReference& ref : track.references)
    if (ref.type == type) return &ref;
  return nullptr;
}

// Writes a length byte and then at most 255 bytes, with no terminator. Out must have room for 256
// bytes; longer text is cut.
void CopyPascal(const std::string& text, unsigned char* out) {
  std::size_t n = std::min<std::size_t>(text.size(), 255);
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out + 1, text.data(), n);
}

// Spells the code most significant byte first. For example, 'soun' gives "soun". Every byte is
// copied, whatever its value.
std::string FourCharText(OSType type) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char((type >> (24 - 8 * i)) & 0xFF);
  return s;
}

// The handler's own name, independent of the string the file's 'hdlr' carries.
std::string HandlerName(OSType type) {
  struct Entry {
    OSType type;
    const char* name;
  };
  static constexpr Entry kNames[] = {
      {FOUR_CHAR_CODE("vide"), "Video"},         {FOUR_CHAR_CODE("soun"), "Sound"},
      {FOUR_CHAR_CODE("text"), "Text"},          {FOUR_CHAR_CODE("sbtl"), "Subtitle"},
      {FOUR_CHAR_CODE("clcp"), "Closed Caption"}, {FOUR_CHAR_CODE("tmcd"), "Timecode"},
      {FOUR_CHAR_CODE("hint"), "Hint"},          {FOUR_CHAR_CODE("meta"), "Metadata"},
      {FOUR_CHAR_CODE("sprt"), "Sprite"},        {FOUR_CHAR_CODE("MPEG"), "MPEG"},
      {FOUR_CHAR_CODE("subp"), "Subpicture"}};
  // A type missing from the table is named by its four characters.
  for (const Entry& e : kNames)
    if (e.type == type) return e.name;
  return FourCharText(type);
}

}  // namespace

// --- Movies ---

TimeValue GetMovieDuration(Movie theMovie) {
  // The comma expression records invalidMovie and then returns 0.
  if (theMovie == nullptr) return tvx::SetMoviesError(invalidMovie), 0;
  // A duration beyond the TimeValue range reads as 0 with invalidDuration; GetMovieDuration64
  // gives the full value.
  return ToTimeValue(theMovie->Duration(), invalidDuration);
}

TimeValue64 GetMovieDuration64(Movie theMovie) {
  if (theMovie == nullptr) return tvx::SetMoviesError(invalidMovie), 0;
  tvx::SetMoviesError(noErr);
  return theMovie->Duration();
}

TimeScale GetMovieTimeScale(Movie theMovie) {
  if (theMovie == nullptr) return tvx::SetMoviesError(invalidMovie), 0;
  tvx::SetMoviesError(noErr);
  return theMovie->timeScale;
}

// Counts, per track, the data references that are not the movie's own file, and returns the
// largest count. A movie with no tracks gives 0.
long GetMovieMostTrackMediaFiles(Movie theMovie) {
  if (theMovie == nullptr) return tvx::SetMoviesError(invalidMovie), 0;
  tvx::SetMoviesError(noErr);
  std::size_t most = 0;
  for (const auto& track : theMovie->tracks) {
    std::size_t files = 0;
    for (const tvx::DataRef& ref : track->media.dataRefs)
      if (ref.kind != tvx::DataRef::Kind::Self) ++files;
    most = std::max(most, files);
  }
  return long(most);
}

long GetMovieTrackCount(Movie theMovie) {
  if (theMovie == nullptr) return tvx::SetMoviesError(invalidMovie), 0;
  tvx::SetMoviesError(noErr);
  return long(theMovie->tracks.size());
}

Track GetMovieIndTrack(Movie theMovie, long index) {
  if (theMovie == nullptr) return tvx::SetMoviesError(invalidMovie), nullptr;
  tvx::SetMoviesError(noErr);
  // Indexes are one-based. An index out of range gives null but leaves the status at noErr.
  if (index < 1 || std::size_t(index) > theMovie->tracks.size()) return nullptr;
  return theMovie->tracks[std::size_t(index - 1)].get();
}

// Counts only the tracks that match. Because of the && short circuit, seen grows only on a match,
// so index 2 returns the second matching track.
Track GetMovieIndTrackType(Movie theMovie, long index, OSType trackType, long flags) {
  if (theMovie == nullptr) return tvx::SetMoviesError(invalidMovie), nullptr;
  tvx::SetMoviesError(noErr);
  if (index < 1) return nullptr;
  long seen = 0;
  for (const auto& track : theMovie->tracks)
    if (TrackMatches(*track, trackType, flags) && ++seen == index) return track.get();
  return nullptr;
}

void GetMovieMatrix(Movie theMovie, MatrixRecord* matrix) {
  if (theMovie == nullptr) return void(tvx::SetMoviesError(invalidMovie));
  if (matrix == nullptr) return void(tvx::SetMoviesError(paramErr));
  *matrix = theMovie->matrix;
  tvx::SetMoviesError(noErr);
}

// A null matrix resets the movie to the identity rather than failing.
void SetMovieMatrix(Movie theMovie, const MatrixRecord* matrix) {
  if (theMovie == nullptr) return void(tvx::SetMoviesError(invalidMovie));
  theMovie->matrix = matrix != nullptr ? *matrix : tvx::IdentityMatrix();
  tvx::SetMoviesError(noErr);
}

// The result points into the movie and lives only as long as it does.
UserData GetMovieUserData(Movie theMovie) {
  if (theMovie == nullptr) return tvx::SetMoviesError(invalidMovie), nullptr;
  tvx::SetMoviesError(noErr);
  return &theMovie->userData;
}

// --- Tracks ---

TimeValue GetTrackDuration(Track theTrack) {
  if (theTrack == nullptr) return tvx::SetMoviesError(invalidTrack), 0;
  return ToTimeValue(theTrack->Duration(), invalidDuration);
}

// An offset too large for a TimeValue reports invalidTime and returns 0.
TimeValue GetTrackOffset(Track theTrack) {
  if (theTrack == nullptr) return tvx::SetMoviesError(invalidTrack), 0;
  return ToTimeValue(tvx::TrackOffset(*theTrack), invalidTime);
}

Media GetTrackMedia(Track theTrack) {
  if (theTrack == nullptr) return tvx::SetMoviesError(invalidTrack), nullptr;
  tvx::SetMoviesError(noErr);
  return &theTrack->media;
}

Movie GetTrackMovie(Track theTrack) {
  if (theTrack == nullptr) return tvx::SetMoviesError(invalidTrack), nullptr;
  tvx::SetMoviesError(noErr);
  return theTrack->movie;
}

void GetTrackMatrix(Track theTrack, MatrixRecord* matrix) {
  if (theTrack == nullptr) return void(tvx::SetMoviesError(invalidTrack));
  if (matrix == nullptr) return void(tvx::SetMoviesError(paramErr));
  *matrix = theTrack->matrix;
  tvx::SetMoviesError(noErr);
}

void SetTrackMatrix(Track theTrack, const MatrixRecord* matrix) {
  if (theTrack == nullptr) return void(tvx::SetMoviesError(invalidTrack));
  theTrack->matrix = matrix != nullptr ? *matrix : tvx::IdentityMatrix();
  tvx::SetMoviesError(noErr);
}

UserData GetTrackUserData(Track theTrack) {
  if (theTrack == nullptr) return tvx::SetMoviesError(invalidTrack), nullptr;
  tvx::SetMoviesError(noErr);
  return &theTrack->userData;
}

// The count comes from the first reference entry of that type. No such entry gives 0.
long GetTrackReferenceCount(Track theTrack, OSType refType) {
  if (theTrack == nullptr) return tvx::SetMoviesError(invalidTrack), 0;
  tvx::SetMoviesError(noErr);
  const tvx::TrackReference* ref = FindReference(*theTrack, refType);
  return ref == nullptr ? 0 : long(ref->tracks.size());
}

// One-based, like GetMovieIndTrack. A missing type or an out-of-range index gives null with noErr.
Track GetTrackReference(Track theTrack, OSType refType, long index) {
  if (theTrack == nullptr) return tvx::SetMoviesError(invalidTrack), nullptr;
  tvx::SetMoviesError(noErr);
  const tvx::TrackReference* ref = FindReference(*theTrack, refType);
  if (ref == nullptr || index < 1 || std::size_t(index) > ref->tracks.size()) return nullptr;
  return ref->tracks[std::size_t(index - 1)];
}

Boolean GetTrackEnabled(Track theTrack) {
  if (theTrack == nullptr) return tvx::SetMoviesError(invalidTrack), 0;
  tvx::SetMoviesError(noErr);
  return theTrack->Enabled() ? 1 : 0;
}

// Sets the outputs to -1 and 0 first, so every early return leaves "no time found".
void GetTrackNextInterestingTime(Track theTrack, SInt16 interestingTimeFlags, TimeValue time,
                                 Fixed rate, TimeValue* interestingTime,
                                 TimeValue* interestingDuration) {
  (void)rate;  // only forward searches are supported; the sign of the rate is not consulted
  if (interestingTime != nullptr) *interestingTime = -1;
  if (interestingDuration != nullptr) *interestingDuration = 0;
  if (theTrack == nullptr) return void(tvx::SetMoviesError(invalidTrack));
  // Without the media-sample flag there is nothing to search for, and the call succeeds with -1.
  if (!(interestingTimeFlags & nextTimeMediaSample)) return void(tvx::SetMoviesError(noErr));
  tvx::InterestingTime next =
      tvx::NextSampleTime(*theTrack, time, (interestingTimeFlags & nextTimeEdgeOK) != 0);
  // A negative time means no further sample. It is passed through without the range check; only a
  // found time or duration beyond TimeValue fails.
  if (next.time >= 0 && (!tvx::FitsTimeValue(next.time) || !tvx::FitsTimeValue(next.duration)))
    return void(tvx::SetMoviesError(invalidTime));
  if (interestingTime != nullptr) *interestingTime = TimeValue(next.time);
  if (interestingDuration != nullptr) *interestingDuration = TimeValue(next.duration);
  tvx::SetMoviesError(noErr);
}

// Both a null track and a media time outside the TimeValue range return -1, told apart by the
// recorded status.
TimeValue TrackTimeToMediaTime(TimeValue value, Track theTrack) {
  if (theTrack == nullptr) return tvx::SetMoviesError(invalidTrack), -1;
  std::int64_t media = tvx::TrackToMediaTime(*theTrack, value);
  if (!tvx::FitsTimeValue(media)) return tvx::SetMoviesError(invalidTime), -1;
  tvx::SetMoviesError(noErr);
  return TimeValue(media);
}

// --- Media ---

TimeScale GetMediaTimeScale(Media theMedia) {
  if (theMedia == nullptr) return tvx::SetMoviesError(invalidMedia), 0;
  tvx::SetMoviesError(noErr);
  return theMedia->timeScale;
}

TimeValue GetMediaDuration(Media theMedia) {
  if (theMedia == nullptr) return tvx::SetMoviesError(invalidMedia), 0;
  return ToTimeValue(theMedia->Duration(), invalidDuration);
}

// The media object doubles as its handler, which is why MediaGetName reads handlerType straight
// from mh.
MediaHandler GetMediaHandler(Media theMedia) {
  if (theMedia == nullptr) return tvx::SetMoviesError(invalidMedia), nullptr;
  tvx::SetMoviesError(noErr);
  return theMedia;
}

Boolean MediaHasCharacteristic(Media theMedia, OSType characteristic) {
  if (theMedia == nullptr) return tvx::SetMoviesError(invalidMedia), false;
  tvx::SetMoviesError(noErr);
  return HasCharacteristic(theMedia->handlerType, characteristic);
}

// The media type is cleared before the null check, so a null media leaves 0. The creator name is
// the media's stored handler name, while MediaGetName uses the fixed table.
void GetMediaHandlerDescription(Media theMedia, OSType* mediaType, Str255 creatorName,
                                OSType* creatorManufacturer) {
  if (mediaType != nullptr) *mediaType = 0;
  if (theMedia == nullptr) return void(tvx::SetMoviesError(invalidMedia));
  if (mediaType != nullptr) *mediaType = theMedia->handlerType;
  if (creatorName != nullptr) CopyPascal(theMedia->handlerName, creatorName);
  if (creatorManufacturer != nullptr) *creatorManufacturer = 0;
  tvx::SetMoviesError(noErr);
}

// The status set by SetMoviesError is also the component result.
ComponentResult MediaGetName(MediaHandler mh, Str255 name, long requestedLanguage,
                             long* actualLanguage) {
  (void)requestedLanguage;  // the names exist in one language only
  if (actualLanguage != nullptr) *actualLanguage = 0;
  if (name != nullptr) name[0] = 0;
  if (mh == nullptr) return tvx::SetMoviesError(invalidMedia);
  if (name != nullptr) CopyPascal(HandlerName(mh->handlerType), name);
  return tvx::SetMoviesError(noErr);
}

long GetMediaSampleDescriptionCount(Media theMedia) {
  if (theMedia == nullptr) return tvx::SetMoviesError(invalidMedia), 0;
  tvx::SetMoviesError(noErr);
  return long(theMedia->descriptions.size());
}

// Index is one-based. The handle is resized to the description's length first, and a failed resize
// gives memFullErr before any copy. An empty description leaves a zero-size handle.
void GetMediaSampleDescription(Media theMedia, long index, SampleDescriptionHandle descH) {
  if (theMedia == nullptr) return void(tvx::SetMoviesError(invalidMedia));
  if (index < 1 || std::size_t(index) > theMedia->descriptions.size() || descH == nullptr)
    return void(tvx::SetMoviesError(paramErr));
  const std::vector<std::uint8_t>& bytes = theMedia->descriptions[std::size_t(index - 1)].bytes;
  SetHandleSize(descH, Size(bytes.size()));
  if (MemError() != noErr) return void(tvx::SetMoviesError(memFullErr));
  if (!bytes.empty()) std::memcpy(*descH, bytes.data(), bytes.size());
  tvx::SetMoviesError(noErr);
}
