// libFuzzer target for the MP3 importer: any bytes, imported as an MP3 file, give a status and
// either no track or a track whose samples all lie inside the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/memory_file.h"
#include "platform/import/mp3_importer.h"
#include "platform/io/file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t written = 0;
  int fd = MemoryFileWith("song", data, size, &written);
  if (fd < 0) return 0;
  tvx::Movie movie;
  tvx::Mp3Import import;
  std::unique_ptr<tvx::File> file = tvx::BorrowDescriptor(fd);
  const OSErr status = tvx::ImportMp3(*file, "/nonexistent/fuzz/song.mp3", &movie, 0, &import);
  if (status == noErr) {
    const tvx::SampleTable& s = import.track->media.samples;
    if (!s.DescriptionsFit(1) || s.SampleCount() == 0) std::abort();
    const std::uint32_t last = s.SampleCount() - 1;
    if (s.SampleOffset(last) + s.SampleSize(last) > written) std::abort();
    if (import.track->edits.empty() || import.track->edits.back().duration <= 0) std::abort();
  } else if (!movie.tracks.empty()) {
    std::abort();  // a refused file adds nothing
  }
  ::close(fd);
  return 0;
}
