// Components: the movie importers, the storage data handler, the MPEG-4 exporter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../MacTypes.h"
#include "../import/sound_track.h"
#include "../io/file_system.h"
#include "../system/atomic_file.h"

namespace tvx {

struct Component {
  OSType type = 0;     // 'eat ', 'spit', 'dhlr'
  OSType subtype = 0;  // 'MP3 ' (or 0: any importer), 'mpg4', 'alis'
  // Storage data handler: the destination and the file being written.
  std::string destination;
  std::unique_ptr<AtomicFile> file;
  // Exporter: the settings atom container, as bytes, and whether they can be honoured (an
  // export with settings it refused fails with that status).
  std::vector<std::uint8_t> settings;
  OSErr settingsStatus = 0;
};

/// Whether ci is a movie importer this toolbox has.
[[nodiscard]] bool IsMovieImporter(const Component& ci);

/// Imports the file at path (absolute) with the importer ci: the one its subtype names, or, for
/// kAnyComponentSubType, the one that reads what the file holds. badFileFormat when that
/// importer cannot read the file, or no importer can; paramErr for a bad argument.
[[nodiscard]] OSErr ImportWithComponent(const Component& ci, FileSystem& system,
                                        const std::string& path, Movie* movie,
                                        std::int64_t atTime, ImportedTrack* out);

}  // namespace tvx
