// Components as plain records: the movie importers, the MPEG-4 exporter and the storage data
// handler. What the importers and the exporter do lives with them; here they are opened and
// closed, and an importer is chosen for a file.
#include <new>

#include "../Movies.h"
#include "../import/mp3_importer.h"
#include "../read/data_file.h"
#include "component.h"
#include "status.h"
#include "../write/mpeg4/mpeg4_settings.h"

namespace {

using ImportFunction = OSErr (*)(tvx::File& file, const std::string& path, tvx::Movie* movie,
                                 std::int64_t atTime, tvx::ImportedTrack* out);

struct MovieImporter {
  OSType subtype;
  tvx::DataFileKind reads;  // the content it is chosen for
  ImportFunction import;
};

// The movie importers, in the order a file's content is matched against them.
constexpr MovieImporter kImporters[] = {
    {kQTFileTypeMP3, tvx::DataFileKind::kMpegAudio, &tvx::ImportMp3},
};

const MovieImporter* ImporterBySubtype(OSType subtype) {
  for (const MovieImporter& importer : kImporters)
    if (importer.subtype == subtype) return &importer;
  return nullptr;
}

const MovieImporter* ImporterForContent(tvx::DataFileKind kind) {
  for (const MovieImporter& importer : kImporters)
    if (importer.reads == kind) return &importer;
  return nullptr;
}

bool IsKnown(OSType type, OSType subtype) {
  if (type == MovieImportType)
    return subtype == kAnyComponentSubType || ImporterBySubtype(subtype) != nullptr;
  return type == MovieExportType && subtype == kQTFileTypeMP4;
}

}  // namespace

namespace tvx {

bool IsMovieImporter(const Component& ci) {
  return ci.type == MovieImportType && IsKnown(ci.type, ci.subtype);
}

OSErr ImportWithComponent(const Component& ci, FileSystem& system, const std::string& path,
                          Movie* movie, std::int64_t atTime, ImportedTrack* out) {
  *out = {};
  if (!IsMovieImporter(ci) || movie == nullptr || path.empty() || path[0] != '/' || atTime < 0)
    return paramErr;
  // The file the movie's data reference will name, checked as every referenced file is: what
  // it holds chooses the importer when none is named.
  DataFile data;
  if (OSErr err = OpenDataFile(system, path, &data, true); err != noErr)
    return err == couldNotResolveDataRef ? OSErr(badFileFormat) : err;
  const MovieImporter* importer = ci.subtype == kAnyComponentSubType
                                      ? ImporterForContent(data.kind)
                                      : ImporterBySubtype(ci.subtype);
  if (importer == nullptr || data.kind != importer->reads) return badFileFormat;
  if (OSErr err = importer->import(*data.file, path, movie, atTime, out); err != noErr) return err;
  // The reference names the file that was read, and only it.
  for (DataRef& ref : out->track->media.dataRefs) ref.identity = data.identity;
  return noErr;
}

}  // namespace tvx

ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType) {
  ComponentInstance ci = nullptr;
  if (OpenADefaultComponent(componentType, componentSubType, &ci) != noErr) return nullptr;
  return ci;
}

OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci) {
  if (ci == nullptr) return tvx::SetMoviesError(paramErr);
  *ci = nullptr;
  if (!IsKnown(componentType, componentSubType)) return tvx::SetMoviesError(cantFindHandler);
  auto* component = new (std::nothrow) tvx::Component;
  if (component == nullptr) return tvx::SetMoviesError(memFullErr);
  component->type = componentType;
  component->subtype = componentSubType;
  *ci = component;
  return tvx::SetMoviesError(noErr);
}

OSErr CloseComponent(ComponentInstance ci) {
  if (ci == nullptr) return tvx::SetMoviesError(paramErr);
  // A storage file never committed is removed with its AtomicFile.
  delete ci;
  return tvx::SetMoviesError(noErr);
}

ComponentResult MovieExportSetSettingsFromAtomContainer(MovieExportComponent ci,
                                                        QTAtomContainer settings) {
  if (ci == nullptr || ci->type != MovieExportType) return tvx::SetMoviesError(paramErr);
  ci->settings.clear();
  ci->settingsStatus = noErr;
  if (settings == nullptr || *settings == nullptr) return tvx::SetMoviesError(paramErr);
  const Size size = GetHandleSize(settings);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(*settings);
  ci->settings.assign(bytes, bytes + (size > 0 ? size : 0));
  tvx::MPEG4ExportSettings read;
  ci->settingsStatus = tvx::ReadMPEG4ExportSettings(ci->settings.data(), ci->settings.size(), &read);
  return tvx::SetMoviesError(ci->settingsStatus);
}
