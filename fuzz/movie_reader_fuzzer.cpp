// libFuzzer target for the movie reader: any bytes, read as a movie file, give a status.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/io/memory_file_system.h"
#include "platform/read/movie_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input is the one file there is: references resolve to it or to nothing, and resolving
  // runs the alias and URL decoders, the media recognisers and the sample bounds checks.
  const std::string path = "/fuzz/movie.mov";
  tvx::MemoryFileSystem fs;
  fs.Put(path, std::vector<std::uint8_t>(data, data + size));
  std::unique_ptr<tvx::File> file;
  if (fs.OpenForRead(path, &file) != noErr) return 0;
  std::unique_ptr<tvx::Movie> movie;
  // Any status will do: only a crash, a hang or a read outside the input is a finding.
  (void)tvx::ReadMovieFile(fs, *file, path, true, &movie);
  if (movie) {
    for (const auto& t : movie->tracks) {
      const tvx::SampleTable& s = t->media.samples;
      if (s.SampleCount() > 0) {
        (void)s.SampleOffset(s.SampleCount() - 1);
        (void)s.SampleAtTime(s.Duration());
      }
    }
  }
  return 0;
}
