// The one door to the files that data references name. A movie from elsewhere is not trusted
// to name other files: a reference is followed only to a regular file that reads as media (a
// movie file's atoms, or an MPEG audio stream), outside /proc, /sys and /dev, and every check is
// made on the descriptor that is then read, so the name cannot be swapped in between. Samples
// are taken only from the file's media: its 'mdat' atoms, or its frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../MacTypes.h"
#include "../io/file_system.h"
#include "../model/movie_model.h"

namespace tvx {

/// Bytes [offset, offset + size) of a file.
struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

enum class DataFileKind : std::uint8_t {
  kMovie,      // top-level atoms of a movie file; media in its 'mdat' atoms
  kMpegAudio,  // an MPEG audio stream; media from its first frame to the end of its audio
  kNamed,      // a file the user named (or the engine made): all of it
};

struct DataFile {
  std::unique_ptr<File> file;
  FileIdentity identity;
  DataFileKind kind = DataFileKind::kNamed;
  std::vector<ByteRange> media;  // where samples may lie, in file order

  /// Whether [offset, offset + size) lies inside one range of media.
  bool Holds(std::uint64_t offset, std::uint64_t size) const;
};

/// Opens path as the target of a data reference. Statuses: what the system says when nothing
/// can be opened there (fnfErr, permErr, ...); couldNotResolveDataRef for anything that is not
/// a regular file recognised as media, or that lies under /proc, /sys or /dev. With
/// namedByUser (an input on the command line, such as an MP3 to import), the place is the
/// user's choice and only the media check applies.
[[nodiscard]] OSErr OpenDataFile(FileSystem& system, const std::string& path, DataFile* out,
                                 bool namedByUser = false);

/// Opens the file a data reference resolved to, to read its samples: followed references
/// through OpenDataFile, others (the movie's own file, files named by the user, the engine's
/// scratch files) as they are. Either way it must still be the file that was checked when the
/// reference was resolved. couldNotResolveDataRef when the reference did not resolve or its
/// file is no longer the one checked.
[[nodiscard]] OSErr OpenReferencedFile(FileSystem& system, const DataRef& ref, DataFile* out);

/// The status for a sample range that data does not hold: a followed reference is refused as
/// if its file were missing; in a file the user named it is a file that ends too soon.
OSErr OutsideMediaStatus(const DataRef& ref);

/// Recognises an open regular file of fileSize bytes as media, finding where its media lie.
/// False (with *status noErr) when it is not media; a read failure sets *status.
[[nodiscard]] bool RecognizeMedia(File& file, std::uint64_t fileSize, DataFileKind* kind,
                                  std::vector<ByteRange>* media, OSErr* status);

}  // namespace tvx
