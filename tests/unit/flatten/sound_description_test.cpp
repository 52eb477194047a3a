// One reading of a sound description's layout for the MPEG-4 export, its track check and the
// silent packets that close gaps: each version's fields, where its boxes start, its 'esds'.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/MPEG4Formats.h"
#include "platform/io/byte_writer.h"
#include "platform/io/sound_description.h"
#include "platform/write/mpeg4_descriptions.h"
#include "platform/write/silent_packets.h"

namespace tvx {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Box(const char (&type)[5], const Bytes& body) {
  Bytes b;
  ByteWriter w(&b);
  const std::size_t at = w.BeginBox(FOUR_CHAR_CODE(type));
  w.Bytes(body);
  w.EndBox(at);
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

/// An 'esds' of AAC LC at 48 kHz with the given channel configuration.
Bytes AacEsds(std::uint8_t channelConfiguration) {
  return Box("esds", {0, 0, 0, 0,                                   // version, flags
                      0x03, 25, 0, 1, 0,                            // ES_Descriptor
                      0x04, 17, 0x40, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      0x05, 2, 0x11, std::uint8_t(0x80 | channelConfiguration << 3),
                      0x06, 1, 2});
}

/// A sound description of that version: channels and rate where the version keeps them (a
/// version 2 rate as a double), then the extension boxes; `size` cuts it short.
SampleDescription Sound(std::uint16_t version, std::uint32_t channels, double hz, const Bytes& extensions,
                        std::size_t size = std::numeric_limits<std::size_t>::max()) {
  SampleDescription d;
  ByteWriter w(&d.bytes);
  w.U32(0);
  w.FourCC(FOUR_CHAR_CODE("mp4a"));
  w.Zeros(6);
  w.U16(1);
  w.U16(version);
  w.Zeros(6);
  if (version == 2) {
    w.U16(3);
    w.U16(16);
    w.U16(0xFFFE);
    w.U16(0);
    w.U32(65536);
    w.U32(72);
    std::uint64_t bits;
    std::memcpy(&bits, &hz, 8);
    w.U64(bits);
    w.U32(channels);
    w.U32(0x7F000000);
    w.Zeros(16);
  } else {
    w.U16(std::uint16_t(channels));
    w.U16(16);
    w.U16(version == 0 ? 0 : 0xFFFE);
    w.U16(0);
    w.U32(std::uint32_t(hz * 65536));
    if (version == 1) w.Zeros(16);  // packet sizes
  }
  w.Bytes(extensions);
  if (size < d.bytes.size()) d.bytes.resize(size);
  StoreBigEndian32(d.bytes.data(), std::uint32_t(d.bytes.size()));
  return d;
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
      {"version 0", Sound(0, 2, 48000, esds), true, 2, 48000ull << 16, 36, 36},
      {"version 1, esds in a wave", Sound(1, 2, 48000, wave), true, 2, 48000ull << 16, 52, 52 + 8 + 12},
      {"version 2, esds in a wave", Sound(2, 6, 48000, wave), true, 6, 48000ull << 16, 72, 72 + 8 + 12},
      {"version 2 at a rate past 16.16", Sound(2, 2, 192000, esds), true, 2, 192000ull << 16, 72, 72},
      {"version 2 whose rate is not a number", Sound(2, 2, std::nan(""), esds), true, 2, 0, 72, 72},
      {"an esds before a wave's", Sound(0, 2, 48000, Join({esds, wave})), true, 2, 48000ull << 16, 36, 36},
      {"a box that does not fit ends the list", Sound(0, 2, 48000, Join({Box("chan", {}), Bytes{0, 0, 0, 4}, esds})),
       true, 2, 48000ull << 16, 36, 0},
      {"version 0 cut inside its fields", Sound(0, 2, 48000, esds, 30), false, 0, 0, 0, 0},
      {"version 1 cut inside its fields", Sound(1, 2, 48000, {}, 48), false, 0, 0, 0, 0},
      {"version 2 cut inside its fields", Sound(2, 2, 48000, {}, 60), false, 0, 0, 0, 0},
      // Another version's fields, and so where its boxes start, are unknown: nothing is read
      // from a guess (no silent packet, no export), though a version 0 reading would find an
      // 'esds' at 36 here.
      {"version 3", Sound(3, 2, 48000, esds), false, 0, 0, 0, 0},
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
