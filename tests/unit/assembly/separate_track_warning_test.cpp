// What the join's warning says keeps a clip out of the output's track of its kind.
#include "assembly/separate_track_warning.h"

#include <gtest/gtest.h>

namespace {

// Builds the reference video track that every case starts from and compares against: a 640x360
// avc1 track at time scale 600, with its display width and height in 16.16 fixed point (640 << 16)
// and an identity matrix, where 1 << 16 is 1.0 on the diagonal and 1 << 30 is 1.0 in the third
// column's 2.30 format.
tvx::TrackJoinFacts Video() {
  tvx::TrackJoinFacts f;
  f.mediaType = VideoMediaType;
  f.timeScale = 600;
  f.language = 0x55C4;  // und
  f.width = 640 << 16;
  f.height = 360 << 16;
  f.matrix.matrix[0][0] = f.matrix.matrix[1][1] = 1 << 16;
  f.matrix.matrix[2][2] = 1 << 30;
  f.format = FOUR_CHAR_CODE("avc1");
  f.codedWidth = 640;
  f.codedHeight = 360;
  return f;
}

// Each case changes a fresh copy of the reference and checks the sentence DescribeDifference
// gives, with the clip's values before "vs" and the output track's after it; an empty string means
// nothing is reported.
TEST(DescribeDifference, SaysWhatTheJoinCompares) {
  struct Case {
    const char* name;
    void (*change)(tvx::TrackJoinFacts&);
    std::string said;
  };
  const Case cases[] = {
      {"alike", [](tvx::TrackJoinFacts&) {}, ""},
      {"frame size",
       [](tvx::TrackJoinFacts& f) {
         f.codedWidth = 320;
         f.codedHeight = 240;
       },
       "320x240 avc1 vs 640x360 avc1"},
      {"format", [](tvx::TrackJoinFacts& f) { f.format = FOUR_CHAR_CODE("hvc1"); }, "640x360 hvc1 vs 640x360 avc1"},
      {"time scale", [](tvx::TrackJoinFacts& f) { f.timeScale = 30000; }, "time scale 30000 vs 600"},
      {"display size", [](tvx::TrackJoinFacts& f) { f.width = 480 << 16; }, "display size 480x360 vs 640x360"},
      {"language", [](tvx::TrackJoinFacts& f) { f.language = 0x1A41; }, "language fra vs und"},
      {"matrix", [](tvx::TrackJoinFacts& f) { f.matrix.matrix[2][0] = 10 << 16; },
       "another matrix (scaled, turned or moved)"},
      {"alternate group", [](tvx::TrackJoinFacts& f) { f.alternateGroup = 1; }, "alternate group 1 vs 0"},
      {"frame size and language",
       [](tvx::TrackJoinFacts& f) {
         // With two differences the parts are joined by ", " in this order, and only the width
         // changes, so the frame size reads 320x360.
         f.codedWidth = 320;
         f.language = 0x1A41;
       },
       "320x360 avc1 vs 640x360 avc1, language fra vs und"},
      {"another media type", [](tvx::TrackJoinFacts& f) { f.mediaType = SoundMediaType; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tvx::TrackJoinFacts clip = Video();
    c.change(clip);
    // The clip goes first and the unchanged reference second; a clip of another media type gets no
    // sentence at all.
    EXPECT_EQ(DescribeDifference(clip, Video()), c.said);
  }
  // Sound tracks are described by sample rate, channel count and format in place of frame size.
  tvx::TrackJoinFacts sound;
  sound.mediaType = SoundMediaType;
  sound.format = FOUR_CHAR_CODE("mp4a");
  sound.sampleRate = 48000;
  sound.channels = 2;
  tvx::TrackJoinFacts other = sound;
  other.sampleRate = 44100;
  EXPECT_EQ(DescribeDifference(sound, other), "48000 Hz 2 ch mp4a vs 44100 Hz 2 ch mp4a");
}

}  // namespace
