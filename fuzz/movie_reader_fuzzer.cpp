// libFuzzer target for the movie reader: any bytes, read as a movie file, give a status.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/memory_file.h"
#include "platform/read/movie_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t written = 0;
  int fd = MemoryFileWith("movie", data, size, &written);
  if (fd < 0) return 0;
  std::unique_ptr<tvx::Movie> movie;
  // Resolving makes the alias and URL decoders run; it only looks at paths.
  // Any status will do: only a crash, a hang or a read outside the input is a finding.
  (void)tvx::ReadMovieFile(fd, "/nonexistent/fuzz/movie.mov", true, &movie);
  if (movie) {
    for (const auto& t : movie->tracks) {
      const tvx::SampleTable& s = t->media.samples;
      if (s.SampleCount() > 0) {
        (void)s.SampleOffset(s.SampleCount() - 1);
        (void)s.SampleAtTime(s.Duration());
      }
    }
  }
  ::close(fd);
  return 0;
}
