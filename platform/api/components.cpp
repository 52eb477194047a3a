// Components as plain records: the MP3 importer, the MPEG-4 exporter and the storage data
// handler. What the importer and exporter do lives with them; here they are opened and closed.
#include <new>

#include "../Movies.h"
#include "component.h"
#include "status.h"
#include "../write/mpeg4/mpeg4_settings.h"

namespace {

bool IsKnown(OSType type, OSType subtype) {
  return (type == MovieImportType && subtype == kQTFileTypeMP3) ||
         (type == MovieExportType && subtype == kQTFileTypeMP4);
}

}  // namespace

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
