// Self-contained joins on a file system that shares blocks between files (XFS with reflink): the
// output decodes to the inputs' frames, is byte for byte the join written on the usual disk, and
// most of its media share the inputs' blocks instead of copying them. Needs root, loop devices
// and mkfs.xfs; skipped otherwise.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "unit/flatten/media_tools.h"
#include "unit/flatten/test_movies.h"

namespace {

namespace fs = std::filesystem;
using flattest::Capture;
using flattest::DecodeFrames;
using flattest::Hashes;
using flattest::Quote;

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Bytes of a file in extents that filefrag flags as shared with another file.
std::uint64_t SharedBytes(const std::string& path, std::string* report) {
  Capture("filefrag -v -b4096 " + Quote(path), report);
  std::istringstream lines(*report);
  std::string line;
  std::uint64_t blocks = 0;
  while (std::getline(lines, line)) {
    unsigned long long n = 0, a = 0, b = 0, c = 0, d = 0, length = 0;
    if (line.find("shared") == std::string::npos) continue;
    if (std::sscanf(line.c_str(), " %llu: %llu.. %llu: %llu.. %llu: %llu:", &n, &a, &b, &c, &d,
                    &length) == 6)
      blocks += length;
  }
  return blocks * 4096;
}

/// An XFS image with reflink, loop-mounted for the test's life.
class XfsMount {
 public:
  explicit XfsMount(const flattest::ScratchDir& dir) : image_(dir / "xfs.img"), mount_(dir / "xfs") {
    fs::create_directory(mount_);
    if (!Shell("truncate -s 512M " + Quote(image_)) ||
        !Shell("mkfs.xfs -q -f -m reflink=1 " + Quote(image_)))
      return;
    mounted_ = Shell("mount -o loop " + Quote(image_) + " " + Quote(mount_));
  }
  ~XfsMount() {
    if (mounted_ && !Shell("umount " + Quote(mount_))) Shell("umount -l " + Quote(mount_));
    std::error_code ec;
    fs::remove(image_, ec);
  }
  bool mounted() const { return mounted_; }
  std::string operator/(const std::string& name) const { return mount_ + "/" + name; }

 private:
  std::string image_, mount_;
  bool mounted_ = false;
};

TEST(SharedBlocksInterop, AJoinOnXfsSharesTheInputsBlocksAndMatchesTheUsualDisk) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: cannot mount an XFS loop image";
  for (const char* tool : {"ffmpeg", "mkfs.xfs", "filefrag", "losetup"})
    if (!flattest::HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
  flattest::ScratchDir dir;
  // Inputs of ~14 MiB, so that each one's media is a run long enough to be placed for sharing.
  for (const char* name : {"a.mov", "b.mov"}) {
    const std::string hue = name[0] == 'a' ? "0" : "90";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                    "testsrc2=size=640x480:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                    "-t 3 -vf hue=h=" + hue + " -c:v mpeg4 -b:v 40M -minrate 40M -maxrate 40M "
                    "-bufsize 4M -c:a aac " + Quote(dir / name)));
  }
  XfsMount xfs(dir);
  if (!xfs.mounted()) GTEST_SKIP() << "cannot mount an XFS loop image here";
  for (const char* name : {"a.mov", "b.mov"})
    ASSERT_TRUE(Shell("cp " + Quote(dir / name) + " " + Quote(xfs / name)));
  const auto video = [&] {
    auto frames = Hashes(DecodeFrames(dir / "a.mov"));
    for (const std::string& h : Hashes(DecodeFrames(dir / "b.mov"))) frames.push_back(h);
    return frames;
  }();
  ASSERT_EQ(video.size(), 150u);

  const std::string tool = std::string(TALVENIX_BINARY_DIR) + "/clipchain";
  struct Case {
    const char* what;
    const char* options;
    const char* output;
  } cases[] = {
      {"fast start", "-self-contained", "out.mov"},
      {"media first", "-self-contained -no-fast-start", "out.mov"},
      {"MPEG-4", "-mp4", "out.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SOURCE_DATE_EPOCH: the two runs write the same times.
    const auto join = [&](const std::string& a, const std::string& b, const std::string& out) {
      return Shell("SOURCE_DATE_EPOCH=1700000000 " + Quote(tool) + " -q " + c.options + " " +
                 Quote(a) + " " + Quote(b) + " -o " + Quote(out));
    };
    const std::string onXfs = xfs / c.output;
    const std::string usual = dir / c.output;
    ASSERT_TRUE(join(xfs / "a.mov", xfs / "b.mov", onXfs));
    ASSERT_TRUE(join(dir / "a.mov", dir / "b.mov", usual));
    const std::string bytes = Contents(onXfs);
    EXPECT_TRUE(bytes == Contents(usual)) << "the join on XFS differs from the usual disk's";
    EXPECT_EQ(Hashes(DecodeFrames(onXfs, "v")), video);
    EXPECT_FALSE(DecodeFrames(onXfs, "a").empty());

    ASSERT_TRUE(Shell("sync"));
    std::string report;
    const std::uint64_t shared = SharedBytes(onXfs, &report);
    EXPECT_GE(shared, bytes.size() * 9 / 10) << "of " << bytes.size() << " bytes\n" << report;
    fs::remove(onXfs);
    fs::remove(usual);
  }
}

}  // namespace
