// A reference movie names each media file of a track in 16 bits. A join that would name more
// fails with -2012 and says what carries that many: made here from two generated movies of
// 40,000 distinct (unresolved) references each, not from 80,000 real files.
#include <gtest/gtest.h>

#include "platform/model/sample_table_builder.h"
#include "platform/write/atoms/movie_atom_writer.h"
#include "storage_helpers.h"
#include "synthetic_movie.h"
#include "unit/input/tool_run.h"
#include "unit/model/table_edits.h"

namespace {

// One video track of `count` one-byte samples, each in its own chunk under its own description
// naming its own 'url ' reference to a file elsewhere.
std::vector<std::uint8_t> ManyFilesMovie(std::uint32_t count, const std::string& tag) {
  auto movie = write_test::NewMovie();
  tvx::Track* track = write_test::AddVideoTrack(*movie, "/nowhere/x.mov");
  tvx::Media& media = track->media;
  media.dataRefs.clear();
  media.descriptions.clear();
  tvx::SampleTableBuilder samples;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string url = "file:///nowhere/" + tag + std::to_string(i) + ".mov";
    std::vector<std::uint8_t> raw(url.begin(), url.end());
    raw.push_back(0);
    media.dataRefs.push_back({tvx::DataRef::Kind::Url, FOUR_CHAR_CODE("url "), 0, "", raw, {}, {}, false});
    media.descriptions.push_back(write_test::Description("avc1", std::uint16_t(i + 1)));
    samples.AppendSample(0, 1, 1, 0, true, i + 1, true);
  }
  media.samples = table_edits::Finished(std::move(samples), count);
  track->edits = {{std::int64_t(count) * 20, 0, fixed1}};  // movie 600, media 30
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(tvx::BuildMovieAtom(*movie, {}, &bytes), noErr);
  return bytes;
}

TEST(TooManyFiles, AReferenceJoinSaysWhatCarriesThem) {
  tooltest::Scratch scratch;
  write_test::WriteFile((scratch / "one.mov").string(), ManyFilesMovie(40000, "a"));
  write_test::WriteFile((scratch / "two.mov").string(), ManyFilesMovie(40000, "b"));
  const auto result =
      scratch.Run("clipchain", {"-q", "-noresolve", "one.mov", "two.mov", "-o", "out.mov"});
  EXPECT_EQ(tooltest::MaskLines(result.err),
            "Error in AddMovieToStorage at line N of movie_writer.cpp: -2012\n"
            "A reference movie can name at most 65,535 media files in a track; this one would "
            "name 80000.\n"
            "Use -self-contained or -mp4, which copy the media into the output, or join fewer "
            "files at once.\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(tooltest::fs::exists(scratch / "out.mov"));
}

}  // namespace
