// The Nero chapter list ('chpl') follows the chapter track as it stands when a movie is written;
// without a chapter track it is the movie's only record of its chapters and stays as it is.
#include "platform/edit/chapter_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "storage_helpers.h"
#include "unit/edit/movie_builder.h"
#include "unit/read/movie_loader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Chapters = std::vector<std::pair<std::uint64_t, std::string>>;  // start (100 ns), name

constexpr OSType kChpl = FOUR_CHAR_CODE("chpl");
constexpr OSType kName = FOUR_CHAR_CODE("\xA9nam");

Bytes TextSample(const std::string& text) {
  Bytes b = {std::uint8_t(text.size() >> 8), std::uint8_t(text.size())};
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

/// Version, flags and (from version 1) a reserved word, then the entries.
Bytes ChapterList(const Chapters& chapters, std::uint8_t version = 1) {
  Bytes b = {version, 0, 0, 0};
  if (version != 0) b.insert(b.end(), 4, 0);
  b.push_back(std::uint8_t(chapters.size()));
  for (const auto& [start, name] : chapters) {
    for (int shift = 56; shift >= 0; shift -= 8) b.push_back(std::uint8_t(start >> shift));
    b.push_back(std::uint8_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
  }
  return b;
}

// A video track whose chapter track shows three 1-second text samples, the third in UTF-16
// ("Über"); the texts live in a file of the folder. A stale list and a title in the user data.
struct ChapteredMovie {
  tvx::Movie* movie = nullptr;
  tvx::Track* video = nullptr;
  tvx::Track* text = nullptr;
  explicit ChapteredMovie(const write_test::TempFolder& folder) {
    const std::string utf16("\xFE\xFF\x00\xDC\x00" "b\x00" "e\x00" "r", 10);
    Bytes data;
    std::vector<std::uint32_t> sizes;
    for (const std::string& text : {std::string("One"), std::string("Two"), utf16}) {
      Bytes sample = TextSample(text);
      data.insert(data.end(), sample.begin(), sample.end());
      sizes.push_back(std::uint32_t(sample.size()));
    }
    data.resize(std::max<std::size_t>(data.size(), 30 * 100));  // the video's samples, too
    const std::string file = folder.path() + "/texts";
    write_test::WriteFile(file, data);
    movie = testing_movies::NewTestMovie(600);
    testing_movies::TrackSpec videoSpec;
    videoSpec.durations.assign(30, 60);
    videoSpec.file = file;
    video = testing_movies::AddTestTrack(*movie, videoSpec);
    testing_movies::TrackSpec textSpec;
    textSpec.type = FOUR_CHAR_CODE("text");
    textSpec.format = FOUR_CHAR_CODE("text");
    textSpec.durations = {600, 600, 600};
    textSpec.sizes = sizes;
    textSpec.file = file;
    text = testing_movies::AddTestTrack(*movie, textSpec);
    video->references.push_back({kTrackReferenceChapterList, {text}});
    movie->userData.items = {{kName, {1, 2}}, {kChpl, ChapterList({{0, "Old"}, {90000000, "Stale"}})}};
  }
};

TEST(RefreshChapterList, FollowsTheChapterTrackAsItStands) {
  const std::string uber = "\xC3\x9C" "ber";
  struct Case {
    const char* name;
    void (*change)(ChapteredMovie&);
    Chapters expected;  // empty: the list is removed
  };
  const Case cases[] = {
      {"unchanged movie",
       [](ChapteredMovie&) {},
       {{0, "One"}, {10000000, "Two"}, {20000000, uber}}},
      {"a chapter cut out",
       [](ChapteredMovie& m) { ASSERT_EQ(DeleteMovieSegment(m.movie, 600, 600), noErr); },
       {{0, "One"}, {10000000, uber}}},
      {"played twice as fast",
       [](ChapteredMovie& m) { ASSERT_EQ(ScaleMovieSegment(m.movie, 0, 1800, 900), noErr); },
       {{0, "One"}, {5000000, "Two"}, {10000000, uber}}},
      {"another movie time scale",
       [](ChapteredMovie& m) { SetMovieTimeScale(m.movie, 90000); },
       {{0, "One"}, {10000000, "Two"}, {20000000, uber}}},
      {"chapter track starting late",
       [](ChapteredMovie& m) {
         m.text->edits = {testing_movies::E(300, -1), testing_movies::E(1200, 600)};
       },
       {{5000000, "Two"}, {15000000, uber}}},
      // Then the list is all the movie has of its chapters: kept as it is.
      {"no chapter track", [](ChapteredMovie& m) { m.video->references.clear(); },
       {{0, "Old"}, {90000000, "Stale"}}},
      {"chapter track shows nothing", [](ChapteredMovie& m) { m.text->edits.clear(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_test::TempFolder folder;
    ChapteredMovie m(folder);
    c.change(m);
    tvx::UserData userData = m.movie->userData;
    ASSERT_EQ(tvx::RefreshChapterList(tvx::RealFileSystem(), *m.movie, &userData), noErr);
    if (c.expected.empty()) {
      ASSERT_EQ(userData.items.size(), 1u);
      EXPECT_EQ(userData.items[0].type, kName);
    } else {
      ASSERT_EQ(userData.items.size(), 2u);
      EXPECT_EQ(userData.items[0].type, kName);
      EXPECT_EQ(userData.items[1].type, kChpl);
      EXPECT_EQ(userData.items[1].data, ChapterList(c.expected));
    }
  }
}

TEST(RefreshChapterList, KeepsTheItemsFormAndTouchesNoOtherUserData) {
  write_test::TempFolder folder;
  ChapteredMovie m(folder);
  // Version 0 has no reserved word; a second, older list goes.
  tvx::UserData userData;
  userData.items = {{kChpl, ChapterList({{1, "x"}}, 0)}, {kName, {1}}, {kChpl, ChapterList({})}};
  ASSERT_EQ(tvx::RefreshChapterList(tvx::RealFileSystem(), *m.movie, &userData), noErr);
  ASSERT_EQ(userData.items.size(), 2u);
  EXPECT_EQ(userData.items[0].data,
            ChapterList({{0, "One"}, {10000000, "Two"}, {20000000, "\xC3\x9C" "ber"}}, 0));
  EXPECT_EQ(userData.items[1].type, kName);

  // Without a list nothing is added.
  tvx::UserData none;
  none.items = {{kName, {1}}};
  ASSERT_EQ(tvx::RefreshChapterList(tvx::RealFileSystem(), *m.movie, &none), noErr);
  ASSERT_EQ(none.items.size(), 1u);
  EXPECT_EQ(none.items[0].type, kName);
}

// A list kept beside a chapter track follows it: when a disposed track leaves the movie without
// a chapter track, the list goes too, or it would bring back chapters the movie may have lost.
// A movie that never had a chapter track keeps its list whatever is disposed of.
TEST(RefreshChapterList, ListGoesWithTheLastChapterTrack) {
  struct Case {
    const char* name;
    bool chapterTrack;   // the video names the text track as its chapters
    bool disposeText;    // else the video is disposed of
    bool kept;
  };
  const Case cases[] = {
      {"the chapter track disposed of", true, true, false},
      {"the track that named it disposed of", true, false, false},
      {"no chapter track to begin with", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_test::TempFolder folder;
    ChapteredMovie m(folder);
    if (!c.chapterTrack) m.video->references.clear();
    DisposeMovieTrack(c.disposeText ? m.text : m.video);
    ASSERT_EQ(GetMoviesError(), noErr);
    const bool hasList = std::any_of(m.movie->userData.items.begin(), m.movie->userData.items.end(),
                                     [](const tvx::UserDataItem& i) { return i.type == kChpl; });
    EXPECT_EQ(hasList, c.kept);
    EXPECT_EQ(m.movie->userData.items.front().type, kName);
  }
}

// The written movie carries the refreshed list; the movie in memory keeps its own user data.
TEST(RefreshChapterList, ReferenceMovieWritesTheCurrentList) {
  write_test::TempFolder folder;
  ChapteredMovie m(folder);
  ASSERT_EQ(DeleteMovieSegment(m.movie, 0, 600), noErr);
  const tvx::UserData before = m.movie->userData;
  const std::string out = folder.path() + "/ref.mov";
  ASSERT_EQ(write_test::WriteReferenceMovie(m.movie, out), noErr);
  EXPECT_EQ(m.movie->userData.items[1].data, before.items[1].data);
  // Read without following: the texts file is no media a reference may lead to.
  readtest::Loaded reread = readtest::LoadPath(out, false);
  ASSERT_EQ(reread.status, noErr);
  ASSERT_EQ(reread.movie->userData.items.size(), 2u);
  EXPECT_EQ(reread.movie->userData.items[1].data,
            ChapterList({{0, "Two"}, {10000000, "\xC3\x9C" "ber"}}));
}

}  // namespace
