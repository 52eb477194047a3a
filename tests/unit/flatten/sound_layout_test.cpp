#include "platform/write/flatten/sound_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "platform/model/sample_table_builder.h"
#include "platform/write/flatten/silent_packets.h"
#include "unit/flatten/test_movies.h"
#include "unit/model/table_edits.h"

namespace tvx {
namespace {

constexpr TimeScale kRate = 48000;
constexpr std::uint32_t kPacket = 1024;

/// An AAC LC sound description of 48 kHz and the given channel configuration.
SampleDescription AacDescription(std::uint8_t channelConfiguration) {
  const std::uint8_t config[2] = {0x11, std::uint8_t(0x80 | channelConfiguration << 3)};
  std::vector<std::uint8_t> esds = {0, 0, 0, 0,                          // version, flags
                                    0x03, 25, 0, 1, 0,                   // ES_Descriptor
                                    0x04, 17, 0x40, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0x05, 2, config[0], config[1],       // AudioSpecificConfig
                                    0x06, 1, 2};
  std::vector<std::uint8_t> b = {0, 0, 0, 0, 'm', 'p', '4', 'a', 0, 0, 0, 0, 0, 0, 0, 1,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 16, 0, 0, 0, 0,
                                 0xBB, 0x80, 0, 0};
  const std::uint32_t boxSize = std::uint32_t(esds.size() + 8);
  for (int i = 3; i >= 0; --i) b.push_back(std::uint8_t(boxSize >> (8 * i)));
  b.insert(b.end(), {'e', 's', 'd', 's'});
  b.insert(b.end(), esds.begin(), esds.end());
  b[3] = std::uint8_t(b.size());
  SampleDescription d;
  d.bytes = b;
  return d;
}

/// A sound track as a join of `clips` clips leaves it: each clip `packets` packets of 1024 in
/// one media, shown from its second packet (the encoder's priming) to `padding` samples before
/// its end, its duration rounded up to whole units of the movie's time scale; `gapUnits` of
/// movie time after each clip but the last where the clip's picture lasts longer.
struct Joined {
  Movie movie;
  Track* track = nullptr;
  std::vector<std::int64_t> placeOfClip;  // where each clip's edit starts, in movie time
};

void MakeJoined(Joined* j, const std::string& file, TimeScale movieScale, int clips,
                std::uint32_t packets, std::uint32_t padding, std::int64_t gapUnits = 0) {
  j->movie = flattest::EmptyMovie(movieScale);
  flattest::TrackSpec spec;
  spec.handler = FOUR_CHAR_CODE("soun");
  spec.timeScale = kRate;
  spec.samples = std::uint32_t(clips) * packets;
  spec.duration = kPacket;
  spec.size = 8;
  spec.samplesPerChunk = 16;
  j->track = flattest::AddTrack(j->movie, spec, file, 0);
  j->track->media.descriptions[0] = AacDescription(2);
  std::vector<Edit> edits;
  std::int64_t t = 0;
  const std::int64_t shown = std::int64_t(packets - 1) * kPacket - padding;
  for (int c = 0; c < clips; ++c) {
    j->placeOfClip.push_back(t);
    const Rescaled d = Rescale(shown, ScaleRatio(kRate, movieScale), Rounding::kCeiling);
    edits.push_back({d.value, std::int64_t(c) * packets * kPacket + kPacket, fixed1});
    t += d.value;
    if (gapUnits > 0 && c + 1 < clips) {
      edits.push_back({gapUnits, -1, fixed1});
      t += gapUnits;
    }
  }
  j->track->edits = edits;
}

/// Where the first sample each clip shows plays in the laid-out track, in media units from the
/// edit's start, found by the source offset of the packet that holds it.
std::vector<std::int64_t> WhereClipsPlay(const Track& source, const Track& laid) {
  const SampleTable& from = source.media.samples;
  const SampleTable& to = laid.media.samples;
  std::map<std::uint64_t, std::uint32_t> byOffset;
  for (std::uint32_t s = 0; s < to.SampleCount(); ++s)
    if (to.DescriptionIndex(s) == 1) byOffset.emplace(to.SampleOffset(s), s);
  std::vector<std::int64_t> where;
  for (const Edit& e : source.edits) {
    if (e.mediaTime < 0) continue;
    const std::uint32_t s = from.SampleAtTime(e.mediaTime);
    auto found = byOffset.find(from.SampleOffset(s));
    if (found == byOffset.end()) {
      where.push_back(std::numeric_limits<std::int64_t>::min());
      continue;
    }
    where.push_back(to.SampleTime(found->second) + (e.mediaTime - from.SampleTime(s)) -
                    laid.edits.back().mediaTime);
  }
  return where;
}

TEST(SoundSeams, EveryClipStartsWithinHalfAPacketOfItsPlace) {
  flattest::ScratchDir dir;
  struct Case {
    const char* what;
    TimeScale movieScale;
    int clips;
    std::uint32_t packets;
    std::uint32_t padding;
    std::int64_t gap;  // movie units
  };
  const Case cases[] = {
      {"two clips, movie time in milliseconds", 1000, 2, 60, 300, 0},
      {"three clips, coarse movie time", 30, 3, 60, 700, 0},
      {"100 clips, each rounded up a unit of 600", 600, 100, 12, 1000, 0},
      {"a gap of half a second after each clip", 1000, 3, 40, 300, 500},
      {"a gap shorter than half a packet", 1000, 3, 40, 300, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Joined j;
    MakeJoined(&j, dir / "media", c.movieScale, c.clips, c.packets, c.padding, c.gap);
    ScratchFiles scratch(RealFileSystem());
    std::unique_ptr<Track> laid;
    ASSERT_EQ(LaySoundOverSeams(*j.track, j.track->edits, c.movieScale, {}, &scratch, &laid), noErr);
    ASSERT_TRUE(laid);
    ASSERT_EQ(laid->edits.size(), 1u);
    EXPECT_EQ(laid->edits[0].duration, j.track->edits.Duration());
    EXPECT_EQ(laid->edits[0].mediaTime, kPacket) << "the first clip's priming is kept";
    const std::vector<std::int64_t> where = WhereClipsPlay(*j.track, *laid);
    ASSERT_EQ(where.size(), std::size_t(c.clips));
    std::int64_t worst = 0;
    for (int k = 0; k < c.clips; ++k) {
      const std::int64_t place =
          Rescale(j.placeOfClip[std::size_t(k)], ScaleRatio(c.movieScale, kRate), Rounding::kNearest).value;
      worst = std::max(worst, std::abs(where[std::size_t(k)] - place));
    }
    EXPECT_LE(worst, std::int64_t(kPacket / 2));
    // Every source packet is played at most once; silent packets fill what the gaps need.
    std::map<std::uint64_t, int> uses;
    std::int64_t silent = 0;
    const SampleTable& t = laid->media.samples;
    for (std::uint32_t s = 0; s < t.SampleCount(); ++s) {
      if (t.DescriptionIndex(s) == 1)
        EXPECT_EQ(++uses[t.SampleOffset(s)], 1) << "sample " << s;
      else
        silent += t.SampleDuration(s);
    }
    const std::int64_t gaps = Rescale(c.gap * (c.clips - 1), ScaleRatio(c.movieScale, kRate), Rounding::kNearest).value;
    // A clip's padding and the next one's priming play in the gap too.
    EXPECT_LE(silent, gaps);
    EXPECT_GE(silent, gaps - 2 * std::int64_t(kPacket) * (c.clips - 1));
  }
}

// The picture of a clip may start where the sound's edit does not (frames run on where edit
// durations were rounded): the sound follows the picture.
TEST(SoundSeams, SoundFollowsThePicture) {
  flattest::ScratchDir dir;
  Joined j;
  MakeJoined(&j, dir / "media", 1000, 4, 30, 200);
  std::vector<PictureStart> picture;
  const std::int64_t late[] = {0, 700, 1400, 2100};  // units of 90000 later than the edits
  for (int k = 0; k < 4; ++k)
    picture.push_back({j.placeOfClip[std::size_t(k)], 0, Rescale(j.placeOfClip[std::size_t(k)], ScaleRatio(1000, 90000), Rounding::kNearest).value + late[k], 90000});
  std::unique_ptr<Track> laid;
  ASSERT_EQ(LaySoundOverSeams(*j.track, j.track->edits, 1000, picture, nullptr, &laid), noErr);
  ASSERT_TRUE(laid);
  const std::vector<std::int64_t> where = WhereClipsPlay(*j.track, *laid);
  for (int k = 0; k < 4; ++k) {
    const std::int64_t place = Rescale(picture[std::size_t(k)].intoEdit, ScaleRatio(90000, kRate), Rounding::kNearest).value;
    EXPECT_LE(std::abs(where[std::size_t(k)] - place), std::int64_t(kPacket / 2)) << "clip " << k;
  }
}

// Without silent packets for the codec (or scratch for them), the packet before a gap lasts
// through it; a clip's last packet, trimmed short in its table, lasts what it decodes to.
TEST(SoundSeams, GapsHeldByThePacketBeforeThem) {
  flattest::ScratchDir dir;
  Joined j;
  MakeJoined(&j, dir / "media", 1000, 2, 20, 300, 250);
  table_edits::EditTable(j.track->media.samples, 1, [](SampleTableBuilder& b) {
    b.MutableDurations() = {{19, kPacket}, {1, 640}, {20, kPacket}};
  });
  std::unique_ptr<Track> laid;
  ASSERT_EQ(LaySoundOverSeams(*j.track, j.track->edits, 1000, {}, nullptr, &laid), noErr);
  ASSERT_TRUE(laid);
  const SampleTable& t = laid->media.samples;
  std::uint32_t longer = 0, shorter = 0;
  for (std::uint32_t s = 0; s + 1 < t.SampleCount(); ++s) {
    longer += t.SampleDuration(s) > kPacket;
    shorter += t.SampleDuration(s) < kPacket;
  }
  EXPECT_EQ(longer, 1u) << "one packet held through the gap";
  EXPECT_EQ(shorter, 0u);
  const std::vector<std::int64_t> where = WhereClipsPlay(*j.track, *laid);
  EXPECT_LE(std::abs(where[1] - Rescale(j.placeOfClip[1], ScaleRatio(1000, kRate), Rounding::kNearest).value), 1);
}

TEST(SoundSeams, TracksLeftAsTheyAre) {
  flattest::ScratchDir dir;
  Joined j;
  MakeJoined(&j, dir / "media", 1000, 2, 20, 300);
  struct Case {
    const char* what;
    std::vector<Edit> edits;
  };
  const std::vector<Edit> joined = j.track->edits;
  const Case cases[] = {
      {"one edit", {joined[0]}},
      {"one edit after an empty one", {{500, -1, fixed1}, joined[0]}},
      {"one edit and an empty one after it", {joined[0], {500, -1, fixed1}}},
      {"an edit at another rate", {joined[0], {joined[1].duration, joined[1].mediaTime, 2 * fixed1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Track> laid;
    ASSERT_EQ(LaySoundOverSeams(*j.track, c.edits, 1000, {}, nullptr, &laid), noErr);
    EXPECT_FALSE(laid);
  }
  // Sound of a sample per packet has nothing to choose between.
  table_edits::EditTable(j.track->media.samples, 1, [](SampleTableBuilder& b) {
    b.MutableDurations() = {{40, 1}};
  });
  std::unique_ptr<Track> laid;
  const std::vector<Edit> pcm = {{10, 0, fixed1}, {10, 20, fixed1}};
  ASSERT_EQ(LaySoundOverSeams(*j.track, pcm, 1000, {}, nullptr, &laid), noErr);
  EXPECT_FALSE(laid);
}

// Silent AAC blocks: every channel of the configuration, no spectral data, whole bytes.
TEST(SilentPackets, AacBlocksForEveryChannelConfiguration) {
  const std::vector<std::uint8_t> expected[] = {
      {},
      {0x00, 0xC8, 0x00, 0x07},  // one channel
      {0x20, 0x64, 0x00, 0x01, 0x90, 0x00, 0x0E},  // a channel pair
  };
  for (std::uint8_t config = 1; config < 3; ++config)
    EXPECT_EQ(SilentPacket(AacDescription(config), kRate, kPacket), expected[config]);
  for (std::uint8_t config = 3; config < 8; ++config)
    EXPECT_FALSE(SilentPacket(AacDescription(config), kRate, kPacket).empty()) << int(config);
  EXPECT_TRUE(SilentPacket(AacDescription(0), kRate, kPacket).empty()) << "channels in the stream";
  EXPECT_TRUE(SilentPacket(AacDescription(2), 44100, kPacket).empty()) << "another rate";
  EXPECT_TRUE(SilentPacket(AacDescription(2), kRate, 960).empty()) << "another packet length";
}

}  // namespace
}  // namespace tvx
