// One reading of a sound description's layout for the MPEG-4 export, its track check and the
// silent packets that close gaps: each version's fields, where its boxes start, its 'esds'.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/MPEG4Formats.h"
#include "platform/io/sound_description.h"
#include "platform/write/mpeg4/mpeg4_descriptions.h"
#include "platform/write/flatten/silent_packets.h"
#include "unit/flatten/sound_entries.h"

namespace tvx {
namespace {

using Bytes = std::vector<std::uint8_t>;

using flattentest::Box;
using flattentest::Join;

/// An 'esds' of AAC LC at 48 kHz with the given channel configuration.
Bytes AacEsds(std::uint8_t channelConfiguration) {
  return Box("esds", {0, 0, 0, 0,                                   // version, flags
                      0x03, 25, 0, 1, 0,                            // ES_Descriptor
                      0x04, 17, 0x40, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      0x05, 2, 0x11, std::uint8_t(0x80 | channelConfiguration << 3),
                      0x06, 1, 2});
}

}  // namespace

TEST(SoundDescription, EachVersionReadOnceForEveryUse) {
  const Bytes esds = AacEsds(2);
  const Bytes wave = Box("wave", Join({Box("frma", {'m', 'p', '4', 'a'}), esds, Bytes(8, 0)}));
  struct Case {
    const char* what;
    SampleDescription description;
    bool readable;
    std::uint32_t channels;
    std::uint64_t rate;      // x 65536
    std::size_t boxes;       // where the extension boxes start
    std::size_t esdsAt;      // 0: none
  } cases[] = {
      {"version 0", flattentest::SoundEntry(0, 2, 48000, esds), true, 2, 48000ull << 16, 36, 36},
      {"version 1, esds in a wave", flattentest::SoundEntry(1, 2, 48000, wave), true, 2, 48000ull << 16, 52, 52 + 8 + 12},
      {"version 2, esds in a wave", flattentest::SoundEntry(2, 6, 48000, wave), true, 6, 48000ull << 16, 72, 72 + 8 + 12},
      {"version 2 at a rate past 16.16", flattentest::SoundEntry(2, 2, 192000, esds), true, 2, 192000ull << 16, 72, 72},
      {"version 2 whose rate is not a number", flattentest::SoundEntry(2, 2, std::nan(""), esds), true, 2, 0, 72, 72},
      {"an esds before a wave's", flattentest::SoundEntry(0, 2, 48000, Join({esds, wave})), true, 2, 48000ull << 16, 36, 36},
      {"a box that does not fit ends the list", flattentest::SoundEntry(0, 2, 48000, Join({Box("chan", {}), Bytes{0, 0, 0, 4}, esds})),
       true, 2, 48000ull << 16, 36, 0},
      {"version 0 cut inside its fields", flattentest::SoundEntry(0, 2, 48000, esds, 30), false, 0, 0, 0, 0},
      {"version 1 cut inside its fields", flattentest::SoundEntry(1, 2, 48000, {}, 48), false, 0, 0, 0, 0},
      {"version 2 cut inside its fields", flattentest::SoundEntry(2, 2, 48000, {}, 60), false, 0, 0, 0, 0},
      // Another version's fields, and so where its boxes start, are unknown: nothing is read
      // from a guess (no silent packet, no export), though a version 0 reading would find an
      // 'esds' at 36 here.
      {"version 3", flattentest::SoundEntry(3, 2, 48000, esds), false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes& b = c.description.bytes;
    SoundDescriptionLayout layout;
    ASSERT_EQ(ReadSoundDescriptionLayout(b.data(), b.size(), &layout), c.readable);
    const MPEG4TrackShape shape = MPEG4ShapeOf(FOUR_CHAR_CODE("soun"), b.data(), b.size());
    EXPECT_EQ(shape, (MPEG4TrackShape{FOUR_CHAR_CODE("mp4a"), c.rate, c.channels}));
    SampleDescription iso;
    const OSErr exported = ToIsoAudioEntry(c.description, &iso);
    const bool silence = !SilentPacket(c.description, 48000, 1024).empty();
    if (!c.readable) {
      EXPECT_EQ(exported, invalidMedia);
      EXPECT_FALSE(silence);
      continue;
    }
    EXPECT_EQ(layout.format, FOUR_CHAR_CODE("mp4a"));
    EXPECT_EQ(layout.channels, c.channels);
    EXPECT_EQ(layout.rate, c.rate);
    EXPECT_EQ(layout.boxes, c.boxes);
    const std::optional<DescriptionBox> found = FindSoundEsds(b.data(), b.size(), layout);
    EXPECT_EQ(found ? found->at : 0, c.esdsAt);
    EXPECT_EQ(exported, c.esdsAt != 0 ? noErr : invalidMedia);
    EXPECT_EQ(silence, c.esdsAt != 0);
    if (exported != noErr) continue;
    // The export keeps the channels, the rate where 16.16 holds it, and the 'esds' as it is.
    ASSERT_EQ(iso.bytes.size(), 36 + esds.size());
    EXPECT_EQ(LoadBigEndian16(iso.bytes.data() + 24), c.channels);
    EXPECT_EQ(LoadBigEndian32(iso.bytes.data() + 32), c.rate <= 0xFFFFFFFF ? c.rate : 0);
    EXPECT_EQ(Bytes(iso.bytes.begin() + 36, iso.bytes.end()), esds);
  }
}

}  // namespace tvx
