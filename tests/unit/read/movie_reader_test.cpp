// Reading well-formed movies built in memory: every atom kind lands in the model.
#include <gtest/gtest.h>
#include <zlib.h>

#include "movie_loader.h"

using namespace readtest;

namespace {

// One video track, followed by media data, so that self-referenced samples fall inside the file.
Bytes OneTrackMovie(const Bytes& stbl) {
  return QuickTimeFileWithMedia({Moov({Mvhd(), VideoTrak(1, stbl)})});
}

// Deflates at level 9 and trims the buffer to the bytes compress2 reports it wrote.
Bytes Compress(const Bytes& in) {
  uLongf size = compressBound(in.size());
  Bytes out(size);
  compress2(out.data(), &size, in.data(), in.size(), 9);
  out.resize(size);
  return out;
}

}  // namespace

TEST(MovieReader, ReadsMovieTrackMediaAndSampleTable) {
  TempFolder folder;
  const Bytes file = OneTrackMovie(DefaultStbl());
  const std::string path = folder.Write("movie.mov", file);
  Loaded l = LoadPath(path);
  ASSERT_EQ(l.status, noErr);
  const tvx::Movie& m = *l.movie;
  EXPECT_EQ(m.timeScale, 600);
  EXPECT_EQ(m.preferredRate, fixed1);
  EXPECT_EQ(m.originPath, path);
  EXPECT_EQ(m.originMoovOffset, 20u);  // after the 20-byte 'ftyp'
  // The file is laid out as ftyp, movie, media data, so the movie atom's size is whatever remains
  // after the other two.
  EXPECT_EQ(m.originMoovSize, file.size() - 20 - MediaData().size());
  EXPECT_TRUE(m.originHasMovieAtom);
  ASSERT_EQ(m.tracks.size(), 1u);
  const tvx::Track& t = *m.tracks[0];
  EXPECT_EQ(t.id, 1u);
  EXPECT_EQ(t.flags, 3u);
  // Track width is a 16.16 fixed-point value: 320 pixels.
  EXPECT_EQ(t.width, 320 << 16);
  EXPECT_EQ(t.matrix.matrix[2][2], fract1);
  const tvx::Media& media = t.media;
  EXPECT_EQ(media.timeScale, 30);
  EXPECT_EQ(media.language, 0x7FFF);  // 'und', read as the one "undetermined"
  EXPECT_EQ(media.handlerType, FOUR_CHAR_CODE("vide"));
  EXPECT_EQ(media.handlerName, "Video");
  ASSERT_GE(media.mediaInfoHeader.size(), 8u);
  // The media information header is kept as raw atom bytes. Bytes 4 to 8 hold its type.
  EXPECT_EQ(std::string(media.mediaInfoHeader.begin() + 4, media.mediaInfoHeader.begin() + 8), "vmhd");
  ASSERT_EQ(media.dataRefs.size(), 1u);
  EXPECT_EQ(media.dataRefs[0].kind, tvx::DataRef::Kind::Self);
  EXPECT_EQ(media.dataRefs[0].resolvedPath, path);
  ASSERT_EQ(media.descriptions.size(), 1u);
  EXPECT_EQ(media.descriptions[0].Format(), FOUR_CHAR_CODE("avc1"));
  EXPECT_EQ(media.descriptions[0].DataRefIndex(), 1);
  const tvx::SampleTable& s = media.samples;
  EXPECT_EQ(s.SampleCount(), 4u);
  ASSERT_EQ(s.Chunks().size(), 2u);
  // With two samples per chunk, chunk 1 begins at sample 2. Sample 3 is the second sample of that
  // chunk: 1200 + 100 = 1300.
  EXPECT_EQ(s.Chunks()[1].offset, 1200u);
  EXPECT_EQ(s.Chunks()[1].firstSample, 2u);
  EXPECT_EQ(s.SampleOffset(3), 1300u);
  // 4 samples of 10 units each.
  EXPECT_EQ(s.Duration(), 40);
  // No edit list: one edit over the media, 40/30 s in movie time.
  ASSERT_EQ(t.edits.size(), 1u);
  // 40 media units at a scale of 30, converted to the movie scale of 600: 40 × 600 / 30 = 800.
  EXPECT_EQ(t.edits[0].duration, 800);
  EXPECT_EQ(t.edits[0].mediaTime, 0);
  EXPECT_EQ(t.edits[0].rate, fixed1);
}

