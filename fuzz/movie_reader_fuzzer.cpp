// libFuzzer target for the movie reader: any bytes, read as a movie file, give a status.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/memory_file.h"
#include "platform/read/movie_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputFile file(data, size);
  std::unique_ptr<tvx::Movie> movie;
  // Resolving makes the alias and URL decoders run; it only looks at paths.
  // Any status will do: only a crash, a hang or a read outside the input is a finding.
  (void)tvx::ReadMovieFile(file, "/nonexistent/fuzz/movie.mov", true, &movie);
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
