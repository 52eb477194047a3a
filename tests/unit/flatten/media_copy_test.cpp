#include "platform/write/flatten/media_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include "platform/io/memory_file_system.h"
#include "unit/flatten/test_movies.h"

namespace tvx {
namespace {

using flattest::ReadAt;
using flattest::SampleBytes;
using flattest::WriteAt;

class MediaCopyTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    source = dir / "source";
    WriteAt(source, 0, SampleBytes(1, 0, 1 << 20));
    out = ::open((dir / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
  }
  void TearDown() override {
    if (out >= 0) ::close(out);
  }
  flattest::ScratchDir dir;
  std::string source;
  int out = -1;
};

// Both the kernel's copy and the buffered one: same bytes, same statuses.
INSTANTIATE_TEST_SUITE_P(KernelAndBuffered, MediaCopyTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kernel" : "Buffered"; });

TEST_P(MediaCopyTest, CopiesRangesToTheirPlaces) {
  const std::unique_ptr<File> outFile = BorrowDescriptor(out);
  MediaCopier copier(RealFileSystem(), *outFile, nullptr);
  copier.UseKernelCopy(GetParam());
  std::uint32_t a = 0, again = 0;
  ASSERT_EQ(copier.AddSource(source, &a), noErr);
  ASSERT_EQ(copier.AddSource(source, &again), noErr);
  EXPECT_EQ(a, again);  // one open file per source
  // Three pieces that continue each other, then one from elsewhere, then one placed earlier.
  ASSERT_EQ(copier.Copy(a, 1000, 100, 0), noErr);
  ASSERT_EQ(copier.Copy(a, 1100, 50, 100), noErr);
  ASSERT_EQ(copier.Copy(a, 1150, 0, 150), noErr);
  ASSERT_EQ(copier.Copy(a, 1150, 10, 150), noErr);
  ASSERT_EQ(copier.Copy(a, 500000, 300000, 160), noErr);
  ASSERT_EQ(copier.Copy(a, 0, 16, 300160), noErr);
  ASSERT_EQ(copier.Finish(), noErr);

  const std::string dest = dir / "out";
  EXPECT_EQ(ReadAt(dest, 0, 160), ReadAt(source, 1000, 160));
  EXPECT_EQ(ReadAt(dest, 160, 300000), ReadAt(source, 500000, 300000));
  EXPECT_EQ(ReadAt(dest, 300160, 16), ReadAt(source, 0, 16));
  const CopyStats& stats = copier.stats();
  EXPECT_EQ(stats.kernelBytes + stats.bufferedBytes, 300176u);
  if (!GetParam()) {
    EXPECT_EQ(stats.kernelBytes, 0u);
  }
}

TEST_P(MediaCopyTest, AShortSourceIsAnEndOfFileError) {
  const std::unique_ptr<File> outFile = BorrowDescriptor(out);
  MediaCopier copier(RealFileSystem(), *outFile, nullptr);
  copier.UseKernelCopy(GetParam());
  std::uint32_t a = 0;
  ASSERT_EQ(copier.AddSource(source, &a), noErr);
  // Past the end as opened.
  EXPECT_EQ(copier.Copy(a, (1 << 20) - 10, 20, 0), noErr);  // pending until the next piece
  EXPECT_EQ(copier.Finish(), eofErr);
  // Cut short after it was opened: the copy itself runs out of bytes.
  ASSERT_EQ(::truncate(source.c_str(), 4096), 0);
  EXPECT_EQ(copier.Copy(a, 0, 8192, 0), noErr);
  EXPECT_EQ(copier.Finish(), eofErr);
}

TEST_P(MediaCopyTest, HolesOfASparseSourceStayHoles) {
  const std::string sparse = dir / "sparse";
  const std::uint64_t far = std::uint64_t(64) << 20;
  WriteAt(sparse, 0, SampleBytes(2, 0, 4096));
  WriteAt(sparse, far, SampleBytes(2, 1, 4096));
  const std::unique_ptr<File> outFile = BorrowDescriptor(out);
  MediaCopier copier(RealFileSystem(), *outFile, nullptr);
  copier.UseKernelCopy(GetParam());
  std::uint32_t s = 0;
  ASSERT_EQ(copier.AddSource(sparse, &s), noErr);
  ASSERT_EQ(copier.Copy(s, 0, far + 4096, 8), noErr);
  ASSERT_EQ(copier.Finish(), noErr);

  const std::string dest = dir / "out";
  EXPECT_EQ(ReadAt(dest, 8, 4096), SampleBytes(2, 0, 4096));
  EXPECT_EQ(ReadAt(dest, 8 + far, 4096), SampleBytes(2, 1, 4096));
  EXPECT_EQ(ReadAt(dest, 8 + far / 2, 16), std::vector<std::uint8_t>(16, 0));
  struct stat st{};
  ASSERT_EQ(::fstat(out, &st), 0);
  if (copier.stats().holeBytes > 0) {  // the file system reports holes
    EXPECT_LT(std::uint64_t(st.st_blocks) * 512, std::uint64_t(1) << 20);
  }
}

// Every sample its own edit: thousands of pieces of a few bytes each, skipping through the
// source, going backwards and in random order, with a hole in the destination and a long run in between.
// They are gathered and written together, and must land exactly where each one belongs.
TEST_P(MediaCopyTest, ManySmallPiecesLandWhereEachBelongs) {
  const std::unique_ptr<File> outFile = BorrowDescriptor(out);
  MediaCopier copier(RealFileSystem(), *outFile, nullptr);
  copier.UseKernelCopy(GetParam());
  std::uint32_t a = 0;
  ASSERT_EQ(copier.AddSource(source, &a), noErr);
  const std::vector<std::uint8_t> from = ReadAt(source, 0, 1 << 20);
  std::vector<std::uint8_t> expected;
  auto piece = [&](std::uint64_t offset, std::uint64_t size) {
    ASSERT_EQ(copier.Copy(a, offset, size, expected.size()), noErr);
    expected.insert(expected.end(), from.begin() + std::ptrdiff_t(offset),
                    from.begin() + std::ptrdiff_t(offset + size));
  };
  std::uint64_t at = 0;
  for (int i = 0; i < 20000; ++i) {  // 1-7 bytes, every other one skipped: ~80 KB of source
    piece(at, 1 + i % 7);
    at += 1 + i % 7 + 1 + (i + 1) % 7;
  }
  piece(1000, 5);                     // back before the window
  piece(200000, 300000);              // a long run between small ones
  piece((1 << 20) - 3, 3);            // the source's last bytes
  expected.resize(expected.size() + 777, 0);  // a hole in the destination, then more
  for (int i = 0; i < 3000; ++i) piece(900000 - 13 * std::uint64_t(i), 2);  // walking backwards
  std::uint64_t random = 12345;
  for (int i = 0; i < 3000; ++i) {  // all over the source
    random = random * 6364136223846793005u + 1442695040888963407u;
    piece((random >> 33) % ((1 << 20) - 8), 1 + i % 8);
  }
  ASSERT_EQ(copier.Finish(), noErr);

  EXPECT_EQ(ReadAt(dir / "out", 0, expected.size()), expected);
  const CopyStats& stats = copier.stats();
  EXPECT_EQ(stats.kernelBytes + stats.bufferedBytes, expected.size() - 777);
}

// Faults while gathering small pieces come back as they happen, on the next call or at the end.
TEST(MediaCopy, SmallPieceFaultsGiveTheirStatus) {
  struct Case {
    const char* name;
    InjectedFaults faults;
    std::uint64_t sourceBytes;  // what the source holds by the time it is read
    OSErr status;
  };
  InjectedFaults readError;
  readError.failRead = 1;
  InjectedFaults diskFull;
  diskFull.diskFullAfter = 1000;
  const Case cases[] = {
      {"read error", readError, 1 << 16, ioErr},
      {"disk full", diskFull, 1 << 16, dskFulErr},
      {"source cut short after it was named", {}, 3000, eofErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.Put("/in", std::vector<std::uint8_t>(1 << 16, 7));
    fs.Put("/out", {});
    std::unique_ptr<File> destination;
    ASSERT_EQ(fs.OpenForUpdate("/out", &destination), noErr);
    MediaCopier copier(fs, *destination, nullptr);
    std::uint32_t in = 0;
    ASSERT_EQ(copier.AddSource("/in", &in), noErr);
    std::unique_ptr<File> cut;
    ASSERT_EQ(fs.OpenForUpdate("/in", &cut), noErr);
    ASSERT_EQ(cut->Truncate(c.sourceBytes), noErr);
    fs.faults = c.faults;
    OSErr status = noErr;
    for (std::uint64_t i = 0; i < 4000 && status == noErr; ++i)
      status = copier.Copy(in, 2 * i + 1000 * (i % 2), 3, 3 * i);
    if (status == noErr) status = copier.Finish();
    EXPECT_EQ(status, c.status);
  }
}

// Sources are opened when first read, so a source that cannot be opened shows at the copy.
TEST(MediaCopy, SourcesThatCannotBeOpenedGiveTheirStatusWhenRead) {
  flattest::ScratchDir dir;
  const std::unique_ptr<File> outFile = BorrowDescriptor(-1);
  MediaCopier copier(RealFileSystem(), *outFile, nullptr);
  std::uint32_t missing = 0, folder = 0;
  ASSERT_EQ(copier.AddSource(dir / "missing", &missing), noErr);
  ASSERT_EQ(copier.AddSource(dir.path().string(), &folder), noErr);
  ASSERT_EQ(copier.Copy(missing, 0, 1, 0), noErr);  // pending until the end
  EXPECT_EQ(copier.Finish(), fnfErr);
  ASSERT_EQ(copier.Copy(folder, 0, 1, 0), noErr);
  EXPECT_EQ(copier.Finish(), notAFileErr);
  EXPECT_EQ(copier.Copy(7, 0, 1, 0), paramErr);
}

// A join of many inputs: each source opened once as the copy walks them in order, a few open at
// a time; one read again later is opened again, and one replaced in between gives a status and
// none of its new bytes.
TEST(MediaCopy, ManySourcesAreOpenedFewAtATimeAndCheckedWhenOpenedAgain) {
  flattest::ScratchDir dir;
  constexpr std::uint32_t kSources = 200, kSize = 4096;
  std::vector<std::string> paths;
  for (std::uint32_t i = 0; i < kSources; ++i) {
    paths.push_back(dir / ("in" + std::to_string(i)));
    WriteAt(paths.back(), 0, SampleBytes(std::uint8_t(i), i, kSize));
  }
  const std::string out = dir / "out";
  int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::unique_ptr<File> outFile = BorrowDescriptor(fd);
  MediaCopier copier(RealFileSystem(), *outFile, nullptr);
  std::vector<std::uint32_t> index(kSources);
  for (std::uint32_t i = 0; i < kSources; ++i) ASSERT_EQ(copier.AddSource(paths[i], &index[i]), noErr);
  EXPECT_EQ(copier.files().Opens(), 0u);
  // Two interleaved tracks in each source, as a clip's picture and sound: pieces alternate.
  std::uint64_t to = 0;
  for (std::uint32_t i = 0; i < kSources; ++i) {
    for (std::uint64_t at : {0u, 2048u, 1024u, 3072u}) {
      ASSERT_EQ(copier.Copy(index[i], at, 1024, to), noErr);
      to += 1024;
    }
    EXPECT_LE(copier.files().OpenCount(), copier.files().capacity());
  }
  ASSERT_EQ(copier.Finish(), noErr);
  EXPECT_EQ(copier.files().Opens(), kSources);
  for (std::uint32_t i : {0u, 100u, kSources - 1}) {
    const std::vector<std::uint8_t> bytes = SampleBytes(std::uint8_t(i), i, kSize);
    std::vector<std::uint8_t> expected(bytes.begin(), bytes.begin() + 1024);
    expected.insert(expected.end(), bytes.begin() + 2048, bytes.begin() + 3072);
    EXPECT_EQ(ReadAt(out, std::uint64_t(i) * kSize, 2048), expected) << i;
  }

  // The first source again: closed by now, opened again, the same file.
  ASSERT_EQ(copier.Copy(index[0], 0, kSize, to), noErr);
  ASSERT_EQ(copier.Finish(), noErr);
  EXPECT_EQ(copier.files().Opens(), kSources + 1);
  to += kSize;
  // The second one replaced by a file of the same size under its name.
  const std::string replacement = dir / "replacement";
  WriteAt(replacement, 0, std::vector<std::uint8_t>(kSize, 0xEE));
  ASSERT_EQ(::rename(replacement.c_str(), paths[1].c_str()), 0);
  ASSERT_EQ(copier.Copy(index[1], 0, kSize, to), noErr);
  EXPECT_EQ(copier.Finish(), couldNotResolveDataRef);
  EXPECT_EQ(std::filesystem::file_size(out), to) << "none of its bytes";
  ::close(fd);
}

}  // namespace
}  // namespace tvx
