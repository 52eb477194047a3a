// A file that changes between the loading of its movie and the copy of its samples: the copy
// reports it and writes nothing, rather than copying bytes the movie was never read against.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Movies.h"
#include "unit/flatten/media_tools.h"
#include "unit/flatten/test_movies.h"

namespace tvx {
namespace {

namespace fs = std::filesystem;

std::vector<char> Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

/// Puts another movie of the same size under path: the same atoms, every byte of its media
/// data changed. Written beside it and renamed over it, as a download or an editor saves.
void ReplaceMedia(const std::string& path) {
  std::vector<char> bytes = Contents(path);
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | std::uint8_t(bytes[at + i]);
    ASSERT_GE(size, 8u);
    if (std::string(&bytes[at + 4], 4) == "mdat")
      for (std::size_t i = at + 8; i < at + size && i < bytes.size(); ++i) bytes[i] ^= 0x5A;
    at += size;
  }
  const std::string next = path + ".new";
  std::ofstream(next, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  fs::rename(next, path);
}

TEST(ChangedSource, AFileChangedAfterItsMovieWasReadIsNotCopied) {
  const struct {
    const char* name;
    bool throughReference;  // the movie read is a reference movie naming the clip
    bool removed;           // the clip is removed instead of replaced
  } cases[] = {
      {"the movie's own file replaced", false, false},
      {"the file a reference movie names replaced", true, false},
      {"the file a reference movie names removed", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    flattest::ScratchDir dir;
    const std::string clip = dir / "clip.mov", ref = dir / "ref.mov", out = dir / "out.mov";
    fs::copy_file(TALVENIX_FIXTURES "/small.mov", clip);
    if (c.throughReference) {
      const std::string join = std::string(TALVENIX_BINARY_DIR "/clipchain -q ") +
                               flattest::Quote(clip) + " -o " + flattest::Quote(ref);
      ASSERT_EQ(std::system(join.c_str()), 0);
    }
    ::Movie movie = flattest::LoadMovie(c.throughReference ? ref : clip);
    ASSERT_NE(movie, nullptr);
    if (c.removed) {
      fs::remove(clip);
    } else {
      ReplaceMedia(clip);
    }
    for (long flags : {0L, long(flattenForceMovieResourceBeforeMovieData)}) {
      const OSErr status = flattest::Flatten(movie, out, flags);
      EXPECT_EQ(status, c.removed ? fnfErr : couldNotResolveDataRef) << flags;
      EXPECT_FALSE(fs::exists(out)) << "nothing written in place of a good file";
    }
  }
}

}  // namespace
}  // namespace tvx
