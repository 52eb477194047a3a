// Naming, listing and selecting the tracks of an input movie.
#include "input/track_names.h"

#include "core/load_progress.h"

#include <iostream>
#include <map>
#include <vector>

namespace {

OSType MediaTypeOf(Track track) {
  OSType mediaType = 0;
  GetMediaHandlerDescription(GetTrackMedia(track), &mediaType, nullptr, nullptr);
  return mediaType;
}

/// Where a track stands among the movie's tracks of its media type.
struct TypeOrdinal {
  long ordinal = 0;  // from 1; 0 when the track was not found among them
  long count = 0;    // tracks of that media type in the movie
};

/// "<handler name> Track", numbered only when its media type has several tracks.
std::string NameFromHandler(Track track, const TypeOrdinal& place) {
  Str255 handlerName = {0};
  // result not tested: a handler without a name leaves the name empty, and the track is then
  // listed as " Track".
  (void)MediaGetName(GetMediaHandler(GetTrackMedia(track)), handlerName, 0, nullptr);
  std::string name(reinterpret_cast<const char*>(handlerName) + 1, handlerName[0]);
  name += " Track";
  if (place.count >= 2 && place.ordinal > 0) name += ' ' + std::to_string(place.ordinal);
  return name;
}

/// The track's own 'name' item, taken whole.
bool StoredName(Track track, std::string* name) {
  Handle data = NewHandle(0);
  const bool found = GetUserData(GetTrackUserData(track), data, kUserDataName, 1) == noErr;
  if (found) {
    const Size size = GetHandleSize(data);
    if (size > 0 && *data != nullptr) name->assign(*data, static_cast<std::size_t>(size));
  }
  DisposeHandle(data);
  return found;
}

/// The names of every track of the movie, in order. The ordinals come from one walk over the
/// tracks: looking each one up by its index among tracks of its type would cost the square of
/// the track count per track.
std::vector<std::string> AllTrackNames(Movie movie, long trackCount) {
  std::vector<Track> tracks;
  std::vector<OSType> types;
  std::map<OSType, long> perType;
  for (long i = 1; i <= trackCount; ++i) {
    tracks.push_back(GetMovieIndTrack(movie, i));
    types.push_back(MediaTypeOf(tracks.back()));
    ++perType[types.back()];
  }
  std::map<OSType, long> seen;
  std::vector<std::string> names;
  names.reserve(tracks.size());
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const long ordinal = ++seen[types[i]];
    std::string name;
    if (!StoredName(tracks[i], &name)) name = NameFromHandler(tracks[i], {ordinal, perType[types[i]]});
    names.push_back(std::move(name));
  }
  return names;
}

bool IsKept(const std::string& name, const MovieStruct& record) {
  return (record.tracksToInclude.empty() || record.tracksToInclude.count(name) != 0) &&
         record.tracksToExclude.count(name) == 0;
}

}  // namespace

std::string GetTrackName(Track track) {
  std::string name;
  if (StoredName(track, &name)) return name;
  // The track's ordinal among its movie's tracks of the same media type, in one walk; the walk
  // ends at the last track even if this one were somehow not among them.
  const OSType mediaType = MediaTypeOf(track);
  Movie movie = GetTrackMovie(track);
  TypeOrdinal place;
  const long trackCount = GetMovieTrackCount(movie);
  for (long i = 1; i <= trackCount; ++i) {
    Track candidate = GetMovieIndTrack(movie, i);
    if (MediaTypeOf(candidate) != mediaType) continue;
    ++place.count;
    if (candidate == track) place.ordinal = place.count;
  }
  return NameFromHandler(track, place);
}

void SelectTracks(Movie movie, const MovieStruct& record) {
  const long trackCount = movie != nullptr ? GetMovieTrackCount(movie) : 0;
  // All names first: generated numbers refer to the movie as it was read.
  const std::vector<std::string> names = AllTrackNames(movie, trackCount);

  if (record.listTracks) {
    EraseLoadProgress();
    std::cout << "Track list for " << record.fileName << ":" << std::endl;
  }

  bool anyKept = false;
  long position = 1;
  long count = trackCount;
  for (long walked = 1; position <= count && walked <= trackCount; ++walked, ++position) {
    const std::string& name = names[static_cast<std::size_t>(walked - 1)];
    const bool kept = IsKept(name, record);
    if (record.listTracks) std::cout << '\t' << (kept ? "* " : "  ") << name << std::endl;
    if (kept) {
      anyKept = true;
    } else {
      DisposeMovieTrack(GetMovieIndTrack(movie, position));
      --position;  // the following tracks move up one position
      --count;
    }
  }

  if (!anyKept) {
    EraseLoadProgress();
    std::cerr << "Warning: no tracks from " << record.fileName << " were used in the output movie"
              << std::endl;
  }
}