TEST(MovieReader, ImplicitEditRoundsAndEmptyTrackGetsNone) {
  // 1000 units at 44100 is 13.6 movie units at 600: rounded to 14.
  Bytes audio = Atom("stbl", {Stsd({Description("sowt")}), Stts({{1000, 1}}), Stsc({{1, 1000, 1}}),
                              Stsz(2, 1000), Stco({4096})});
  Bytes audioTrak = Atom("trak", {Tkhd(1), Atom("mdia", {Mdhd(44100), Hdlr("soun", "Sound", true),
                                                         Atom("minf", {Dref({SelfRef()}), audio})})});
  // A table with no descriptions and no samples: it loads, but the track has no media time for an
  // edit to cover.
  Bytes empty = Atom("stbl", {Stsd({}), Stts({}), Stsc({}), Stsz(0, 0), Stco({})});
  Loaded l = Load(QuickTimeFileWithMedia({Moov({Mvhd(), audioTrak, VideoTrak(2, empty)})}));
  ASSERT_EQ(l.status, noErr);
  ASSERT_EQ(l.movie->tracks.size(), 2u);
  ASSERT_EQ(l.movie->tracks[0]->edits.size(), 1u);
  // 1000 × 600 / 44100 = 13.6, which is rounded to the nearest unit and not truncated.
  EXPECT_EQ(l.movie->tracks[0]->edits[0].duration, 14);
  EXPECT_TRUE(l.movie->tracks[1]->edits.empty());
}

