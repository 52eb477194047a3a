// A reference that could not be resolved is written again relative to the new movie, so the
// tree can move and the file be found.
#include <gtest/gtest.h>

#include <filesystem>

#include "storage_helpers.h"
#include "unit/read/movie_loader.h"

namespace {

namespace fs = std::filesystem;

// The reference movie sits in old/movies and its media in old/media, so the reference is to a
// sibling folder; the second copy is written from old/out/deeper, where the same file lies two
// levels further up.
TEST(UnresolvedAlias, RewrittenRelativeToTheNewMovie) {
  struct Case {
    const char* name;
    bool fileMissing;  // else read without resolving
  };
  for (const Case& c : {Case{"file missing", true}, Case{"not resolved on request", false}}) {
    SCOPED_TRACE(c.name);
    write_test::TempFolder folder;
    const fs::path old = fs::path(folder.path()) / "old", moved = fs::path(folder.path()) / "moved";
    // CopyFixture returns the full path of the copy, which the renames below move away and back.
    const std::string media = folder.CopyFixture("a.mov", "old/media/a.mov");
    fs::create_directories(old / "movies");
    fs::create_directories(old / "out" / "deeper");
    ASSERT_EQ(write_test::WriteReferenceMovie(write_test::LoadMovie(media), (old / "movies/ref.mov").string()),
              noErr);

    // With the media renamed away, the first load reports couldNotResolveDataRef but still yields
    // a movie; in the other case it loads with noErr.
    if (c.fileMissing) fs::rename(media, media + ".away");
    readtest::Loaded first = readtest::LoadPath((old / "movies/ref.mov").string(), c.fileMissing);
    ASSERT_NE(first.movie, nullptr);
    EXPECT_EQ(first.status, c.fileMissing ? couldNotResolveDataRef : noErr);
    // ref2 is written from the movie as first loaded, so its reference is the one carried over
    // from that load.
    ASSERT_EQ(write_test::WriteReferenceMovie(first.movie.get(), (old / "out/deeper/ref2.mov").string()),
              noErr);
    // The media is put back before the tree moves, so the second load can find it under
    // moved/media.
    if (c.fileMissing) fs::rename(media + ".away", media);

    // Once the whole tree is renamed, no file exists at any path under old, so the second load
    // resolves only by a reference relative to ref2.
    fs::rename(old, moved);
    readtest::Loaded second = readtest::LoadPath((moved / "out/deeper/ref2.mov").string());
    EXPECT_EQ(second.status, noErr);
    ASSERT_NE(second.movie, nullptr);
    for (const auto& track : second.movie->tracks) {
      // Each track must hold exactly one data reference, pointing at the media under the moved
      // tree.
      ASSERT_EQ(track->media.dataRefs.size(), 1u);
      EXPECT_EQ(track->media.dataRefs[0].resolvedPath, (moved / "media/a.mov").string());
    }
  }
}

}  // namespace
