// Tags of .m4a files (written by FFmpeg and by AtomicParsley) become annotations that exiftool
// and FFmpeg read from our reference, self-contained and saved-in-place movies.
#include <string>
#include <vector>

#include "interop/interop_test.h"
#include "platform/MacMemory.h"

namespace interop {
namespace {

/// exiftool's values of the tags, one per tag, "-" for a missing one. QuickTime text under a Mac
/// language code is decoded with `charset` (exiftool's default is Mac Roman).
std::vector<std::string> Exif(const fs::path& file, const std::vector<std::string>& tags,
                              const std::string& charset = "MacRoman") {
  std::vector<std::string> argv = {"exiftool", "-s3", "-f", "-charset", "QuickTime=" + charset};
  for (const std::string& t : tags) argv.push_back("-" + t);
  argv.push_back(file.string());
  CommandResult r = Run(argv);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> values;
  std::size_t at = 0;
  while (at < r.out.size()) {
    std::size_t end = r.out.find('\n', at);
    if (end == std::string::npos) end = r.out.size();
    values.push_back(r.out.substr(at, end - at));
    at = end + 1;
  }
  return values;
}

/// The records of a movie user data text item as our toolbox reads them back: language, bytes.
std::vector<std::pair<int, std::string>> TextRecords(const fs::path& file, OSType type) {
  std::vector<std::pair<int, std::string>> records;
  LoadedMovie loaded = LoadMovie(file);
  if (loaded.movie == nullptr) return records;
  Handle h = NewHandle(0);
  if (GetUserData(GetMovieUserData(loaded.movie), h, type, 1) == noErr) {
    const std::string bytes(*h, std::size_t(GetHandleSize(h)));
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
      const std::size_t length = std::size_t(std::uint8_t(bytes[at])) << 8 | std::uint8_t(bytes[at + 1]);
      records.emplace_back(std::uint8_t(bytes[at + 2]) << 8 | std::uint8_t(bytes[at + 3]),
                           bytes.substr(at + 4, length));
      at += 4 + length;
    }
  }
  DisposeHandle(h);
  return records;
}

/// FFmpeg's title and artist, then the same from the annotations alone (FFmpeg names a QuickTime
/// text's copy after its language: "-eng" for Mac code 0; iTunes tags carry no language).
std::vector<std::string> FfmpegTitleAndArtist(const fs::path& file) {
  std::vector<std::string> values;
  for (const char* key : {"title", "artist", "title-eng", "artist-eng"}) {
    std::vector<std::string> v = Probe(file, std::string("format_tags=") + key);
    values.push_back(v.empty() ? "-" : v.front());
  }
  return values;
}

const std::vector<std::string> kFfmpegWant = {"Test Tone", "Talvenix", "Test Tone", "Talvenix"};

class TagsTest : public FfmpegTest {
 protected:
  void SetUp() override {
    FfmpegTest::SetUp();
    if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool not installed: tag checks skipped";
  }
};

const std::vector<std::string> kAnnotations = {"UserData:Title", "UserData:Artist",
                                               "UserData:Album", "UserData:Track",
                                               "UserData:Genre"};

// FFmpeg's tags, through every output form that carries user data.
TEST_F(TagsTest, FfmpegTagsReadBackFromEveryOutputForm) {
  dir.CopyFixture("tags.m4a");
  const std::vector<std::string> want = {"Test Tone", "Talvenix", "Fixtures", "3/12", "Electronic"};
  struct Form {
    std::vector<std::string> options;
    const char* output;
    bool exiftoolReadsIt;  // exiftool does not inflate a compressed movie header
  };
  for (const Form& form : {Form{{}, "ref.mov", true}, Form{{"-self-contained"}, "flat.mov", false},
                           Form{{"-self-contained", "-no-compress-header"}, "plain.mov", true}}) {
    std::vector<std::string> argv = Concat({Tool("cliptweak"), "-q"}, form.options);
    EXPECT_CLEAN_RUN(interop::Run(Concat(argv, {"tags.m4a", "-o", form.output}), dir.path()));
    const fs::path out = dir / form.output;
    if (form.exiftoolReadsIt) {
      EXPECT_EQ(Exif(out, kAnnotations), want) << form.output;
    }
    EXPECT_EQ(FfmpegTitleAndArtist(out), kFfmpegWant) << form.output;
  }

  // Saved in place: the file's own movie gains the annotations.
  EXPECT_CLEAN_RUN(interop::Run({Tool("cliptweak"), "-q", "tags.m4a", "-save-in-place"}, dir.path()));
  EXPECT_EQ(Exif(dir / "tags.m4a", kAnnotations), want);
  EXPECT_EQ(FfmpegTitleAndArtist(dir / "tags.m4a"), kFfmpegWant);
}

TEST_F(TagsTest, NoConvertTagsAddsNone) {
  dir.CopyFixture("tags.m4a");
  EXPECT_CLEAN_RUN(interop::Run({Tool("cliptweak"), "-q", "tags.m4a", "-no-convert-tags", "-o", "ref.mov"},
                       dir.path()));
  EXPECT_EQ(Exif(dir / "ref.mov", kAnnotations), std::vector<std::string>(5, "-"));
  // The iTunes tags themselves travel unchanged.
  EXPECT_EQ(Exif(dir / "ref.mov", {"ItemList:Title"}), std::vector<std::string>{"Test Tone"});
  EXPECT_EQ(FfmpegTitleAndArtist(dir / "ref.mov"),
            (std::vector<std::string>{"Test Tone", "Talvenix", "-", "-"}));
}

// AtomicParsley's tags: a Cyrillic title and a Japanese artist get a Mac Roman copy under
// language 0 and a copy in their script's Mac encoding under Russian (32) and Japanese (11).
TEST_F(TagsTest, AtomicParsleyTagsInTheirScripts) {
  dir.CopyFixture("tags-intl.m4a");
  for (const char* form : {"", "-no-compress-header"}) {
    std::vector<std::string> argv = {Tool("cliptweak"), "-q"};
    if (*form) argv.insert(argv.end(), {"-self-contained", form});
    EXPECT_CLEAN_RUN(interop::Run(Concat(argv, {"tags-intl.m4a", "-o", "out.mov"}), dir.path()));
    const fs::path out = dir / "out.mov";
    EXPECT_EQ(Exif(out, {"UserData:Title", "UserData:Album", "UserData:Genre", "UserData:Track",
                         "UserData:Composer"}),
              (std::vector<std::string>{"???????? ????", "Café Olé", "Rock", "5/12", "Björk"}))
        << form;
    EXPECT_EQ(Exif(out, {"UserData:Title-ru"}, "MacCyrillic"),
              std::vector<std::string>{"Звёздная ночь"})
        << form;
    using Records = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(TextRecords(out, FOUR_CHAR_CODE("\xA9" "ART")),
              (Records{{0, "????"}, {11, "\x93\x8c\x8b\x9e\x8e\x96\x95\xcf"}}))
        << form;
    EXPECT_EQ(Probe(out, "format_tags=album"), std::vector<std::string>{"Café Olé"}) << form;
  }
}

}  // namespace
}  // namespace interop
