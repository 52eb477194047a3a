// The toolbox's calls on a file system in memory that fails the way disks fail: each call gives
// the failure's status and leaves every file as it was, with no temporary or scratch file left
// behind. The inputs exist only in memory, so a step that went to the machine's disk instead of
// the file system the calls were given would not find them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/Movies.h"
#include "platform/api/file_system_choice.h"
#include "platform/io/memory_file_system.h"
#include "unit/write/storage_helpers.h"

namespace {

using tvx::InjectedFaults;
using tvx::MemoryFileSystem;
using tvx::ScopedToolboxFileSystem;

using Bytes = std::vector<std::uint8_t>;

const std::string kMovie = "/in-memory/chapters.mov";
const std::string kSong = "/in-memory/tone.mp3";
const std::string kDestination = "/in-memory/out/keep.mov";
const Bytes kOldDestination = {0, 0, 0, 12, 'f', 'r', 'e', 'e', 1, 2, 3, 4};

Bytes Fixture(const std::string& name) {
  std::ifstream in(std::string(TALVENIX_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// chapters.mov with its second chapter named in the Macintosh character set ("Tw" and an
// accented letter), which an MPEG-4 export converts into a scratch file.
Bytes MacRomanChapters() {
  Bytes movie = Fixture("chapters.mov");
  const Bytes two = {0, 3, 'T', 'w', 'o'};
  auto at = std::search(movie.begin(), movie.end(), two.begin(), two.end());
  EXPECT_NE(at, movie.end());
  if (at != movie.end()) at[4] = 0x8E;  // 'é' in Mac OS Roman, no UTF-8
  return movie;
}

struct PathRef {
  Handle handle = nullptr;
  OSType type = 0;
};

PathRef DataRefFor(const std::string& path) {
  CFStringRef text =
      CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()),
                              CFIndex(path.size()), kCFStringEncodingUTF8, 0);
  PathRef ref;
  EXPECT_EQ(
      QTNewDataReferenceFromFullPathCFString(text, kQTPOSIXPathStyle, 0, &ref.handle, &ref.type),
      noErr);
  CFRelease(text);
  return ref;
}

// A movie opened for reading and writing, as an in-place save needs it.
struct Opened {
  SInt16 refNum = 0;
  Movie movie = nullptr;
};

OSErr Open(const std::string& path, Opened* out) {
  FSSpec spec{path};
  if (OSErr err = OpenMovieFile(&spec, &out->refNum, fsRdWrPerm); err != noErr) return err;
  return NewMovieFromFile(&out->movie, out->refNum, nullptr, nullptr, 0, nullptr);
}

struct Call {
  const char* name;
  bool needsMovie;  // runs on the movie, loaded before the fault is set
  bool commits;     // writes a temporary that is renamed over its destination
  std::function<OSErr(const Opened& opened)> run;
};

OSErr ReadMovie(const Opened&) {
  Opened opened;
  const OSErr err = Open(kMovie, &opened);
  if (opened.refNum != 0) {
    EXPECT_EQ(CloseMovieFile(opened.refNum), noErr);
  }
  return err;
}

OSErr ImportSong(const Opened&) {
  ComponentInstance importer = OpenDefaultComponent(MovieImportType, kQTFileTypeMP3);
  Movie movie = NewMovie(0);
  FSSpec spec{kSong};
  const OSErr err =
      OSErr(MovieImportFile(importer, &spec, movie, nullptr, nullptr, 0, nullptr, 0, nullptr));
  EXPECT_EQ(CloseComponent(importer), noErr);
  if (err != noErr) {
    EXPECT_EQ(GetMovieTrackCount(movie), 0) << "a failed import adds nothing";
  }
  return err;
}

OSErr ReadSample(const Opened& opened) {
  Media media = GetTrackMedia(GetMovieIndTrack(opened.movie, 1));
  Handle sample = NewHandle(0);
  long size = 0;
  const OSErr err = GetMediaSample(media, sample, 0, &size, 0, nullptr, nullptr, nullptr, nullptr,
                                   1, nullptr, nullptr);
  if (err != noErr) {
    EXPECT_EQ(GetHandleSize(sample), 0) << "no bytes that pass for the sample";
  }
  DisposeHandle(sample);
  return err;
}

OSErr WriteSelfContained(const Opened& opened) {
  const PathRef ref = DataRefFor(kDestination);
  const long flags = flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData |
                     flattenCompressMovieResource;
  (void)FlattenMovieDataToDataRef(opened.movie, flags, ref.handle, ref.type, FOUR_CHAR_CODE("TVOD"),
                                  smSystemScript, createMovieFileDeleteCurFile);
  DisposeHandle(ref.handle);
  return GetMoviesError();
}

OSErr ExportMpeg4(const Opened& opened) {
  const PathRef ref = DataRefFor(kDestination);
  const OSErr err = ConvertMovieToDataRef(opened.movie, nullptr, ref.handle, ref.type,
                                          kQTFileTypeMP4, FOUR_CHAR_CODE("TVOD"), 0, nullptr);
  DisposeHandle(ref.handle);
  return err;
}

OSErr WriteReference(const Opened& opened) {
  return write_test::WriteReferenceMovie(opened.movie, kDestination);
}

OSErr SaveInPlace(const Opened& opened) {
  SetMovieTimeScale(opened.movie, 1200);
  return UpdateMovieResource(opened.movie, opened.refNum, 0, nullptr);
}

const Call kCalls[] = {
    {"read a movie", false, false, ReadMovie},
    {"import an MP3", false, false, ImportSong},
    {"read a sample", true, false, ReadSample},
    {"self-contained copy", true, true, WriteSelfContained},
    {"MPEG-4 export", true, true, ExportMpeg4},
    {"reference movie", true, true, WriteReference},
    {"save in place", true, false, SaveInPlace},
};

std::map<std::string, Bytes> Files(const MemoryFileSystem& fs) {
  std::map<std::string, Bytes> files;
  for (const std::string& path : fs.Paths()) files[path] = *fs.Bytes(path);
  return files;
}

// The files of a run, and the movie it works on when it needs one.
struct Disk {
  MemoryFileSystem fs;
  ScopedToolboxFileSystem use{fs};
  Opened opened;

  explicit Disk(const Call& call) {
    fs.Put(kMovie, MacRomanChapters());
    fs.Put(kSong, Fixture("vbr44-xing.mp3"));
    fs.Put(kDestination, kOldDestination);
    if (call.needsMovie) {
      EXPECT_EQ(Open(kMovie, &opened), noErr);
    }
  }
  ~Disk() {
    if (opened.refNum != 0) {
      EXPECT_EQ(CloseMovieFile(opened.refNum), noErr);
    }
  }
};

// What a call did when nothing failed: where to put a fault so that it strikes inside.
struct CleanRun {
  int reads = 0;
  std::uint64_t written = 0;
};

struct Fault {
  const char* name;
  std::function<void(InjectedFaults&, const CleanRun&)> inject;
  OSErr status;
  bool strikes(const Call& call, const CleanRun& run) const {
    if (inject == nullptr) return false;
    InjectedFaults f;
    inject(f, run);
    if (f.failRead > 0 || f.shortRead > 0) return run.reads > 0;
    if (f.failRename) return call.commits;
    return run.written > 0;
  }
};

TEST(ToolboxFileFaults, EveryCallGivesTheStatusAndLeavesEveryFileAsItWas) {
  using F = InjectedFaults;
  using R = const CleanRun;
  const Fault faults[] = {
      {"read error on the first read", [](F& f, R&) { f.failRead = 1; }, ioErr},
      {"read error on the last read", [](F& f, R& run) { f.failRead = run.reads; }, ioErr},
      {"disk full at once", [](F& f, R&) { f.diskFullAfter = 0; }, dskFulErr},
      {"disk full halfway", [](F& f, R& run) { f.diskFullAfter = std::int64_t(run.written / 2); },
       dskFulErr},
      {"failed flush", [](F& f, R&) { f.failSync = true; }, ioErr},
      {"failed rename", [](F& f, R&) { f.failRename = true; }, ioErr},
  };
  for (const Call& call : kCalls) {
    CleanRun clean;
    {
      Disk run(call);
      const int reads = run.fs.reads;
      const std::uint64_t written = run.fs.bytesWritten;
      ASSERT_EQ(call.run(run.opened), noErr) << call.name;
      clean = {run.fs.reads - reads, run.fs.bytesWritten - written};
    }
    for (const Fault& fault : faults) {
      if (!fault.strikes(call, clean)) continue;
      SCOPED_TRACE(std::string(call.name) + ", " + fault.name);
      Disk run(call);
      const std::map<std::string, Bytes> before = Files(run.fs);
      fault.inject(run.fs.faults, clean);
      EXPECT_EQ(call.run(run.opened), fault.status);
      EXPECT_EQ(Files(run.fs), before);
    }
  }
}

}  // namespace
