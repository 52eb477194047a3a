// libFuzzer target for the MP3 importer: any bytes, imported as an MP3 file, give a status and
// either no track or a track whose samples all lie inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/memory_file.h"
#include "platform/import/mp3_importer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputFile file(data, size);
  tvx::Movie movie;
  tvx::ImportedTrack import;
  const OSErr status = tvx::ImportMp3(file, "/nonexistent/fuzz/song.mp3", &movie, 0, &import);
  if (status == noErr) {
    const tvx::SampleTable& s = import.track->media.samples;
    if (!s.DescriptionsFit(1) || s.SampleCount() == 0) std::abort();
    const std::uint32_t last = s.SampleCount() - 1;
    if (s.SampleOffset(last) + s.SampleSize(last) > size) std::abort();
    if (import.track->edits.empty() || import.track->edits.back().duration <= 0) std::abort();
  } else if (!movie.tracks.empty()) {
    std::abort();  // a refused file adds nothing
  }
  return 0;
}
