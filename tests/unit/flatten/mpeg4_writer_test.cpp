// The MPEG-4 writer: which tracks go into the file, their descriptions in ISO form, language
// codes, and 64-bit offsets for media past 4 GiB.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/io/byte_writer.h"
#include "platform/model/language.h"
#include "platform/write/mpeg4/mpeg4_chapter_text.h"
#include "platform/write/mpeg4/mpeg4_descriptions.h"
#include "platform/write/mpeg4/mpeg4_writer.h"
#include "unit/flatten/sound_entries.h"
#include "unit/flatten/test_movies.h"
#include "unit/model/table_edits.h"

namespace {

using namespace tvx;

using flattentest::Box;
using flattentest::Join;

const std::vector<std::uint8_t> kEsds = Box("esds", {0, 0, 0, 0, 3, 5, 0, 1, 0, 4, 0});

/// A QuickTime sound description of the given version with extensions after its fields: two
/// channels at 22,050 Hz, or version 2's six at 48 kHz.
SampleDescription SoundDescription(std::uint16_t version, const std::vector<std::uint8_t>& extensions) {
  return flattentest::SoundEntry(version, version == 2 ? 6 : 2, version == 2 ? 48000 : 22050, extensions);
}

// Sound descriptions become version 0 with the 'esds' directly inside, whatever the source
// version and wrapper; the channel count and rate come from the source.
TEST(Mpeg4Descriptions, SoundBecomesVersionZeroWithItsEsds) {
  const std::vector<std::uint8_t> wave =
      Box("wave", Join({Box("frma", {'m', 'p', '4', 'a'}), kEsds, std::vector<std::uint8_t>(8, 0)}));
  const std::vector<std::uint8_t> chan = Box("chan", std::vector<std::uint8_t>(24, 0));
  struct Case {
    const char* what;
    SampleDescription source;
    std::uint16_t channels;
    std::uint32_t rate;
  };
  const Case cases[] = {
      {"version 0, esds inside", SoundDescription(0, kEsds), 2, 22050u << 16},
      {"version 1, esds in wave, chan", SoundDescription(1, Join({wave, chan})), 2, 22050u << 16},
      {"version 2, esds in wave", SoundDescription(2, wave), 6, 48000u << 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleDescription iso;
    ASSERT_EQ(ToIsoAudioEntry(c.source, &iso), noErr);
    SampleDescription want;
    ByteWriter w(&want.bytes);
    w.U32(36 + std::uint32_t(kEsds.size()));
    w.FourCC(FOUR_CHAR_CODE("mp4a"));
    w.Zeros(6);
    w.U16(1);
    w.Zeros(8);
    w.U16(c.channels);
    w.U16(16);
    w.Zeros(4);
    w.U32(c.rate);
    w.Bytes(kEsds);
    EXPECT_EQ(iso.bytes, want.bytes);
  }
  SampleDescription iso;
  EXPECT_EQ(ToIsoAudioEntry(SoundDescription(1, chan), &iso), invalidMedia) << "no esds";
  SampleDescription cut = SoundDescription(2, wave);
  cut.bytes.resize(60);
  EXPECT_EQ(ToIsoAudioEntry(cut, &iso), invalidMedia) << "cut short";
}

// Video keeps its size, name and the ISO boxes; QuickTime-only boxes and fields go.
TEST(Mpeg4Descriptions, VideoKeepsItsConfiguration) {
  const std::vector<std::uint8_t> avcC = Box("avcC", {1, 0x64, 0, 0x0A, 0xFF});
  const std::vector<std::uint8_t> pasp = Box("pasp", {0, 0, 0, 1, 0, 0, 0, 1});
  const std::vector<std::uint8_t> fiel = Box("fiel", {1, 0});
  SampleDescription d;
  ByteWriter w(&d.bytes);
  w.U32(0);
  w.FourCC(FOUR_CHAR_CODE("avc1"));
  w.Zeros(6);
  w.U16(1);
  w.U16(1);                              // version
  w.U16(1);                              // revision
  w.FourCC(FOUR_CHAR_CODE("appl"));      // vendor
  w.U32(512);
  w.U32(512);
  w.U16(160);
  w.U16(120);
  w.U32(0x00480000);
  w.U32(0x00480000);
  w.U32(0);
  w.U16(1);
  w.U8(4);
  w.Bytes("H264", 4);
  w.Zeros(27);
  w.U16(24);
  w.U16(0xFFFF);
  w.Bytes(Join({fiel, avcC, pasp}));
  w.Zeros(4);  // a bare terminator
  StoreBigEndian32(d.bytes.data(), std::uint32_t(d.bytes.size()));

  SampleDescription iso;
  ASSERT_EQ(ToIsoVisualEntry(d, &iso), noErr);
  ASSERT_EQ(iso.bytes.size(), 86 + avcC.size() + pasp.size());
  EXPECT_EQ(iso.Format(), FOUR_CHAR_CODE("avc1"));
  EXPECT_EQ(std::vector<std::uint8_t>(iso.bytes.begin() + 16, iso.bytes.begin() + 32),
            std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(std::vector<std::uint8_t>(iso.bytes.begin() + 32, iso.bytes.begin() + 86),
            std::vector<std::uint8_t>(d.bytes.begin() + 32, d.bytes.begin() + 86));
  EXPECT_EQ(std::vector<std::uint8_t>(iso.bytes.begin() + 86, iso.bytes.end()), Join({avcC, pasp}));
  d.bytes.resize(80);
  EXPECT_EQ(ToIsoVisualEntry(d, &iso), invalidMedia);
}

// A join of more than 65,535 files has descriptions whose data reference index does not fit the
// entry's 16 bits: the ISO entry keeps it whole, or the samples would be read from another file.
TEST(Mpeg4Descriptions, AWideDataReferenceIndexIsKept) {
  const std::vector<std::uint8_t> avcC = Box("avcC", {1, 0x64, 0, 0x0A, 0xFF});
  SampleDescription video;
  video.bytes.resize(86);
  StoreBigEndian32(video.bytes.data() + 4, FOUR_CHAR_CODE("avc1"));
  video.bytes.insert(video.bytes.end(), avcC.begin(), avcC.end());
  StoreBigEndian32(video.bytes.data(), std::uint32_t(video.bytes.size()));
  SampleDescription sound = SoundDescription(0, kEsds);
  for (std::uint32_t index : {1u, 0xFFFFu, 0x10000u, 70000u}) {
    SCOPED_TRACE(index);
    SampleDescription iso;
    video.SetDataRefIndex(index);
    ASSERT_EQ(ToIsoVisualEntry(video, &iso), noErr);
    EXPECT_EQ(iso.DataRefIndex(), index);
    sound.SetDataRefIndex(index);
    ASSERT_EQ(ToIsoAudioEntry(sound, &iso), noErr);
    EXPECT_EQ(iso.DataRefIndex(), index);
    EXPECT_EQ(TimedTextEntry(index).DataRefIndex(), index);
  }
}

TEST(Mpeg4Descriptions, LanguagesAsIsoCodes) {
  auto code = [](std::uint16_t language) {
    const std::uint16_t p = IsoLanguageCode(language);
    return std::string{char((p >> 10 & 31) + 0x60), char((p >> 5 & 31) + 0x60), char((p & 31) + 0x60)};
  };
  EXPECT_EQ(code(0), "eng");
  EXPECT_EQ(code(2), "deu");      // German: the terminology code, not 'ger'
  EXPECT_EQ(code(19), "zho");
  EXPECT_EQ(code(94), "epo");
  EXPECT_EQ(code(128), "cym");
  EXPECT_EQ(code(95), "und");     // no language has that code
  EXPECT_EQ(code(0x7FFF), "und");  // unspecified
  EXPECT_EQ(code(0x15C7), "eng");  // already packed
}

std::vector<std::uint8_t> AvcDescription() {
  SampleDescription d;
  ByteWriter w(&d.bytes);
  w.U32(0);
  w.FourCC(FOUR_CHAR_CODE("avc1"));
  w.Zeros(6);
  w.U16(1);
  w.Zeros(16);
  w.U16(16);
  w.U16(16);
  w.Zeros(50);
  w.Bytes(Box("avcC", {1, 0x42, 0, 0x0A, 0xFF, 0xE0, 0}));
  StoreBigEndian32(d.bytes.data(), std::uint32_t(d.bytes.size()));
  return d.bytes;
}

// Enabled video and sound go into the file, with the chapter text they refer to, which becomes
// disabled timed text, and beside them enabled 3GPP subtitles and timed metadata; other tracks
// and QuickTime user data stay behind, but for the chapter list.
TEST(Mpeg4Writer, TracksThatGoIntoTheFile) {
  flattest::ScratchDir dir;
  Movie movie = flattest::EmptyMovie(100);
  const std::string data = dir / "data";
  Track* video = flattest::AddTrack(movie, {}, data, 0);
  video->media.descriptions[0].bytes = AvcDescription();
  flattest::TrackSpec text;
  text.handler = FOUR_CHAR_CODE("text");
  text.tag = 2;
  Track* chapters = flattest::AddTrack(movie, text, data, 2000);
  chapters->media.descriptions[0].bytes = {0, 0, 0, 16, 't', 'e', 'x', 't', 0, 0, 0, 0, 0, 0, 0, 1};
  Track* otherText = flattest::AddTrack(movie, text, data, 4000);
  Track* disabledVideo = flattest::AddTrack(movie, {}, data, 6000);
  disabledVideo->flags = 2;
  disabledVideo->references.push_back({FOUR_CHAR_CODE("chap"), {otherText}});
  video->references.push_back({FOUR_CHAR_CODE("chap"), {chapters}});
  video->userData.items.push_back({FOUR_CHAR_CODE("name"), {'v'}});
  movie.userData.items.push_back({FOUR_CHAR_CODE("\xA9" "nam"), {0, 1, 0, 0, 'x'}});
  const std::vector<std::uint8_t> chapterList = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  movie.userData.items.push_back({FOUR_CHAR_CODE("chpl"), chapterList});
  // Subtitles in 3GPP timed text (enabled, and disabled), and telemetry.
  const std::vector<std::uint8_t> timedText = {0, 0, 0, 16, 't', 'x', '3', 'g', 0, 0, 0, 0, 0, 0, 0, 1};
  flattest::TrackSpec subtitle = text;
  subtitle.handler = FOUR_CHAR_CODE("sbtl");
  Track* subtitles = flattest::AddTrack(movie, subtitle, data, 8000);
  subtitles->media.descriptions[0].bytes = timedText;
  Track* hidden = flattest::AddTrack(movie, subtitle, data, 10000);
  hidden->media.descriptions[0].bytes = timedText;
  hidden->flags = 2;
  flattest::TrackSpec metadata = text;
  metadata.handler = FOUR_CHAR_CODE("meta");
  Track* telemetry = flattest::AddTrack(movie, metadata, data, 12000);
  telemetry->media.descriptions[0].bytes = {0, 0, 0, 16, 'g', 'p', 'm', 'd', 0, 0, 0, 0, 0, 0, 0, 1};

  ScratchFiles scratch(RealFileSystem());
  std::unique_ptr<Movie> prepared;
  ASSERT_EQ(PrepareMPEG4Movie(movie, &scratch, &prepared), noErr);
  ASSERT_EQ(prepared->tracks.size(), 4u);
  const Track& v = *prepared->tracks[0];
  const Track& t = *prepared->tracks[1];
  EXPECT_EQ(v.media.descriptions[0].Format(), FOUR_CHAR_CODE("avc1"));
  EXPECT_TRUE(v.userData.items.empty());
  // The chapter list is the one item kept, written anew from the chapter track's 10 samples.
  ASSERT_EQ(prepared->userData.items.size(), 1u);
  EXPECT_EQ(prepared->userData.items[0].type, FOUR_CHAR_CODE("chpl"));
  ASSERT_GT(prepared->userData.items[0].data.size(), 8u);
  EXPECT_EQ(prepared->userData.items[0].data[8], 10);
  ASSERT_EQ(v.references.size(), 1u);
  EXPECT_EQ(v.references[0].tracks, std::vector<Track*>{prepared->tracks[1].get()});
  EXPECT_EQ(t.media.descriptions[0].Format(), FOUR_CHAR_CODE("tx3g"));
  EXPECT_FALSE(t.Enabled());
  const Track& s = *prepared->tracks[2];
  const Track& g = *prepared->tracks[3];
  EXPECT_EQ(s.media.handlerType, FOUR_CHAR_CODE("sbtl"));
  EXPECT_EQ(s.media.descriptions[0].bytes, timedText);
  EXPECT_TRUE(s.Enabled());
  EXPECT_EQ(g.media.handlerType, FOUR_CHAR_CODE("meta"));
  EXPECT_EQ(g.media.descriptions[0].Format(), FOUR_CHAR_CODE("gpmd"));

  // A format an MPEG-4 file does not carry as it is, or nothing to export: refused.
  video->media.descriptions[0].bytes[4] = 'x';
  EXPECT_EQ(PrepareMPEG4Movie(movie, &scratch, &prepared), featureUnsupported);
  video->flags = 2;
  EXPECT_EQ(PrepareMPEG4Movie(movie, &scratch, &prepared), featureUnsupported);
}

// A player plays a track with one decoder: descriptions of one track that differ in format, or
// for sound in sample rate or channel count, cannot go into one MPEG-4 track.
TEST(Mpeg4Writer, OneTrackKeepsOneFormatRateAndChannels) {
  struct Case {
    const char* name;
    OSType handler;
    std::vector<SampleDescription> descriptions;
    OSErr status;
  };
  auto video = [](const char (&format)[5]) {
    SampleDescription d;
    d.bytes = AvcDescription();
    for (int i = 0; i < 4; ++i) d.bytes[4 + std::size_t(i)] = std::uint8_t(format[i]);
    return d;
  };
  SampleDescription otherRate = SoundDescription(0, kEsds);
  otherRate.bytes[32] ^= 1;
  SampleDescription otherChannels = SoundDescription(0, kEsds);
  otherChannels.bytes[25] = 1;
  const Case cases[] = {
      {"H.264 twice", FOUR_CHAR_CODE("vide"), {video("avc1"), video("avc1")}, noErr},
      {"H.264 then H.265", FOUR_CHAR_CODE("vide"), {video("avc1"), video("hvc1")}, featureUnsupported},
      {"H.264 with sets in avcC, then in band", FOUR_CHAR_CODE("vide"), {video("avc1"), video("avc3")},
       featureUnsupported},
      {"one rate, versions 0 and 1", FOUR_CHAR_CODE("soun"), {SoundDescription(0, kEsds), SoundDescription(1, kEsds)},
       noErr},
      {"another rate", FOUR_CHAR_CODE("soun"), {SoundDescription(0, kEsds), otherRate}, featureUnsupported},
      {"other channels", FOUR_CHAR_CODE("soun"), {SoundDescription(0, kEsds), otherChannels}, featureUnsupported},
      {"version 2 at 48 kHz after 22.05 kHz", FOUR_CHAR_CODE("soun"),
       {SoundDescription(0, kEsds), SoundDescription(2, kEsds)}, featureUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flattest::ScratchDir dir;
    Movie movie = flattest::EmptyMovie(100);
    flattest::TrackSpec spec;
    spec.handler = c.handler;
    Track* track = flattest::AddTrack(movie, spec, dir / "data", 0);
    track->media.descriptions = c.descriptions;
    ScratchFiles scratch(RealFileSystem());
    std::unique_ptr<Movie> prepared;
    EXPECT_EQ(PrepareMPEG4Movie(movie, &scratch, &prepared), c.status);
  }
}

// Samples that are holes of a sparse file put the media past 4 GiB without writing gigabytes:
// the file gets 'co64' and a 64-bit 'mdat', after 'ftyp' mp42 and the movie with its 'iods'.
TEST(Mpeg4Writer, MediaPastFourGigabytesUseWideOffsets) {
  flattest::ScratchDir dir;
  const std::string source = dir / "sparse";
  const std::uint64_t lastAt = 16 + 0x80000000ull + 0x80000000ull + 100;
  flattest::WriteAt(source, 0, flattest::SampleBytes(5, 0, 16));
  flattest::WriteAt(source, lastAt, flattest::SampleBytes(5, 3, 16));

  Movie movie = flattest::EmptyMovie(100);
  Track* track = movie.AddTrack();
  track->media.handlerType = FOUR_CHAR_CODE("vide");
  track->media.timeScale = 100;
  DataRef ref;
  ref.kind = DataRef::Kind::Alias;
  ref.resolvedPath = source;
  track->media.dataRefs = {ref};
  track->media.descriptions.push_back({AvcDescription()});
  SampleTableBuilder t;
  t.AppendSample(0, 16, 50, 0, true, 1, true);
  t.AppendSample(16, 0x80000000u, 50, 0, true, 1, true);
  t.AppendSample(16 + 0x80000000ull, 0x80000000u + 100, 50, 0, true, 1, true);
  t.AppendSample(lastAt, 16, 50, 0, true, 1, true);
  track->media.samples = table_edits::Finished(std::move(t));
  track->edits = {{200, 0, fixed1}};

  const std::string out = dir / "out.mp4";
  flattest::WriteAt(out, 0, std::vector<std::uint8_t>(100, 'x'));  // replaced
  CopyStats stats;
  ASSERT_EQ(ExportMovieToMPEG4(RealFileSystem(), movie, out, &stats), noErr);
  std::vector<flattest::TopAtom> atoms = flattest::TopLevel(out);
  std::erase_if(atoms, [](const flattest::TopAtom& a) { return a.type == "free"; });
  ASSERT_EQ(atoms.size(), 3u);
  EXPECT_EQ(atoms[0].type, "ftyp");
  EXPECT_EQ(flattest::ReadAt(out, 8, 16),
            (std::vector<std::uint8_t>{'m', 'p', '4', '2', 0, 0, 0, 0, 'm', 'p', '4', '2', 'i', 's', 'o', 'm'}));
  EXPECT_EQ(atoms[1].type, "moov");
  EXPECT_EQ(atoms[2].type, "mdat");
  EXPECT_TRUE(atoms[2].wide);
  const std::vector<std::uint8_t> moov = flattest::ReadAt(out, atoms[1].offset, atoms[1].size);
  const std::string text(moov.begin(), moov.end());
  for (const char* box : {"co64", "iods", "url "}) EXPECT_NE(text.find(box), std::string::npos) << box;
  for (const char* box : {"stco", "alis", "cmov"}) EXPECT_EQ(text.find(box), std::string::npos) << box;
  const std::uint64_t mediaEnd = atoms[2].offset + atoms[2].size;
  EXPECT_EQ(flattest::ReadAt(out, mediaEnd - 16, 16), flattest::SampleBytes(5, 3, 16));
  if (stats.holeBytes > 0) {  // the file system keeps holes: nothing like 4 GiB was written
    struct stat st{};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_LT(std::uint64_t(st.st_blocks) * 512, std::uint64_t(16) << 20);
  }
}

}  // namespace

namespace {

using namespace tvx;

/// A text sample: the 16-bit length, the text, then what follows it in QuickTime ('encd').
std::vector<std::uint8_t> TextSample(const std::string& text) {
  std::vector<std::uint8_t> b = {std::uint8_t(text.size() >> 8), std::uint8_t(text.size())};
  b.insert(b.end(), text.begin(), text.end());
  const std::vector<std::uint8_t> encd = {0, 0, 0, 12, 'e', 'n', 'c', 'd', 0, 0, 1, 0};
  b.insert(b.end(), encd.begin(), encd.end());
  return b;
}

// Chapter names in the Macintosh character set become UTF-8, the samples rewritten in a file of
// their own; names that are Unicode already are left where they are.
TEST(Mpeg4Writer, ChapterTextBecomesUnicode) {
  EXPECT_EQ(MacRomanToUtf8("Caf\x8E \xD2" "Deux\xD3 \xDB"), "Caf\u00E9 \u201CDeux\u201D \u20AC");
  struct Case {
    const char* what;
    std::vector<std::string> texts;
    std::vector<std::string> expected;  // empty: left as it is
  };
  const Case cases[] = {
      {"UTF-8", {"One", "Caf\u00E9"}, {}},
      {"UTF-16 with its mark", {"\xFE\xFF\x00O", "Two"}, {}},
      {"Mac Roman", {"One", "Caf\x8E", ""}, {"One", "Caf\u00E9", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    flattest::ScratchDir dir;
    const std::string data = dir / "text";
    Movie movie = flattest::EmptyMovie(100);
    Track* track = movie.AddTrack();
    track->media.handlerType = FOUR_CHAR_CODE("text");
    DataRef ref;
    ref.kind = DataRef::Kind::Alias;
    ref.resolvedPath = data;
    track->media.dataRefs = {ref};
    track->media.descriptions.push_back({{0, 0, 0, 16, 't', 'e', 'x', 't', 0, 0, 0, 0, 0, 0, 0, 1}});
    std::uint64_t at = 0;
    SampleTableBuilder samples;
    for (const std::string& text : c.texts) {
      const std::vector<std::uint8_t> sample = TextSample(text);
      flattest::WriteAt(data, at, sample);
      samples.AppendSample(at, std::uint32_t(sample.size()), 100, 0, true, 1, true);
      at += sample.size();
    }
    track->media.samples = table_edits::Finished(std::move(samples));
    const SampleTable before = track->media.samples;

    ScratchFiles scratch(RealFileSystem());
    ASSERT_EQ(MakeChapterTextUnicode(track, &scratch), noErr);
    const SampleTable& after = track->media.samples;
    if (c.expected.empty()) {
      EXPECT_EQ(track->media.dataRefs[0].resolvedPath, data);
      EXPECT_EQ(after.SampleOffset(1), before.SampleOffset(1));
      continue;
    }
    const std::string& path = track->media.dataRefs[0].resolvedPath;
    ASSERT_NE(path, data);
    ASSERT_EQ(after.SampleCount(), c.expected.size());
    for (std::uint32_t s = 0; s < after.SampleCount(); ++s) {
      EXPECT_EQ(after.SampleDuration(s), 100u);
      const std::vector<std::uint8_t> got = flattest::ReadAt(path, after.SampleOffset(s), after.SampleSize(s));
      const std::string& want = c.expected[s];
      std::vector<std::uint8_t> expected = {std::uint8_t(want.size() >> 8), std::uint8_t(want.size())};
      expected.insert(expected.end(), want.begin(), want.end());
      EXPECT_EQ(got, expected) << s;
    }
  }
}

}  // namespace
