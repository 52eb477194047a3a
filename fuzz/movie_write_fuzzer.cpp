// libFuzzer target for the writers: any bytes that read as a movie are written as a reference
// movie, a self-contained movie and an MPEG-4 file, all in a file system in memory, and whatever
// is written must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/io/memory_file_system.h"
#include "platform/read/movie_file_reader.h"
#include "platform/system/atomic_file.h"
#include "platform/write/flatten/flatten_writer.h"
#include "platform/write/mpeg4/mpeg4_writer.h"
#include "platform/write/reference_writer.h"

namespace {

const std::string kInput = "/fuzz/movie.mov";

/// A file the writers committed reads as a movie.
void ExpectReadable(tvx::MemoryFileSystem& fs, const std::string& path) {
  std::unique_ptr<tvx::File> file;
  if (fs.OpenForRead(path, &file) != noErr) std::abort();
  std::unique_ptr<tvx::Movie> movie;
  if (tvx::ReadMovieFile(fs, *file, path, false, &movie) != noErr) std::abort();
}

void WriteReference(const tvx::Movie& movie, tvx::MemoryFileSystem& fs) {
  const std::string out = "/fuzz/reference.mov";
  tvx::AtomicFile file(fs);
  if (file.Create(out) != noErr) return;
  if (tvx::WriteReferenceMovie(movie, file) == noErr) ExpectReadable(fs, out);
}

void WriteSelfContained(const tvx::Movie& movie, tvx::MemoryFileSystem& fs) {
  const std::string out = "/fuzz/self-contained.mov";
  tvx::FlattenOptions options;
  options.compress = true;
  std::unique_ptr<tvx::Movie> written;
  if (tvx::FlattenMovieToFile(fs, movie, out, options, &written) == noErr) ExpectReadable(fs, out);
}

void WriteMpeg4(const tvx::Movie& movie, tvx::MemoryFileSystem& fs) {
  const std::string out = "/fuzz/export.mp4";
  tvx::ScratchFiles scratch(fs);
  std::unique_ptr<tvx::Movie> prepared;
  if (tvx::PrepareMPEG4Movie(movie, &scratch, &prepared) != noErr) return;
  tvx::FlattenOptions options;
  options.flavour = tvx::FileFlavour::kMpeg4;
  if (tvx::FlattenMovieToFile(fs, *prepared, out, options, nullptr) == noErr)
    ExpectReadable(fs, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tvx::MemoryFileSystem fs;
  fs.Put(kInput, std::vector<std::uint8_t>(data, data + size));
  std::unique_ptr<tvx::File> input;
  if (fs.OpenForRead(kInput, &input) != noErr) return 0;
  std::unique_ptr<tvx::Movie> movie;
  // Only the movie's own file is there: references to other files stay unresolved, and the
  // writers say so with a status.
  if (tvx::ReadMovieFile(fs, *input, kInput, false, &movie) != noErr) return 0;
  WriteReference(*movie, fs);
  WriteSelfContained(*movie, fs);
  WriteMpeg4(*movie, fs);
  return 0;
}
