// GetMediaSample: bytes read from the sample's data file, bounded by the sample's size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <string>

#include "unit/edit/movie_builder.h"
#include "unit/model/table_edits.h"

namespace {

using testing_movies::AddTestTrack;
using testing_movies::NewTestMovie;
using testing_movies::TrackSpec;

// Fixture giving each test a fresh temporary data file and a text track whose samples are read
// from that file; tests damage one or the other, then query it.
class MediaSampleTest : public ::testing::Test {

 public:
  void SetUp() override {
    // mkstemp rewrites the XXXXXX in place, so the template must be a writable array; the
    // descriptor is closed because WriteFile later reopens the file by path.
    char name[] = "/tmp/talvenix-sample-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
    // Three samples of 4, 5 and 6 bytes, back to back, then trailing bytes of another atom.
    WriteFile("AAAABBBBBCCCCCCzzzz");
    TrackSpec spec;
    spec.type = TextMediaType;
    // Durations 100, 200 and 300 start the samples at media times 0, 100 and 300, and the media
    // ends at 600.
    spec.durations = {100, 200, 300};
    // Sizes 4, 5 and 6 put the samples at file offsets 0, 4 and 9, so together they cover the
    // first 15 bytes.
    spec.sizes = {4, 5, 6};
    // In the cases below, sample 1 is the one missing from this list, and it alone reports flags
    // 1.
    spec.syncSamples = {0, 2};
    spec.file = path_;
    track_ = AddTestTrack(*NewTestMovie(), spec);
  }
  void TearDown() override { std::remove(path_.c_str()); }

  void WriteFile(const std::string& bytes) const {
    // Truncates and rewrites the whole file; the stream is a temporary, so it closes and flushes
    // before the next statement.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
  }

  std::string path_;
  tvx::Track* track_ = nullptr;
};

TEST_F(MediaSampleTest, ReadsTheSampleAtAMediaTime) {
  struct Case {
    TimeValue time;
    std::string bytes;
    TimeValue start, duration;
    long descIndex;
    SInt16 flags;
  };
  // Times 0 and 99 both land in sample 0, which covers 0..99; 100 starts sample 1; 599 is the last
  // unit of sample 2 (300 + 300 − 1).
  const Case cases[] = {
      {0, "AAAA", 0, 100, 1, 0},
      {99, "AAAA", 0, 100, 1, 0},
      {100, "BBBBB", 100, 200, 1, 1},
      {599, "CCCCCC", 300, 300, 1, 0},
  };
  // A single 4-byte handle is reused for every read; the 5- and 6-byte results show it is resized
  // to each sample.
  Handle h = NewHandle(4);
  Handle desc = NewHandle(0);
  for (const Case& c : cases) {
    // The outputs start at values the call must overwrite, so any field left unset fails its
    // check.
    long size = -1, descIndex = 0, count = 0;
    TimeValue start = -1, duration = -1;
    SInt16 flags = -1;
    ASSERT_EQ(GetMediaSample(GetTrackMedia(track_), h, 0, &size, c.time, &start, &duration, desc,
                             &descIndex, 0, &count, &flags),
              noErr)
        << c.time;
    EXPECT_EQ(std::string(*h, std::size_t(GetHandleSize(h))), c.bytes) << c.time;
    EXPECT_EQ(size, long(c.bytes.size()));
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(duration, c.duration);
    EXPECT_EQ(descIndex, c.descIndex);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(flags, c.flags) << c.time;
    EXPECT_EQ(GetHandleSize(desc), 24);
  }
  DisposeHandle(h);
  DisposeHandle(desc);
}

TEST_F(MediaSampleTest, UnreadableSamplesGiveAStatusAndNoBytes) {
  struct Case {
    const char* name;
    std::function<void(MediaSampleTest&)> damage;
    TimeValue time;
    OSErr status;
  };
  const Case cases[] = {
      {"file cut inside the sample", [](MediaSampleTest& t) { t.WriteFile("AAAABBBBBCC"); }, 300, eofErr},
      {"file missing", [](MediaSampleTest& t) { std::remove(t.path_.c_str()); }, 0, fnfErr},
      {"unresolved reference",
       [](MediaSampleTest& t) { t.track_->media.dataRefs[0].resolvedPath.clear(); }, 0,
       couldNotResolveDataRef},
      {"size far beyond the file",
       [](MediaSampleTest& t) {
         table_edits::EditTable(t.track_->media.samples, 1,
                                [](tvx::SampleTableBuilder& b) { b.MutableSizes()[1] = 0xFFFFFFF0u; });
       },
       100, eofErr},
      {"before the media", [](MediaSampleTest&) {}, -1, invalidTime},
      {"after the media", [](MediaSampleTest&) {}, 600, invalidTime},
  };
  // Each case starts from a new file and track, so a removed file or a cleared path cannot carry
  // over; TearDown runs first to delete the previous file.
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    c.damage(*this);
    // The handle starts out holding five bytes, so the check can show that a failed read empties
    // it instead of leaving the old contents.
    Handle h = NewHandle(0);
    std::string stale = "stale";
    SetHandleSize(h, long(stale.size()));
    std::memcpy(*h, stale.data(), stale.size());
    long size = -1;
    EXPECT_EQ(GetMediaSample(GetTrackMedia(track_), h, 0, &size, c.time, nullptr, nullptr, nullptr,
                             nullptr, 0, nullptr, nullptr),
              c.status)
        << c.name;
    EXPECT_EQ(GetMoviesError(), c.status) << c.name;
    EXPECT_EQ(size, 0) << c.name;
    // Only read failures must empty the handle; for times outside the media its size is left
    // unchecked.
    if (c.status != invalidTime) {
      EXPECT_EQ(GetHandleSize(h), 0) << c.name;
    }
    DisposeHandle(h);
  }
}

TEST(MediaSample, NullMediaIsRefused) {
  // The size starts at 3, so the expected 0 proves a null media still clears it.
  long size = 3;
  EXPECT_EQ(GetMediaSample(nullptr, nullptr, 0, &size, 0, nullptr, nullptr, nullptr, nullptr, 0,
                           nullptr, nullptr),
            invalidMedia);
  EXPECT_EQ(size, 0);
}

}  // namespace
