// The in-memory movie: Movie -> Track -> Media -> SampleTable, with edit lists, data references,
// sample descriptions and user data. Times inside the engine are 64-bit; durations of tracks and
// movies are always derived, never stored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../MacTypes.h"
#include "../io/file_system.h"
#include "content_index.h"
#include "sample_table.h"
#include "time_scale.h"
#include "track_edits.h"

namespace tvx {

struct Movie;
struct Track;

/// Where a media's samples live.
struct DataRef {
  enum class Kind { Self, Alias, Url, Other };
  Kind kind = Kind::Self;
  OSType type = 0;                 // 'alis', 'url ', ...
  std::uint32_t flags = 0;         // the entry's version/flags word; 1 = self
  std::string resolvedPath;        // absolute path of the file, empty when unresolved
  std::vector<std::uint8_t> raw;   // the entry's payload as read (after version/flags)
  std::string namedPath;           // an alias's target as read against its movie's folder, so
                                   // an unresolved one can be written relative to a new movie
  // The file resolvedPath named when it was checked: every later open must find the same one.
  // Unknown for the engine's own scratch files.
  FileIdentity identity;
  // resolvedPath was reached by following the reference, not named by the user: it is read only
  // as media, and only inside its media (see read/data_file.h).
  bool followed = false;
};

/// A whole 'stsd' entry: u32 size, format, 6 reserved bytes, u16 data reference index, body.
struct SampleDescription {
  std::vector<std::uint8_t> bytes;
  /// The data reference index when it does not fit the entry's 16 bits (a join of more files
  /// than that into one media), else 0. What a file can hold is the writers' concern.
  std::uint32_t wideDataRefIndex = 0;

  OSType Format() const;
  std::uint32_t DataRefIndex() const;  // 1-based
  void SetDataRefIndex(std::uint32_t index);
  bool operator==(const SampleDescription& other) const {
    return wideDataRefIndex == other.wideDataRefIndex && bytes == other.bytes;
  }
};

/// An ordered list of items (type, bytes). Text items hold records u16 length, u16 language, text.
struct UserDataItem {
  OSType type = 0;
  std::vector<std::uint8_t> data;
};
struct UserData {
  std::vector<UserDataItem> items;
};

struct Media {
  Track* track = nullptr;
  TimeScale timeScale = kDefaultTimeScale;
  std::uint64_t creationTime = 0;
  std::uint64_t modificationTime = 0;
  std::uint16_t language = 0;      // Mac code (< 0x400) or packed ISO-639-2/T; see language.h
  std::uint16_t quality = 0;
  OSType handlerType = 0;          // 'vide', 'soun', 'text', ...
  std::string handlerName;         // the 'hdlr' name string
  bool handlerNamePascal = true;   // QuickTime writes a Pascal string, ISO a C string
  std::vector<std::uint8_t> mediaInfoHeader;  // whole vmhd/smhd/gmhd/nmhd/sthd atom, raw
  std::vector<DataRef> dataRefs;
  std::vector<SampleDescription> descriptions;
  SampleTable samples;
  // Where each data reference and description is, so that appending another media's samples
  // finds the ones it shares in a lookup (a join of many files appends to long lists).
  ContentIndex dataRefLookup;
  ContentIndex descriptionLookup;

  std::int64_t Duration() const { return samples.Duration(); }
};

struct TrackReference {
  OSType type = 0;
  std::vector<Track*> tracks;
};

struct Track {
  Movie* movie = nullptr;
  std::uint32_t id = 0;            // as read; renumbered 1..n when written
  std::uint32_t flags = 0x3;       // tkhd flags: 1 enabled, 2 in movie, 4 in preview, 8 in poster
  std::uint64_t creationTime = 0;
  std::uint64_t modificationTime = 0;
  std::int16_t layer = 0;
  std::int16_t alternateGroup = 0;
  std::int16_t volume = 0;         // 8.8
  MatrixRecord matrix{};
  Fixed width = 0;
  Fixed height = 0;
  TrackEdits edits;                // always explicit; a file without elst gets one edit
  std::vector<TrackReference> references;
  UserData userData;
  Media media;
  std::vector<std::vector<std::uint8_t>> extraAtoms;  // whole uninterpreted trak children

  bool Enabled() const { return (flags & 1) != 0; }
  std::int64_t Duration() const;   // sum of edit durations
};

struct Movie {
  TimeScale timeScale = kDefaultTimeScale;
  std::uint64_t creationTime = 0;
  std::uint64_t modificationTime = 0;
  Fixed preferredRate = fixed1;
  std::int16_t preferredVolume = 0x100;  // 8.8
  MatrixRecord matrix{};
  std::int64_t previewTime = 0;
  std::int64_t previewDuration = 0;
  std::int64_t posterTime = 0;
  std::int64_t selectionTime = 0;
  std::int64_t selectionDuration = 0;
  std::int64_t currentTime = 0;
  UserData userData;
  std::vector<std::unique_ptr<Track>> tracks;
  std::vector<std::unique_ptr<Track>> disposedTracks;  // kept alive: handles may still point here

  // Where the movie was read from: for in-place saving and self references.
  std::string originPath;
  std::uint64_t originMoovOffset = 0;
  std::uint64_t originMoovSize = 0;
  bool originHasMovieAtom = false;  // false for imported files (an MP3 holds no movie atom)
  // Files the last self-contained or MPEG-4 copy of the movie took media from by following data
  // references, in the order first used.
  std::vector<std::string> followedFilesCopied;

  std::int64_t Duration() const;   // the largest track duration
  /// A new track owned by this movie, with identity matrix and an empty media.
  Track* AddTrack();
  /// Moves the track to disposedTracks and removes every reference to it.
  void RemoveTrack(Track* track);
};

MatrixRecord IdentityMatrix();

}  // namespace tvx