// Without an edit list, or with an edit of duration 0 ("to the end"), every frame shows when its
// composition time says: frames decoded 0..40 (media time scale 30) show 10..50, so the edit
// lasts until 50, not until 40 as the decode times would have it, and nothing shows before 10.
TEST(MovieReader, ImplicitAndOpenEndedEditsLastUntilTheLastFrameHasShown) {
  // Composition offsets: sample 0 gets +10, sample 1 gets +30, samples 2 and 3 get 0. Decode times
  // 0, 10, 20, 30 become display times 10, 40, 20, 30. The last frame ends at 40 + 10 = 50. The
  // edit therefore covers media 10 to 50, which is 40 × 20 = 800 movie units. The 10 units before
  // it become an empty edit of 10 × 20 = 200.
  const Bytes ctts = Full("ctts", 0, 0, {U32(3), U32(1), U32(10), U32(1), U32(30), U32(2), U32(0)});
  const Bytes stbl = Atom("stbl", {Stsd({Description("avc1")}), Stts({{4, 10}}), Stsc({{1, 2, 1}}),
                                   Stsz(100, 4), Stco({1000, 1200}), ctts});
  // Builds version-0 'elst' entries with rate 0x10000, which is 1.0. The media time is stored as
  // its 32-bit pattern, so -1 marks an empty edit.
  auto elst = [](std::initializer_list<std::pair<std::uint32_t, std::int32_t>> edits) {
    Bytes body = U32(edits.size());
    for (const auto& [duration, mediaTime] : edits)
      body = Cat({body, U32(duration), U32(std::uint32_t(mediaTime)), U32(0x10000)});
    return Atom("edts", {Full("elst", 0, 0, {body})});
  };
  struct Case {
    const char* what;
    Bytes edts;
    std::vector<std::pair<std::int64_t, std::int64_t>> edits;  // duration, media time
  };
  const Case cases[] = {
      {"no edit list", {}, {{200, -1}, {800, 10}}},
      {"one edit of duration 0", elst({{0, 0}}), {{200, -1}, {800, 10}}},
      {"an empty edit, then duration 0 from the first frame shown", elst({{300, -1}, {0, 10}}),
       {{300, -1}, {800, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded l = Load(QuickTimeFileWithMedia({Moov({Mvhd(), VideoTrak(1, stbl, {c.edts})})}));
    ASSERT_EQ(l.status, noErr);
    const std::vector<tvx::Edit>& edits = l.movie->tracks[0]->edits;
    ASSERT_EQ(edits.size(), c.edits.size());
    for (std::size_t i = 0; i < edits.size(); ++i) {
      EXPECT_EQ(edits[i].duration, c.edits[i].first) << i;
      EXPECT_EQ(edits[i].mediaTime, c.edits[i].second) << i;
    }
  }
}

TEST(MovieReader, ReadsVersion1HeadersAndEditLists) {
  // Version 1 stores 64-bit times: creation 1, modification 2, id 7, duration 5, then layer 1,
  // alternate group 2, volume 0x100, and flags 1.
  Bytes tkhd1 = Full("tkhd", 1, 1, {U64(1), U64(2), U32(7), U32(0), U64(5), Zeros(8), U16(1),
                                    U16(2), U16(0x100), U16(0), Matrix(), U32(0), U32(0)});
  Bytes mdhd1 = Full("mdhd", 1, 0, {U64(3), U64(4), U32(1000), U64(0), U16(0), U16(0)});
  // An empty edit, then 5 s of media from 2^33 at half speed.
  Bytes elst1 = Full("elst", 1, 0, {U32(2), U64(600), U64(~0ull), U32(0x10000),
                                    U64(3000), U64(1ull << 33), U32(0x8000)});
  // A version-1 movie header with 64-bit creation time 10 and a time scale of 600.
  Bytes mvhd1 = Full("mvhd", 1, 0, {U64(10), U64(11), U32(600), U64(0), U32(0x10000), U16(0x100),
                                    Zeros(10), Matrix(), Zeros(24), U32(8)});
  Bytes trak = Atom("trak", {tkhd1, Atom("edts", {elst1}),
                             Atom("mdia", {mdhd1, Hdlr("soun", "", true),
                                           Atom("minf", {Dref({SelfRef()}), DefaultStbl()})})});
  Loaded l = Load(QuickTimeFileWithMedia({Moov({mvhd1, trak})}));
  ASSERT_EQ(l.status, noErr);
  EXPECT_EQ(l.movie->creationTime, 10u);
  const tvx::Track& t = *l.movie->tracks[0];
  EXPECT_EQ(t.id, 7u);
  EXPECT_EQ(t.flags, 1u);
  EXPECT_EQ(t.layer, 1);
  EXPECT_EQ(t.alternateGroup, 2);
  EXPECT_EQ(t.volume, 0x100);
  EXPECT_EQ(t.creationTime, 1u);
  EXPECT_EQ(t.media.timeScale, 1000);
  EXPECT_EQ(t.media.modificationTime, 4u);
  ASSERT_EQ(t.edits.size(), 2u);
  // The 64-bit all-ones media time is read as -1, an empty edit.
  EXPECT_EQ(t.edits[0].mediaTime, -1);
  EXPECT_EQ(t.edits[1].duration, 3000);
  EXPECT_EQ(t.edits[1].mediaTime, std::int64_t(1) << 33);
  EXPECT_EQ(t.edits[1].rate, 0x8000);
  // The track lasts as long as its edits added together: the 600-unit empty edit plus 3000 units
  // of media, 3600 in all.
  EXPECT_EQ(t.Duration(), 3600);
}

TEST(MovieReader, HandlerNameFlavours) {
  struct Case {
    const char* brand;  // nullptr: no 'ftyp'
    Bytes name;         // the bytes after the handler fields
    std::string expected;
    // A name is read as Pascal when its first byte fits the bytes that follow it. "VideoHandler"
    // starts with 'V', which is 86 in ASCII, far more than the 11 bytes after it, so the name is
    // read as a C string even under the 'qt  ' brand.
    bool pascal;
  } cases[] = {
      {"qt  ", Cat({U8(5), Text("Video")}), "Video", true},
      {nullptr, Cat({U8(5), Text("Video"), U8(0)}), "Video", true},  // padded Pascal string
      {"isom", Cat({Text("VideoHandler"), U8(0)}), "VideoHandler", false},
      {"isom", Cat({U8(5), Text("Sound")}), "Sound", true},  // length byte matches exactly
      {"qt  ", Cat({Text("VideoHandler"), U8(0)}), "VideoHandler", false},  // too long for Pascal
      {"mp42", Bytes{}, "", false},
  };
  for (const Case& c : cases) {
    // The header fields before the name bytes of each case: pre-defined, the handler type 'vide',
    // and three reserved words.
    Bytes hdlr = Full("hdlr", 0, 0, {U32(0), Text("vide"), U32(0), U32(0), U32(0), c.name});
    Bytes trak = Atom("trak", {Tkhd(1), Atom("mdia", {Mdhd(30), hdlr, Atom("minf", {DefaultStbl()})})});
    Bytes moov = Moov({Mvhd(), trak});
    // No 'dinf': the samples are the file's own, so the file holds them.
    Bytes file = c.brand ? Cat({Atom("ftyp", {Text(c.brand), U32(0)}), moov, MediaData()})
                         : Cat({moov, MediaData()});
    Loaded l = Load(file);
    ASSERT_EQ(l.status, noErr) << c.expected;
    EXPECT_EQ(l.movie->tracks[0]->media.handlerName, c.expected);
    EXPECT_EQ(l.movie->tracks[0]->media.handlerNamePascal, c.pascal) << c.expected;
  }
}

TEST(MovieReader, MediaHandlerIsNotTheDataHandler) {
  // A data handler 'hdlr' comes first. The media handler after it supplies the media's handler
  // type and name.
  Bytes dataHandler = Full("hdlr", 0, 0, {Text("dhlr"), Text("alis"), U32(0), U32(0), U32(0), U8(0)});
  Bytes trak = Atom("trak", {Tkhd(1), Atom("mdia", {Mdhd(30), dataHandler, Hdlr("soun", "Sound", true),
                                                    Atom("minf", {DefaultStbl()})})});
  Loaded l = Load(QuickTimeFileWithMedia({Moov({Mvhd(), trak})}));
  ASSERT_EQ(l.status, noErr);
  EXPECT_EQ(l.movie->tracks[0]->media.handlerType, FOUR_CHAR_CODE("soun"));
  EXPECT_EQ(l.movie->tracks[0]->media.handlerName, "Sound");
}

TEST(MovieReader, UserDataItemsMetaAndTerminator) {
  Bytes name = Atom("\xa9nam", {U16(5), U16(0), Text("Title")});
  Bytes meta = Full("meta", 0, 0, {Atom("hdlr", {Zeros(4)})});
  // The zero ends the list: what follows it is not an item.
  Bytes udta = Atom("udta", {name, meta, U32(0), Atom("junk")});
  // A 'meta' directly inside 'moov', outside 'udta', becomes a movie user data item too: the third
  // item below.
  Bytes movieMeta = Full("meta", 0, 0, {Zeros(4)});
  Bytes trak = VideoTrak(1, DefaultStbl(), {Atom("udta", {Atom("name", {Text("cam")})})});
  Loaded l = Load(QuickTimeFileWithMedia({Moov({Mvhd(), trak, udta, movieMeta})}));
  ASSERT_EQ(l.status, noErr);
  const auto& items = l.movie->userData.items;
  // The name item, the 'meta' inside 'udta', and the movie-level 'meta'. The 'junk' atom after the
  // zero word is dropped.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].type, FOUR_CHAR_CODE("\xa9nam"));
  EXPECT_EQ(items[0].data, Cat({U16(5), U16(0), Text("Title")}));
  EXPECT_EQ(items[1].type, FOUR_CHAR_CODE("meta"));
  // Item data is the atom without its 8-byte header. For 'meta' this keeps the version and flags
  // word.
  EXPECT_EQ(items[1].data, Bytes(meta.begin() + 8, meta.end()));  // version and flags kept
  EXPECT_EQ(items[2].type, FOUR_CHAR_CODE("meta"));
  EXPECT_EQ(items[2].data, Bytes(movieMeta.begin() + 8, movieMeta.end()));
  ASSERT_EQ(l.movie->tracks[0]->userData.items.size(), 1u);
  EXPECT_EQ(l.movie->tracks[0]->userData.items[0].data, Text("cam"));
}

TEST(MovieReader, MalformedUserDataItemEndsTheListButNotTheMovie) {
  Bytes name = Atom("\xa9nam", {U16(5), U16(0), Text("Title")});
  // Claims 4000 bytes, more than the 'udta' holds. The items read before it are kept and the movie
  // still loads.
  Bytes oversized = Cat({U32(4000), Text("\xa9" "cmt"), Zeros(4)});  // claims more than udta holds
  Loaded l = Load(QuickTimeFileWithMedia({Moov({Mvhd(), VideoTrak(1, DefaultStbl()),
                                       Atom("udta", {name, oversized})})}));
  ASSERT_EQ(l.status, noErr);
  ASSERT_EQ(l.movie->userData.items.size(), 1u);
  EXPECT_EQ(l.movie->userData.items[0].type, FOUR_CHAR_CODE("\xa9nam"));
  EXPECT_EQ(l.movie->tracks.size(), 1u);
}

TEST(MovieReader, TrackReferencesResolvedAndUnknownIdsDropped) {
  // 'chap' names tracks 2 and 99, and only track 2 exists. 'sync' names only track 77, so after
  // the unknown ids are dropped it has no tracks and is removed entirely.
  Bytes tref = Atom("tref", {Atom("chap", {U32(2), U32(99)}), Atom("sync", {U32(77)})});
  Bytes load = Atom("load", {Zeros(16)});
  Loaded l = Load(QuickTimeFileWithMedia(
      {Moov({Mvhd(), VideoTrak(1, DefaultStbl(), {tref, load}), VideoTrak(2, DefaultStbl())})}));
  ASSERT_EQ(l.status, noErr);
  const tvx::Track& t = *l.movie->tracks[0];
  ASSERT_EQ(t.references.size(), 1u);
  EXPECT_EQ(t.references[0].type, FOUR_CHAR_CODE("chap"));
  ASSERT_EQ(t.references[0].tracks.size(), 1u);
  EXPECT_EQ(t.references[0].tracks[0], l.movie->tracks[1].get());
  // Atoms the engine does not interpret are kept whole.
  ASSERT_EQ(t.extraAtoms.size(), 1u);
  EXPECT_EQ(t.extraAtoms[0], load);
}

TEST(MovieReader, SixtyFourBitSizesAndChunkOffsets) {
  // Atom64 writes the 64-bit size form. 'co64' holds the second chunk's offset, 5 × 2^32 + 7.
  Bytes stbl = Atom64("stbl", {Stsd({Description("avc1")}), Stts({{4, 10}}), Stsc({{1, 2, 1}}),
                               Stsz(100, 4), Co64({1, (5ull << 32) + 7})});
  // The samples are in another file, left unresolved: offsets past 4 GiB need no such file here.
  Bytes dinf = Dref({Full("url ", 0, 0, {Text("media.mov"), U8(0)})});
  Bytes trak = Atom64("trak", {Tkhd(1), Atom("mdia", {Mdhd(30), Hdlr("vide", "", true),
                                                       Atom("minf", {dinf, stbl})})});
  // resolve = false: the 'url ' reference to media.mov is not looked up, so offsets past the end
  // of this file are not checked.
  Loaded l = Load(Cat({Atom64("moov", {Mvhd(), trak}), Atom64("mdat", {Zeros(8)})}), false);
  ASSERT_EQ(l.status, noErr);
  const tvx::SampleTable& s = l.movie->tracks[0]->media.samples;
  ASSERT_EQ(s.Chunks().size(), 2u);
  EXPECT_EQ(s.Chunks()[1].offset, (5ull << 32) + 7);
  // Sample 3 is the second sample in chunk 1: 5 × 2^32 + 7 + 100.
  EXPECT_EQ(s.SampleOffset(3), (5ull << 32) + 107);
}

TEST(MovieReader, CompactSizesSignedOffsetsAndSyncSamples) {
  struct Case {
    int fieldSize;
    Bytes table;
    std::vector<std::uint32_t> sizes;
  } cases[] = {
      {4, Bytes{0x12, 0x3F}, {1, 2, 3, 15}},
      {8, Bytes{1, 2, 200, 255}, {1, 2, 200, 255}},
      {16, Cat({U16(1), U16(300), U16(65535), U16(0)}), {1, 300, 65535, 0}},
  };
  // With a 4-bit field, 0x12 0x3F holds the sizes 1, 2, 3 and 15, high nibble first. Fields of 8
  // and 16 bits are read as whole bytes and big-endian words.
  for (const Case& c : cases) {
    // Three reserved bytes, the field size, the sample count 4, then the packed table.
    Bytes stz2 = Full("stz2", 0, 0, {Zeros(3), U8(c.fieldSize), U32(4), c.table});
    // Version 1 offsets are signed: 2 samples at +20, then 2 at 0xFFFFFFF6, which reads as -10.
    Bytes ctts = Full("ctts", 1, 0, {U32(2), U32(2), U32(20), U32(2), U32(std::uint32_t(-10))});
    Bytes stss = Full("stss", 0, 0, {U32(2), U32(3), U32(1)});  // unordered: players accept it
    Bytes stbl = Atom("stbl", {Stsd({Description("avc1")}), Stts({{4, 10}}), Stsc({{1, 4, 1}}),
                               stz2, Stco({0}), ctts, stss});
    Loaded l = Load(OneTrackMovie(stbl));
    ASSERT_EQ(l.status, noErr) << c.fieldSize;
    const tvx::SampleTable& s = l.movie->tracks[0]->media.samples;
    // Every field size must give the same composition offsets and sync samples. Only the sizes
    // differ between cases.
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(s.SampleSize(i), c.sizes[i]) << c.fieldSize;
    EXPECT_EQ(s.CompositionOffset(1), 20);
    EXPECT_EQ(s.CompositionOffset(3), -10);
    // 'stss' numbers samples from 1, so entries 3 and 1 mark indices 2 and 0.
    EXPECT_TRUE(s.IsSync(0));
    EXPECT_FALSE(s.IsSync(1));
    EXPECT_TRUE(s.IsSync(2));
  }
}

// In the second case one chunk of 3 samples is less than stts's 4. In the third case the row for
// chunk 9 lies past the 2 chunks, so 2 × 2 = 4.
TEST(MovieReader, DisagreeingCountsUseTheSmaller) {
  struct Case {
    Bytes stbl;
    std::uint32_t samples;
  } cases[] = {
      // stsz says 6, stts 4.
      {Atom("stbl", {Stsd({Description("avc1")}), Stts({{4, 10}}), Stsc({{1, 3, 1}}),
                     Stsz(0, 6, {1, 2, 3, 4, 5, 6}), Stco({0, 100})}), 4},
      // The chunks hold only 3 of the 4 samples.
      {Atom("stbl", {Stsd({Description("avc1")}), Stts({{4, 10}}), Stsc({{1, 3, 1}}),
                     Stsz(100, 4), Stco({0})}), 3},
      // stsc rows past the last chunk are ignored.
      {Atom("stbl", {Stsd({Description("avc1")}), Stts({{4, 10}}), Stsc({{1, 2, 1}, {9, 1, 1}}),
                     Stsz(100, 4), Stco({0, 500})}), 4},
  };
  for (const Case& c : cases) {
    Loaded l = Load(OneTrackMovie(c.stbl));
    ASSERT_EQ(l.status, noErr);
    const tvx::SampleTable& s = l.movie->tracks[0]->media.samples;
    EXPECT_EQ(s.SampleCount(), c.samples);
    // Each counted sample keeps its stts duration of 10.
    EXPECT_EQ(s.Duration(), 10 * c.samples);
    EXPECT_TRUE(s.DescriptionsFit(1));
  }
}

TEST(MovieReader, CompressedMovieAtomReadsLikeThePlainOne) {
  Bytes plain = Moov({Mvhd(), VideoTrak(1, DefaultStbl()), VideoTrak(2, DefaultStbl())});
  Bytes packed = Compress(plain);
  Bytes cmov = Atom("moov", {Atom("cmov", {Atom("dcom", {Text("zlib")}),
                                           Atom("cmvd", {U32(plain.size()), packed})})});
  Loaded a = Load(QuickTimeFileWithMedia({plain}));
  Loaded b = Load(QuickTimeFileWithMedia({cmov}));
  ASSERT_EQ(a.status, noErr);
  ASSERT_EQ(b.status, noErr);
  ASSERT_EQ(b.movie->tracks.size(), 2u);
  EXPECT_EQ(b.movie->tracks[1]->media.samples.SampleCount(), 4u);
  EXPECT_EQ(b.movie->Duration(), a.movie->Duration());
  // originMoovSize is the size of the compressed 'moov' on disk, not of the inflated one.
  EXPECT_EQ(b.movie->originMoovSize, cmov.size());
}

TEST(MovieReader, FragmentsAppendTheirSamplesToTheirTracks) {
  // An empty sample table: every sample comes from the fragment below.
  Bytes stbl = Atom("stbl", {Stsd({Description("mp4a")}), Stts({}), Stsc({}), Stsz(0, 0), Stco({})});
  // Written before the samples: an edit of no duration that skips 1024 units of priming.
  Bytes elst = Full("elst", 0, 0, {U32(1), U32(0), U32(1024), U32(0x10000)});
  Bytes trak = Atom("trak", {Tkhd(1), Atom("edts", {elst}),
                             Atom("mdia", {Mdhd(44100), Hdlr("soun", "", false),
                                           Atom("minf", {Dref({SelfRef()}), stbl})})});
  // Defaults: 1024 units per sample, samples are not sync samples.
  Bytes mvex = Atom("mvex", {Full("trex", 0, 0, {U32(1), U32(1), U32(1024), U32(0), U32(0x10000)})});
  // An 'iso6' brand, so the handler name is written without a Pascal length byte.
  Bytes ftyp = Atom("ftyp", {Text("iso6"), U32(0)});
  Bytes moov = Moov({Mvhd(), trak, mvex});
  auto moofWith = [](std::uint32_t dataOffset) {
    Bytes tfhd = Full("tfhd", 0, 0x20000, {U32(1)});  // data offsets count from the 'moof'
    // Two samples at the data offset, the first a sync sample; then one more right after them.
    Bytes run1 = Full("trun", 0, 0x205, {U32(2), U32(dataOffset), U32(0), U32(10), U32(20)});
    // Flags 0x200 give only sizes and no data offset, so this run continues right after the
    // previous one: data + 10 + 20.
    Bytes run2 = Full("trun", 0, 0x200, {U32(1), U32(30)});
    return Atom("moof", {Full("mfhd", 0, 0, {U32(1)}), Atom("traf", {tfhd, run1, run2})});
  };
  // Measured with offset 0: the field has a fixed width, so the real value does not change the
  // size.
  const std::size_t moofSize = moofWith(0).size();
  // moofSize + 8 skips the 'moof' and the 'mdat' header, so the first sample starts at the first
  // byte of the 'mdat' body.
  Bytes file = Cat({ftyp, moov, moofWith(std::uint32_t(moofSize + 8)), Atom("mdat", {Zeros(60)})});
  Loaded l = Load(file);
  ASSERT_EQ(l.status, noErr);
  const tvx::Track& t = *l.movie->tracks[0];
  const tvx::SampleTable& s = t.media.samples;
  ASSERT_EQ(s.SampleCount(), 3u);
  const std::uint64_t data = ftyp.size() + moov.size() + moofSize + 8;
  EXPECT_EQ(s.SampleOffset(0), data);
  EXPECT_EQ(s.SampleOffset(1), data + 10);
  EXPECT_EQ(s.SampleOffset(2), data + 30);
  EXPECT_EQ(s.SampleSize(2), 30u);
  EXPECT_TRUE(s.IsSync(0));
  EXPECT_FALSE(s.IsSync(1));
  // Three samples at the 'trex' default of 1024 units each.
  EXPECT_EQ(s.Duration(), 3072);
  // The edit now covers the media after the priming: 2048 units at 44100 is 27.9 at 600.
  ASSERT_EQ(t.edits.size(), 1u);
  EXPECT_EQ(t.edits[0].mediaTime, 1024);
  EXPECT_EQ(t.edits[0].duration, 28);
}

// One value for "undetermined" whichever way a file says it; real languages kept as stored.
TEST(MovieReader, NormalisesMediaLanguages) {
  struct Case {
    const char* name;
    std::uint16_t stored, read;
  };
  const Case cases[] = {
      {"ISO und", 0x55C4, 0x7FFF},
      {"Macintosh unspecified", 0x7FFF, 0x7FFF},
      {"Macintosh code naming no language", 100, 0x7FFF},
      {"packed code that is not three letters", 0x0400, 0x7FFF},
      {"pad bit set", 0x8000 | 0x15C7, 0x7FFF},
      {"Macintosh English", 0, 0},
      {"Macintosh French", 1, 1},
      {"ISO fra", 0x1A41, 0x1A41},
  };
  // The stored code goes into 'mdhd', and the read value is compared after normalisation.
  for (const Case& c : cases) {
    Bytes trak = Atom("trak", {Tkhd(1), Atom("mdia", {Mdhd(30, c.stored), Hdlr("vide", "Video", true),
                                                      Atom("minf", {Dref({SelfRef()}), DefaultStbl()})})});
    Loaded l = Load(QuickTimeFileWithMedia({Moov({Mvhd(), trak})}));
    ASSERT_EQ(l.status, noErr) << c.name;
    EXPECT_EQ(l.movie->tracks[0]->media.language, c.read) << c.name;
  }
}

// Rate 0 is a dwell and stays one; a negative rate, which no player honours, reads as 1.
TEST(MovieReader, EditRatesDwellKeptNegativeReadAsOne) {
  struct Case {
    const char* name;
    std::uint32_t stored;
    Fixed read;
  };
  const Case cases[] = {
      {"dwell", 0, 0},
      {"half speed", 0x8000, 0x8000},
      {"negative", 0xFFFF0000u, fixed1},
  };
  for (const Case& c : cases) {
    // One edit of 600 movie units from media time 20, with the rate word as stored. 0xFFFF0000 is
    // -1.0 in 16.16.
    Bytes elst = Full("elst", 0, 0, {U32(1), U32(600), U32(20), U32(c.stored)});
    Loaded l = Load(QuickTimeFileWithMedia({Moov({Mvhd(), VideoTrak(1, DefaultStbl(), {Atom("edts", {elst})})})}));
    ASSERT_EQ(l.status, noErr) << c.name;
    ASSERT_EQ(l.movie->tracks[0]->edits.size(), 1u) << c.name;
    // The media time is kept whatever the rate.
    EXPECT_EQ(l.movie->tracks[0]->edits[0].mediaTime, 20) << c.name;
    EXPECT_EQ(l.movie->tracks[0]->edits[0].rate, c.read) << c.name;
  }
}

// A media that names no data file (no 'dinf', or a 'dref' without entries) has its samples in the
// movie's own file, as players read it: it gets a self reference to that file, whose size then
// bounds its samples like any other's.
TEST(MovieReader, MediaThatNamesNoDataFileIsInItsOwnFile) {
  struct Case {
    const char* name;
    Bytes dinf;
    std::uint32_t chunkOffset;
    OSErr status;
  };
  const Case cases[] = {
      {"no dinf", {}, 1000, noErr},
      {"empty dref", Dref({}), 1000, noErr},
      {"no dinf, samples past the file's end", {}, 1u << 20, invalidSampleTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stbl = Atom("stbl", {Stsd({Description("avc1")}), Stts({{4, 10}}), Stsc({{1, 4, 1}}),
                                     Stsz(100, 4), Stco({c.chunkOffset})});
    const Bytes trak = Atom("trak", {Tkhd(1), Atom("mdia", {Mdhd(30), Hdlr("vide", "Video", true),
                                                            Atom("minf", {Full("vmhd", 0, 1, {Zeros(8)}),
                                                                          c.dinf, stbl})})});
    TempFolder folder;
    const std::string path = folder.Write("movie.mov", QuickTimeFileWithMedia({Moov({Mvhd(), trak})}));
    Loaded l = LoadPath(path);
    ASSERT_EQ(l.status, c.status);
    // The failing case has no movie to inspect.
    if (c.status != noErr) continue;
    const tvx::Media& media = l.movie->tracks.at(0)->media;
    ASSERT_EQ(media.dataRefs.size(), 1u);
    EXPECT_EQ(media.dataRefs[0].kind, tvx::DataRef::Kind::Self);
    EXPECT_EQ(media.dataRefs[0].resolvedPath, path);
  }
}
