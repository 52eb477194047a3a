// libFuzzer target for what the MPEG-4 exporter reads from outside: its settings atom
// container, and sample descriptions turned into their ISO forms. Any bytes give a status.
#include <cstddef>
#include <cstdint>

#include "platform/write/mpeg4/mpeg4_descriptions.h"
#include "platform/write/mpeg4/mpeg4_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tvx::MPEG4ExportSettings settings;
  (void)tvx::ReadMPEG4ExportSettings(data, size, &settings);

  tvx::SampleDescription description;
  description.bytes.assign(data, data + size);
  tvx::SampleDescription iso;
  (void)tvx::ToIsoAudioEntry(description, &iso);
  (void)tvx::ToIsoVisualEntry(description, &iso);
  return 0;
}
