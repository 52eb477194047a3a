// Every writer under the failures a disk can have: the destination and every input stay exactly
// as they were, no temporary is left behind, and the failure's status comes back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/io/memory_file_system.h"
#include "platform/read/movie_file_reader.h"
#include "platform/write/flatten/flatten_writer.h"
#include "platform/write/movie_resource_update.h"
#include "platform/write/reference_writer.h"

namespace tvx {
namespace {

const std::string kInput = std::string(TALVENIX_FIXTURES) + "/a.mov";
const std::string kDestination = "/out/keep.mov";
const std::vector<std::uint8_t> kOldDestination = {0, 0, 0, 12, 'f', 'r', 'e', 'e', 1, 2, 3, 4};

enum class Writer { kReference, kSelfContainedMovieFirst, kSelfContainedMovieLast, kInPlace };

// Reads the input through the fake (the reads count against its faults only after setup).
std::unique_ptr<Movie> LoadInput(MemoryFileSystem& fs) {
  std::unique_ptr<File> file;
  EXPECT_EQ(fs.OpenForRead(kInput, &file), noErr);
  std::unique_ptr<Movie> movie;
  EXPECT_EQ(ReadMovieFile(fs, *file, kInput, true, &movie), noErr);
  return movie;
}

OSErr Write(Writer writer, MemoryFileSystem& fs, Movie& movie) {
  switch (writer) {
    case Writer::kReference: {
      AtomicFile file(fs);
      if (OSErr err = file.Create(kDestination); err != noErr) return err;
      return WriteReferenceMovie(movie, file);
    }
    case Writer::kSelfContainedMovieFirst:
    case Writer::kSelfContainedMovieLast: {
      FlattenOptions options;
      options.movieFirst = writer == Writer::kSelfContainedMovieFirst;
      options.compress = options.movieFirst;
      return FlattenMovieToFile(fs, movie, kDestination, options, nullptr);
    }
    case Writer::kInPlace: {
      std::unique_ptr<File> file;
      if (OSErr err = fs.OpenForUpdate(kInput, &file); err != noErr) return err;
      movie.preferredRate = 0x20000;
      return UpdateMovieInFile(fs, movie, kInput, *file);
    }
  }
  return paramErr;
}

// What a write did when nothing failed: where to put a fault so that it strikes inside.
struct CleanRun {
  int reads = 0;
  std::uint64_t written = 0;
};

struct Fault {
  const char* name;
  std::function<void(InjectedFaults&, const CleanRun&)> inject;
  OSErr status;
  bool reads;    // only writers that read their input meet it
  bool renames;  // only writers that rename a temporary meet it
};

TEST(FileFaults, WritersLeaveDestinationAndInputsAsTheyWere) {
  using F = InjectedFaults;
  using R = const CleanRun;
  const Fault faults[] = {
      {"disk full at once", [](F& f, [[maybe_unused]] R& run) { f.diskFullAfter = 0; }, dskFulErr, false, false},
      {"disk full after 100 bytes", [](F& f, [[maybe_unused]] R& run) { f.diskFullAfter = 100; }, dskFulErr, false, false},
      {"disk full halfway", [](F& f, [[maybe_unused]] R& run) { f.diskFullAfter = std::int64_t(run.written / 2); }, dskFulErr, false, false},
      {"read error", [](F& f, [[maybe_unused]] R& run) { f.failRead = 1; }, ioErr, true, false},
      {"read error on the last read", [](F& f, [[maybe_unused]] R& run) { f.failRead = run.reads; }, ioErr, true, false},
      {"short last read", [](F& f, [[maybe_unused]] R& run) { f.shortRead = run.reads; }, eofErr, true, false},
      {"failed flush", [](F& f, [[maybe_unused]] R& run) { f.failSync = true; }, ioErr, false, false},
      {"failed rename", [](F& f, [[maybe_unused]] R& run) { f.failRename = true; }, ioErr, false, true},
  };
  const std::pair<Writer, const char*> writers[] = {
      {Writer::kReference, "reference"},
      {Writer::kSelfContainedMovieFirst, "self-contained, movie first"},
      {Writer::kSelfContainedMovieLast, "self-contained, movie last"},
      {Writer::kInPlace, "in-place update"},
  };
  for (const auto& [writer, writerName] : writers) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(writerName) + ", " + fault.name);
      MemoryFileSystem fs;
      ASSERT_TRUE(fs.Load(kInput));
      fs.Put(kDestination, kOldDestination);
      const std::vector<std::uint8_t> input = *fs.Bytes(kInput);
      const auto paths = fs.Paths();
      std::unique_ptr<Movie> movie = LoadInput(fs);
      ASSERT_NE(movie, nullptr);

      // Without the fault the write succeeds: the fault is what makes it fail.
      CleanRun run;
      {
        MemoryFileSystem clean;
        ASSERT_TRUE(clean.Load(kInput));
        std::unique_ptr<Movie> m = LoadInput(clean);
        const int readsBefore = clean.reads;
        const std::uint64_t writtenBefore = clean.bytesWritten;
        ASSERT_EQ(Write(writer, clean, *m), noErr);
        run.reads = clean.reads - readsBefore;
        run.written = clean.bytesWritten - writtenBefore;
        ASSERT_GT(run.written, 100u);
      }

      fault.inject(fs.faults, run);
      const bool reads = writer != Writer::kReference;
      const bool renames = writer != Writer::kInPlace;
      const OSErr status = Write(writer, fs, *movie);
      if ((fault.reads && !reads) || (fault.renames && !renames)) {
        EXPECT_EQ(status, noErr);  // this writer meets no such fault
        continue;
      }
      EXPECT_EQ(status, fault.status);
      EXPECT_EQ(*fs.Bytes(kDestination), kOldDestination);
      EXPECT_EQ(*fs.Bytes(kInput), input);
      EXPECT_EQ(fs.Paths(), paths);  // no temporary left
    }
  }
}

}  // namespace
}  // namespace tvx
