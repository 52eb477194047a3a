// Clips in formats whose parameter sets change in band ('avc3', 'hev1'): a copy gives the first
// sample of each later clip its own sets in band, so no decoder starts it with the sets the clip
// before left behind.
#include "platform/write/flatten/parameter_sets.h"

#include <gtest/gtest.h>

#include "platform/io/byte_writer.h"
#include "platform/write/flatten/flatten_writer.h"
#include "unit/flatten/test_movies.h"

namespace tvx {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kSps = {0x67, 0x42, 0x00, 0x0A, 0xF8};
const Bytes kPps = {0x68, 0xCE, 0x38, 0x80};
const Bytes kVps = {0x40, 0x01, 0x0C};

/// A visual sample entry of that format whose one box is `config` (type and payload).
SampleDescription Visual(const char (&format)[5], const char (&box)[5], const Bytes& config) {
  SampleDescription d;
  ByteWriter w(&d.bytes);
  std::size_t entry = w.BeginBox(FOUR_CHAR_CODE(format));
  w.Zeros(6);
  w.U16(1);       // data reference
  w.Zeros(16);
  w.U16(160);
  w.U16(120);
  w.Zeros(46);
  w.U16(24);
  w.U16(0xFFFF);
  std::size_t at = w.BeginBox(FOUR_CHAR_CODE(box));
  w.Bytes(config);
  w.EndBox(at);
  w.EndBox(entry);
  return d;
}

/// 'avcC' with one SPS and one PPS, NAL lengths in `lengthSize` bytes.
Bytes Avcc(unsigned lengthSize) {
  Bytes b = {1, 0x42, 0x00, 0x0A, std::uint8_t(0xFC | (lengthSize - 1)), 0xE1, 0, std::uint8_t(kSps.size())};
  b.insert(b.end(), kSps.begin(), kSps.end());
  b.insert(b.end(), {1, 0, std::uint8_t(kPps.size())});
  b.insert(b.end(), kPps.begin(), kPps.end());
  return b;
}

/// 'hvcC' with arrays of one VPS, one SPS and one PPS, NAL lengths in 4 bytes.
Bytes Hvcc() {
  Bytes b(21, 0);
  b[0] = 1;
  b.push_back(0xF0 | 3);  // length size 4
  b.push_back(3);         // arrays
  for (const Bytes* unit : {&kVps, &kSps, &kPps}) {
    b.insert(b.end(), {0x20, 0, 1, 0, std::uint8_t(unit->size())});
    b.insert(b.end(), unit->begin(), unit->end());
  }
  return b;
}

Bytes Units(unsigned lengthSize, std::initializer_list<const Bytes*> units) {
  Bytes out;
  for (const Bytes* u : units) {
    for (unsigned i = lengthSize; i-- > 0;) out.push_back(std::uint8_t(u->size() >> (8 * i)));
    out.insert(out.end(), u->begin(), u->end());
  }
  return out;
}

TEST(InBandParameterSets, ComeFromTheConfigurationAsSamplesHoldThem) {
  Bytes cut = Avcc(4);
  cut.resize(cut.size() - 2);
  const struct {
    const char* name;
    SampleDescription description;
    Bytes sets;
  } cases[] = {
      {"avc3, 4-byte lengths", Visual("avc3", "avcC", Avcc(4)), Units(4, {&kSps, &kPps})},
      {"avc3, 2-byte lengths", Visual("avc3", "avcC", Avcc(2)), Units(2, {&kSps, &kPps})},
      {"hev1", Visual("hev1", "hvcC", Hvcc()), Units(4, {&kVps, &kSps, &kPps})},
      {"avc1 keeps its sets in avcC", Visual("avc1", "avcC", Avcc(4)), {}},
      {"a configuration cut short", Visual("avc3", "avcC", cut), {}},
      {"no configuration", Visual("avc3", "free", {}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InBandParameterSets(c.description), c.sets);
  }
}

// Two clips of six samples in two files, each under its own 'avc3' description (alike bytes):
// in the copy, the second clip's first sample starts with the sets, every other sample is as
// it was, and one description is left.
TEST(InBandParameterSets, CopyCarriesThemIntoTheNextClipsFirstSample) {
  flattest::ScratchDir dir;
  Movie movie = flattest::EmptyMovie(100);
  Media& media = flattest::AddJoinedTrack(movie, dir / "first", dir / "second", 3)->media;
  for (std::size_t d : {0u, 1u}) {
    const std::uint32_t ref = media.descriptions[d].DataRefIndex();
    media.descriptions[d] = Visual("avc3", "avcC", Avcc(4));
    media.descriptions[d].SetDataRefIndex(ref);
  }

  for (const bool mpeg4 : {false, true}) {
    SCOPED_TRACE(mpeg4 ? "MPEG-4" : "self-contained");
    const std::string out = dir / "out.mov";
    FlattenOptions options;
    options.flavour = mpeg4 ? FileFlavour::kMpeg4 : FileFlavour::kQuickTime;
    std::unique_ptr<Movie> written;
    ASSERT_EQ(FlattenMovieToFile(RealFileSystem(), movie, out, options, &written), noErr);
    const Media& w = written->tracks[0]->media;
    EXPECT_EQ(w.descriptions.size(), 1u);
    ASSERT_EQ(w.samples.SampleCount(), 6u);
    Bytes seam = Units(4, {&kSps, &kPps});
    const Bytes third = flattest::SampleBytes(7, 3, 100);
    seam.insert(seam.end(), third.begin(), third.end());
    EXPECT_EQ(flattest::ReadAt(out, w.samples.SampleOffset(3), w.samples.SampleSize(3)), seam);
    for (std::uint32_t s : {0u, 2u})
      EXPECT_EQ(flattest::ReadAt(out, w.samples.SampleOffset(s), 100), flattest::SampleBytes(1, s, 100));
    for (std::uint32_t s : {4u, 5u})
      EXPECT_EQ(flattest::ReadAt(out, w.samples.SampleOffset(s), 100), flattest::SampleBytes(7, s, 100));
    EXPECT_EQ(w.samples.Duration(), media.samples.Duration());
  }
  // The movie handed in is not changed.
  EXPECT_EQ(media.samples.SampleSize(3), 100u);
  EXPECT_EQ(media.descriptions.size(), 2u);
}

}  // namespace
}  // namespace tvx
