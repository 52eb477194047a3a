/*
 * Tests a cache that hands out an index for each added path and opens the file only when Get asks
 * for it, keeping at most a set number open and closing the least recently used one to make room.
 * A closed file is opened again on its next Get, and it must still be the file first seen: a
 * changed, removed or replaced file yields couldNotResolveDataRef or notAFileErr, while other
 * opening failures pass through unchanged. A path may carry an opener of its own, used instead of
 * the cache's. The capacity comes from a soft limit on open files.
 */
#include "platform/io/open_file_cache.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/io/memory_file_system.h"

namespace tvx {
namespace {

std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t fill) {
  return std::vector<std::uint8_t>(size, fill);
}

TEST(OpenFileCacheTest, CapacityIsAQuarterOfTheLimitWithinBounds) {
  // The capacity is a quarter of the limit, kept within 4 to 64: 20 gives 5, 8 gives 2 and is
  // raised to 4, and 1024 gives 256 and is cut to 64.
  const struct {
    std::uint64_t softLimit;
    std::size_t capacity;
  } cases[] = {{0, 4}, {8, 4}, {20, 5}, {32, 8}, {256, 64}, {1024, 64}, {1u << 20, 64}};
  for (const auto& c : cases) EXPECT_EQ(OpenFileCapacity(c.softLimit), c.capacity) << c.softLimit;
  // With no limit given, the capacity still falls within the same bounds.
  EXPECT_GE(OpenFileCapacity(), 4u);
  EXPECT_LE(OpenFileCapacity(), 64u);
}

// Which files were opened, in order, through the cache.
struct CountingOpener {
  MemoryFileSystem system;
  std::vector<std::string> opened;
  // The lambda captures this, so the CountingOpener must outlive any cache built with it; each
  // path is recorded before it is opened.
  OpenFileCache::Opener opener() {
    return [this](const std::string& path, std::unique_ptr<File>* out) {
      opened.push_back(path);
      return system.OpenForRead(path, out);
    };
  }
};

TEST(OpenFileCacheTest, ClosesTheLeastRecentlyUsedAndReopensOnlyWhatWasClosed) {
  CountingOpener files;
  for (const char* name : {"/a", "/b", "/c"})
    files.system.Put(name, Bytes(16, std::uint8_t(name[1])));
  OpenFileCache cache(files.opener(), 2);
  const std::uint32_t a = cache.Add("/a"), b = cache.Add("/b"), c = cache.Add("/c");
  EXPECT_EQ(cache.Add("/b"), b);      // one entry per path
  EXPECT_TRUE(files.opened.empty());  // nothing opened before it is used

  File* file = nullptr;
  for (std::uint32_t index : {a, b, a, c, a, b, b, c}) {
    ASSERT_EQ(cache.Get(index, &file), noErr);
    ASSERT_NE(file, nullptr);
    std::uint8_t byte = 0;
    ASSERT_EQ(file->ReadExactly(3, &byte, 1), noErr);
    // Each file is filled with the second character of its name, so this byte shows that the index
    // reached the right file.
    EXPECT_EQ(byte, std::uint8_t(cache.Path(index)[1]));  // the bytes of the file asked for
    EXPECT_LE(cache.OpenCount(), 2u);
  }
  // a b (a again: open) c closes b; (a: open) b closes c; (b: open) c closes a.
  EXPECT_EQ(files.opened, (std::vector<std::string>{"/a", "/b", "/c", "/b", "/c"}));
  // Opens counts real openings, which matches the five paths recorded by the opener.
  EXPECT_EQ(cache.Opens(), 5u);
  // Only indices 0 to 2 were handed out, so index 3 is refused.
  EXPECT_EQ(cache.Get(3, &file), paramErr);
}

TEST(OpenFileCacheTest, AFileChangedOrGoneBeforeItIsOpenedAgainIsAStatus) {
  const struct {
    const char* name;
    std::function<void(MemoryFileSystem&)> change;
    OSErr status;
  } cases[] = {
      {"untouched", [](MemoryFileSystem&) {}, noErr},
      {"replaced by a file of the same size",
       [](MemoryFileSystem& fs) { fs.Put("/a", Bytes(16, 'x')); }, couldNotResolveDataRef},
      {"removed", [](MemoryFileSystem& fs) { (void)fs.Remove("/a"); }, couldNotResolveDataRef},
      {"grown in place",
       [](MemoryFileSystem& fs) {
         std::unique_ptr<File> f;
         ASSERT_EQ(fs.OpenForUpdate("/a", &f), noErr);
         ASSERT_EQ(f->WriteAt(16, "more", 4), noErr);
       },
       couldNotResolveDataRef},
      {"made a folder", [](MemoryFileSystem& fs) { fs.Put("/a", {}, FileKind::kDirectory); },
       notAFileErr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountingOpener files;
    files.system.Put("/a", Bytes(16, 'a'));
    files.system.Put("/b", Bytes(16, 'b'));
    // A capacity of 1 means that getting b closes a, so the change is seen when a has to be opened
    // again.
    OpenFileCache cache(files.opener(), 1);
    const std::uint32_t a = cache.Add("/a"), b = cache.Add("/b");
    File* file = nullptr;
    ASSERT_EQ(cache.Get(a, &file), noErr);
    ASSERT_EQ(cache.Get(b, &file), noErr);  // closes a
    c.change(files.system);
    EXPECT_EQ(cache.Get(a, &file), c.status);
    if (c.status != noErr) {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(cache.Get(a, &file), c.status);  // and stays so
      ASSERT_EQ(cache.Get(b, &file), noErr);     // the others still serve
    }
    // When untouched, the openings are a, b, a, so three; when changed, each of the five Gets
    // reaches the opener.
    EXPECT_EQ(files.opened.size(), c.status == noErr ? 3u : 5u);
  }
}

TEST(OpenFileCacheTest, AnIdentityGivenWhenTheMovieWasReadHoldsFromTheFirstOpening) {
  MemoryFileSystem system;
  system.Put("/a", Bytes(16, 'a'));
  FileStatus status;
  ASSERT_EQ(system.Stat("/a", &status), noErr);
  const FileIdentity read = status.Identity();
  FileIdentity other = read;
  other.size += 1;

  // Built from the file system itself rather than from an opener.
  OpenFileCache cache(system, 4);
  File* file = nullptr;
  EXPECT_EQ(cache.Get(cache.Add("/a", read), &file), noErr);
  EXPECT_EQ(cache.Identity(0), read);
  OpenFileCache stale(system, 4);
  // A recorded size one byte larger is enough for the file on disk to count as a different one.
  EXPECT_EQ(stale.Get(stale.Add("/a", other), &file), couldNotResolveDataRef);
  // A file that was never seen and is not there is what the file system says.
  EXPECT_EQ(stale.Get(stale.Add("/missing"), &file), fnfErr);
  // Once an identity is recorded, a missing file means the reference no longer resolves, not
  // simply that the file is absent.
  EXPECT_EQ(stale.Get(stale.Add("/gone", read), &file), couldNotResolveDataRef);
}

TEST(OpenFileCacheTest, FailuresToOpenPassThrough) {
  for (OSErr refused : {permErr, tmfoErr, ioErr}) {
    OpenFileCache cache([refused](const std::string&, std::unique_ptr<File>*) { return refused; },
                        4);
    File* file = nullptr;
    EXPECT_EQ(cache.Get(cache.Add("/a"), &file), refused);
    // A refused opening leaves nothing counted as open.
    EXPECT_EQ(cache.OpenCount(), 0u);
  }
}

// A file with a door of its own (one that checks more than the path) is opened through it, every
// time, and the others through the cache's opener.
TEST(OpenFileCacheTest, AFileWithItsOwnOpenerIsOpenedThroughIt) {
  CountingOpener files;
  files.system.Put("/a", Bytes(16, 'a'));
  files.system.Put("/b", Bytes(16, 'b'));
  std::vector<std::string> door;
  OpenFileCache cache(files.opener(), 1);
  const std::uint32_t a =
      cache.Add("checked:/a", {}, [&](const std::string& key, std::unique_ptr<File>* out) {
        door.push_back(key);
        return files.system.OpenForRead("/a", out);
      });
  const std::uint32_t b = cache.Add("/b");
  File* file = nullptr;
  // With room for one file, b closes a, and a goes through its own opener again.
  for (std::uint32_t index : {a, b, a}) ASSERT_EQ(cache.Get(index, &file), noErr);
  std::uint8_t byte = 0;
  ASSERT_EQ(file->ReadExactly(0, &byte, 1), noErr);
  EXPECT_EQ(byte, 'a');
  EXPECT_EQ(door, (std::vector<std::string>{"checked:/a", "checked:/a"}));
  // The cache's own opener saw only /b.
  EXPECT_EQ(files.opened, std::vector<std::string>{"/b"});
}

}  // namespace
}  // namespace tvx
