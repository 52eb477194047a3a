// The movie atom on a small synthetic movie, checked byte by byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "box_tree.h"
#include "platform/write/atoms/edit_list_writer.h"
#include "platform/write/atoms/movie_atom_writer.h"
#include "synthetic_movie.h"
#include "unit/model/table_edits.h"

using namespace write_test;

namespace {

// The serialized movie atom and the parsed tree of its single top-level box; each Box's body,
// offset and size index into bytes, so the two must stay together.
struct Written {
  std::vector<std::uint8_t> bytes;
  Box moov;
};

// Builds the atom, filling in a default output path when the options leave it empty, then parses
// the bytes and expects exactly one top-level box. If parsing fails, moov stays
// default-constructed, so a later Find returns null and the caller's ASSERT_NE stops the test.
Written Write(const tvx::Movie& movie, tvx::MovieAtomOptions options = {}) {
  Written w;
  if (options.outputPath.empty()) options.outputPath = "/work/out/ref.mov";
  EXPECT_EQ(tvx::BuildMovieAtom(movie, options, &w.bytes), noErr);
  std::vector<Box> top;
  std::string error;
  EXPECT_TRUE(ParseBoxes(w.bytes, 0, w.bytes.size(), &top, &error)) << error;
  EXPECT_EQ(top.size(), 1u);
  if (!top.empty()) w.moov = top.front();
  return w;
}

// Reads the four bytes at an offset as a string, to compare four-character codes. There is no
// bounds check, so the offset must lie at least four bytes before the end.
std::string TypeAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::string(b.begin() + long(at), b.begin() + long(at) + 4);
}

}  // namespace

TEST(MovieAtomWriter, LaysOutEveryBoxOfATwoTrackMovie) {
  auto movie = NewMovie();
  tvx::Track* video = AddVideoTrack(*movie, "/work/media/a.mov");
  AddSoundTrack(*movie, "/work/media/a.mov");
  video->userData.items.push_back({FOUR_CHAR_CODE("name"), {'c', 'a', 'm'}});
  movie->userData.items.push_back({FOUR_CHAR_CODE("\xA9" "nam"), {0, 1, 0, 0, 'x'}});
  Written w = Write(*movie);
  const auto& b = w.bytes;

  // Version 0 mvhd layout: version and flags, creation and modification times, then the time scale
  // at 12 and the duration at 16.
  const Box* mvhd = w.moov.Find("mvhd");
  ASSERT_NE(mvhd, nullptr);
  EXPECT_EQ(b[mvhd->body], 0);                        // version 0: times fit
  EXPECT_EQ(U32(b, mvhd->body + 12), 600u);           // time scale
  // The video media lasts 6 units at scale 30, one fifth of a second, which is 120 units at the
  // movie's scale of 600.
  EXPECT_EQ(U32(b, mvhd->body + 16), 120u);           // longest track
  // The two tracks get IDs 1 and 2, so the next free ID is 3.
  EXPECT_EQ(U32(b, mvhd->body + 96), 3u);             // next track ID
  ASSERT_NE(w.moov.Find("udta/\xA9nam"), nullptr);

  auto traks = w.moov.All("trak");
  ASSERT_EQ(traks.size(), 2u);
  const Box* vt = traks[0];
  const Box* tkhd = vt->Find("tkhd");
  // The low 24 bits of the tkhd's first word are its flags: 1 for enabled plus 2 for in movie.
  EXPECT_EQ(U32(b, tkhd->body) & 0xFFFFFF, 3u);       // enabled, in movie
  EXPECT_EQ(U32(b, tkhd->body + 12), 1u);             // ID
  EXPECT_EQ(U32(b, tkhd->body + 20), 120u);           // duration in movie time
  // Width is stored as 16.16 fixed point.
  EXPECT_EQ(U32(b, tkhd->body + 76), 320u << 16);     // width
  EXPECT_EQ(U32(b, traks[1]->Find("tkhd")->body + 12), 2u);
  EXPECT_EQ(U16(b, traks[1]->Find("tkhd")->body + 34), 1u);      // alternate group
  EXPECT_EQ(U16(b, traks[1]->Find("tkhd")->body + 36), 0x100u);  // volume
  ASSERT_NE(vt->Find("udta/name"), nullptr);

  const Box* mdhd = vt->Find("mdia/mdhd");
  EXPECT_EQ(U32(b, mdhd->body + 12), 30u);
  EXPECT_EQ(U32(b, mdhd->body + 16), 6u);
  const Box* hdlr = vt->Find("mdia/hdlr");
  EXPECT_EQ(TypeAt(b, hdlr->body + 4), "mhlr");
  EXPECT_EQ(TypeAt(b, hdlr->body + 8), "vide");
  // The name follows version and flags (4), component type and subtype (8) and manufacturer, flags
  // and mask (12), so it starts at 24. Its length byte of 5 plus "Video" gives a box of 8 + 24 + 1
  // + 5 = 38 bytes.
  EXPECT_EQ(b[hdlr->body + 24], 5);                   // Pascal "Video"
  EXPECT_EQ(hdlr->size, 8u + 24 + 1 + 5);
  ASSERT_NE(vt->Find("mdia/minf/vmhd"), nullptr);     // default header when none was read
  ASSERT_NE(traks[1]->Find("mdia/minf/smhd"), nullptr);
  const Box* dhlr = vt->Find("mdia/minf/hdlr");
  ASSERT_NE(dhlr, nullptr);
  EXPECT_EQ(TypeAt(b, dhlr->body + 4), "dhlr");
  EXPECT_EQ(TypeAt(b, dhlr->body + 8), "alis");

  const Box* stbl = vt->Find("mdia/minf/stbl");
  ASSERT_NE(stbl, nullptr);
  std::vector<std::string> order;
  for (const Box& c : stbl->children) order.push_back(c.type);
  // Both the presence and the order of the sample table boxes are checked exactly.
  EXPECT_EQ(order, (std::vector<std::string>{"stsd", "stts", "ctts", "stss", "stsc", "stsz", "stco"}));
  const Box* stts = stbl->Find("stts");
  EXPECT_EQ(U32(b, stts->body + 4), 1u);              // one run of 6 x 1
  const Box* stss = stbl->Find("stss");
  EXPECT_EQ(U32(b, stss->body + 4), 2u);
  EXPECT_EQ(U32(b, stss->body + 8), 1u);              // 1-based
  EXPECT_EQ(U32(b, stss->body + 12), 4u);
  const Box* stsc = stbl->Find("stsc");
  // An stsc entry holds first chunk, samples per chunk and description index, starting at body+8,
  // so body+12 is the sample count of the single entry.
  EXPECT_EQ(U32(b, stsc->body + 4), 1u);              // 3 chunks of 2 merge into one entry
  EXPECT_EQ(U32(b, stsc->body + 12), 2u);
  const Box* stsz = stbl->Find("stsz");
  // The uniform size field at body+4 is 0 when a per-sample table follows. The count is at body+8
  // and the entries start at body+12, so body+12+5*4 is the sixth sample's size.
  EXPECT_EQ(U32(b, stsz->body + 4), 0u);              // sizes differ: a table
  EXPECT_EQ(U32(b, stsz->body + 8), 6u);
  EXPECT_EQ(U32(b, stsz->body + 12 + 5 * 4), 15u);
  const Box* stco = stbl->Find("stco");
  EXPECT_EQ(U32(b, stco->body + 4), 3u);
  // Offsets start at body+8, so body+16 is the third chunk's offset.
  EXPECT_EQ(U32(b, stco->body + 16), 1400u);

  const Box* soundStbl = traks[1]->Find("mdia/minf/stbl");
  EXPECT_EQ(soundStbl->Find("ctts"), nullptr);        // no offsets
  EXPECT_EQ(soundStbl->Find("stss"), nullptr);        // all sync
  EXPECT_EQ(U32(b, soundStbl->Find("stsz")->body + 4), 4u);  // constant size
  // 8 bytes of header, 4 of version and flags, 4 of uniform size and 4 of count: with a constant
  // size no table follows.
  EXPECT_EQ(soundStbl->Find("stsz")->size, 20u);
}

// A single negative composition offset forces ctts version 1. The first entry's offset, at body+12
// after version and flags, count and sample count, holds -1 in two's complement.
TEST(MovieAtomWriter, NegativeCompositionOffsetsNeedCttsVersion1) {
  auto movie = NewMovie();
  tvx::Track* t = AddVideoTrack(*movie, "/work/media/a.mov");
  table_edits::EditTable(t->media.samples, 1, [](tvx::SampleTableBuilder& b) {
    // Runs are (sample count, value) pairs: one sample offset by -1, then five at 0.
    b.MutableCompositionOffsets() = {{1, -1}, {5, 0}};
  });
  Written w = Write(*movie);
  const Box* ctts = w.moov.Find("trak/mdia/minf/stbl/ctts");
  ASSERT_NE(ctts, nullptr);
  EXPECT_EQ(w.bytes[ctts->body], 1);
  EXPECT_EQ(U32(w.bytes, ctts->body + 12), 0xFFFFFFFFu);
}

// Edits can leave empty runs, equal neighbouring runs and chunks of no samples in the model;
// the tables are written without them, chunks renumbered over the ones that hold samples.
TEST(MovieAtomWriter, WritesRunsMergedAndSkipsEmptyChunks) {
  // Durations {2,10},{0,7},{3,10},{1,20}: the empty run is dropped and 2+3 samples of 10 merge
  // into {5,10}. The composition offsets collapse the same way into {3,5},{3,-2}. Chunks are
  // (offset, first sample, description): the chunk at 200 starts where the next one does, so it
  // holds nothing.
  auto movie = NewMovie();
  tvx::Track* t = AddVideoTrack(*movie, "/work/media/a.mov");
  tvx::SampleTableBuilder s;
  s.SetSampleCount(6);
  s.MutableSizes() = {1, 2, 3, 4, 5, 6};
  s.MutableDurations() = {{2, 10}, {0, 7}, {3, 10}, {1, 20}};
  s.MutableCompositionOffsets() = {{2, 5}, {0, 9}, {1, 5}, {3, -2}};
  s.MutableChunks() = {{100, 0, 1}, {200, 2, 1}, {300, 2, 1}, {400, 4, 1}, {500, 5, 1}};
  t->media.samples = table_edits::Finished(std::move(s));
  Written w = Write(*movie);
  const auto& b = w.bytes;
  const Box* stbl = w.moov.Find("trak/mdia/minf/stbl");
  ASSERT_NE(stbl, nullptr);

  // Reads an entry table's count from body+4 and checks the box size is 16 (header, version and
  // flags, count) plus count times width 4-byte words. It returns the words flattened; a missing
  // box yields an empty vector after a failed expectation.
  auto entries = [&](const char* type, std::size_t width) {
    const Box* box = stbl->Find(type);
    EXPECT_NE(box, nullptr) << type;
    std::vector<std::uint32_t> values;
    if (box == nullptr) return values;
    const std::uint32_t count = U32(b, box->body + 4);
    EXPECT_EQ(box->size, 16 + std::size_t(count) * width * 4) << type;
    for (std::size_t i = 0; i < count * width; ++i) values.push_back(U32(b, box->body + 8 + 4 * i));
    return values;
  };
  EXPECT_EQ(entries("stts", 2), (std::vector<std::uint32_t>{5, 10, 1, 20}));
  EXPECT_EQ(b[stbl->Find("ctts")->body], 1);  // a negative offset
  EXPECT_EQ(entries("ctts", 2), (std::vector<std::uint32_t>{3, 5, 3, 0xFFFFFFFEu}));
  // After the empty chunk is dropped, the chunks at 100, 300, 400 and 500 become 1 to 4. Chunks 1
  // and 2 each hold 2 samples and share one entry; chunk 3 starts a run of 1 sample per chunk.
  EXPECT_EQ(entries("stsc", 3), (std::vector<std::uint32_t>{1, 2, 1, 3, 1, 1}));
  EXPECT_EQ(entries("stco", 1), (std::vector<std::uint32_t>{100, 300, 400, 500}));
}

// co64 is used only when some offset exceeds 32 bits. 0xFFFFFFFF still fits in stco, and the large
// offset is put in a middle chunk so that more than the first or last chunk must be examined.
TEST(MovieAtomWriter, ChoosesCo64ByTheLargestOffset) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> offsets;
    const char* box;
  };
  const Case cases[] = {
      {"all small", {8, 4096, 100000}, "stco"},
      {"exactly 32 bits", {0xFFFFFFFFull, 8}, "stco"},
      {"large in a middle chunk", {8, 0x100000010ull, 64}, "co64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto movie = NewMovie();
    tvx::Track* t = AddSoundTrack(*movie, "/work/media/a.mov");
    tvx::SampleTableBuilder s;
    // Each appended sample ends up in a chunk of its own, which is why the table's count equals
    // the number of offsets.
    for (std::size_t i = 0; i < c.offsets.size(); ++i) s.AppendSample(c.offsets[i], 4, 2, 0, true, 1, true);
    t->media.samples = table_edits::Finished(std::move(s));
    Written w = Write(*movie);
    const Box* table = w.moov.Find(std::string("trak/mdia/minf/stbl/") + c.box);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(U32(w.bytes, table->body + 4), c.offsets.size());
    for (std::size_t i = 0; i < c.offsets.size(); ++i) {
      // co64 entries are 8 bytes wide and stco entries 4.
      std::uint64_t v = std::string(c.box) == "co64" ? U64(w.bytes, table->body + 8 + 8 * i)
                                                     : U32(w.bytes, table->body + 8 + 4 * i);
      EXPECT_EQ(v, c.offsets[i]);
    }
  }
}

// IDs 7, 3 and 12 become 1, 2 and 3 in track order, so the chap reference to sound and then text
// must read 3, 2. The sync reference points only at a track outside the movie.
TEST(MovieAtomWriter, RenumbersTrackIdsAndTheirReferences) {
  auto movie = NewMovie();
  tvx::Track* video = AddVideoTrack(*movie, "/work/media/a.mov");
  tvx::Track* text = AddSoundTrack(*movie, "/work/media/a.mov");
  tvx::Track* sound = AddSoundTrack(*movie, "/work/media/a.mov");
  video->id = 7;
  text->id = 3;
  sound->id = 12;
  tvx::Track gone;  // a track no longer in the movie
  video->references.push_back({FOUR_CHAR_CODE("chap"), {sound, text}});
  video->references.push_back({FOUR_CHAR_CODE("sync"), {&gone}});
  Written w = Write(*movie);
  auto traks = w.moov.All("trak");
  ASSERT_EQ(traks.size(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(U32(w.bytes, traks[i]->Find("tkhd")->body + 12), i + 1);
  const Box* tref = traks[0]->Find("tref");
  ASSERT_NE(tref, nullptr);
  ASSERT_EQ(tref->children.size(), 1u);  // the reference to a missing track is dropped
  const Box* chap = tref->Find("chap");
  // 8 bytes of header plus two 4-byte track IDs.
  ASSERT_EQ(chap->size, 16u);
  EXPECT_EQ(U32(w.bytes, chap->body), 3u);
  EXPECT_EQ(U32(w.bytes, chap->body + 4), 2u);
  // A track with no references gets no tref box at all.
  EXPECT_EQ(traks[1]->Find("tref"), nullptr);
}

TEST(EditListWriter, DropsAndMergesEdits) {
  const Fixed half = fixed1 / 2;
  struct Case {
    const char* name;
    std::vector<tvx::Edit> in;
    std::vector<tvx::Edit> out;
  };
  // Movie time scale 600, media time scale 1200: 600 movie units span 1200 media units at rate 1.
  const Case cases[] = {
      {"zero durations dropped", {{0, 5, fixed1}, {600, 0, fixed1}, {0, -1, fixed1}}, {{600, 0, fixed1}}},
      {"continuing edits merge", {{600, 0, fixed1}, {300, 1200, fixed1}}, {{900, 0, fixed1}}},
      {"a gap in media time stays", {{600, 0, fixed1}, {300, 1300, fixed1}}, {{600, 0, fixed1}, {300, 1300, fixed1}}},
      {"rates must match", {{600, 0, half}, {300, 600, fixed1}}, {{600, 0, half}, {300, 600, fixed1}}},
      {"continuing at half rate", {{600, 0, half}, {300, 600, half}}, {{900, 0, half}}},
      {"trailing empty edits dropped", {{600, 0, fixed1}, {100, -1, fixed1}, {50, -1, fixed1}}, {{600, 0, fixed1}}},
      {"leading empty edits kept and merged", {{100, -1, fixed1}, {50, -1, fixed1}, {600, 0, fixed1}},
       {{150, -1, fixed1}, {600, 0, fixed1}}},
      {"only empty edits", {{100, -1, fixed1}}, {}},
      {"a dwell is written as one", {{600, 120, 0}, {300, 120, 0}}, {{900, 120, 0}}},
      {"a dwell then play from its frame", {{600, 120, 0}, {300, 120, fixed1}}, {{600, 120, 0}, {300, 120, fixed1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The arguments after the edits are the movie and media time scales, 600 and 1200. For
    // example, 600 movie units at rate 1 cover 1200 media units, so an edit starting at media time
    // 1200 continues the previous one and merges. At half rate the same 600 units cover only 600
    // media units.
    std::vector<tvx::Edit> got = tvx::EditsToWrite(c.in, 600, 1200);
    ASSERT_EQ(got.size(), c.out.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].duration, c.out[i].duration);
      EXPECT_EQ(got[i].mediaTime, c.out[i].mediaTime);
      EXPECT_EQ(got[i].rate, c.out[i].rate);
    }
  }
}

TEST(MovieAtomWriter, WritesVersion1WhereValuesNeed64Bits) {
  auto movie = NewMovie();
  tvx::Track* t = AddSoundTrack(*movie, "/work/media/a.mov");
  // A duration of 2^32 does not fit in 32 bits.
  t->edits = {{0x100000000ll, 0, fixed1}};
  Written w = Write(*movie);
  const auto& b = w.bytes;
  const Box* elst = w.moov.Find("trak/edts/elst");
  ASSERT_NE(elst, nullptr);
  EXPECT_EQ(b[elst->body], 1);
  // Header 8, version and flags with count 8, and one version 1 entry of 20: 8 duration, 8 media
  // time and 4 rate.
  EXPECT_EQ(elst->size, 8u + 8 + 20);
  EXPECT_EQ(U64(b, elst->body + 8), 0x100000000ull);
  const Box* mvhd = w.moov.Find("mvhd");
  EXPECT_EQ(b[mvhd->body], 1);
  // The version 1 mvhd has version and flags (4), 8-byte creation and modification times and the
  // time scale (4) before its duration, which puts it at 24.
  EXPECT_EQ(U64(b, mvhd->body + 24), 0x100000000ull);
  EXPECT_EQ(b[w.moov.Find("trak/tkhd")->body], 1);
}

TEST(MovieAtomWriter, RefusesInconsistentSampleTables) {
  auto movie = NewMovie();
  tvx::Track* t = AddSoundTrack(*movie, "/work/media/a.mov");
  // The only chunk is pointed at description 2, which the media does not have, so building must
  // fail with invalidSampleTable.
  table_edits::EditTable(t->media.samples, 2,  // the media has only one description
                         [](tvx::SampleTableBuilder& b) { b.MutableChunks().front().descIndex = 2; });
  std::vector<std::uint8_t> out;
  EXPECT_EQ(
      tvx::BuildMovieAtom(*movie, {"/work/out/ref.mov", false, tvx::FileFlavour::kQuickTime}, &out),
      invalidSampleTable);
}

// Small headers and long movies' headers (past 64 KiB, compressed at a quicker level) both
// inflate with zlib to the plain atom.
TEST(MovieAtomWriter, CompressedAtomInflatesToThePlainOne) {
  // 30000 extra samples push the plain atom past 64 KiB (checked below), exercising the second
  // compression path.
  for (std::uint32_t extraSamples : {0u, 30000u}) {
    SCOPED_TRACE(extraSamples);
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    auto movie = NewMovie();
    tvx::Track* video = AddVideoTrack(*movie, "/work/media/a.mov");
    table_edits::EditTable(video->media.samples, 1, [&](tvx::SampleTableBuilder& b) {
      for (std::uint32_t s = 0; s < extraSamples; ++s)
        b.AppendSample(100000 + std::uint64_t(s) * 5000, 1000 + s * 7 % 3001, 20, 0, s % 30 == 0, 1,
                       s % 3 != 1);
    });
    // Both builds run under the same SOURCE_DATE_EPOCH, so their timestamps agree and the inflated
    // atom can equal the plain one byte for byte.
    Written plain = Write(*movie);
    Written packed = Write(*movie, {"/work/out/ref.mov", true, tvx::FileFlavour::kQuickTime});
    ::unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(plain.bytes.size() > (64u << 10), extraSamples > 0);
    const Box* dcom = packed.moov.Find("cmov/dcom");
    const Box* cmvd = packed.moov.Find("cmov/cmvd");
    ASSERT_NE(dcom, nullptr);
    ASSERT_NE(cmvd, nullptr);
    EXPECT_EQ(TypeAt(packed.bytes, dcom->body), "zlib");
    // cmvd's body begins with the 4-byte uncompressed size, followed by the zlib stream; the
    // stream length is the box size minus 8 of header and 4 of size field.
    uLongf size = U32(packed.bytes, cmvd->body);
    ASSERT_EQ(size, plain.bytes.size());
    EXPECT_LT(packed.bytes.size(), plain.bytes.size());
    std::vector<std::uint8_t> inflated(size);
    ASSERT_EQ(uncompress(inflated.data(), &size, packed.bytes.data() + cmvd->body + 4,
                         uLong(cmvd->size - 12)),
              Z_OK);
    EXPECT_EQ(inflated, plain.bytes);
  }
}

// Moving the chunk offsets of a written atom in place gives the atom written for media that
// start that much later; a 32-bit table that would pass 4 GiB refuses, and the atom is kept.
TEST(MovieAtomWriter, ShiftedChunkOffsetsMatchTheAtomWrittenForMovedMedia) {
  const struct {
    const char* what;
    std::uint64_t start;  // where the video's chunks begin
    std::uint64_t by;
    bool shifts;
  } cases[] = {
      {"32-bit offsets", 1000, 65536, true},
      {"64-bit offsets", 0x100000000ull, 3 << 16, true},
      {"32-bit offsets reaching the limit", 0xFFFFFFFFull - 2000 - 65536, 65536, true},
      {"32-bit offsets past 4 GiB", 0xFFFFFFFFull - 2000, 65536, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    auto movie = NewMovie();
    tvx::Track* video = AddVideoTrack(*movie, "/work/out/ref.mov");
    AddSoundTrack(*movie, "/work/out/ref.mov");
    // Moves the video's chunks so the first starts at `to`, keeping their spacing.
    auto moveVideo = [&](std::uint64_t to) {
      table_edits::EditTable(video->media.samples, 1, [&](tvx::SampleTableBuilder& b) {
        const std::uint64_t first = b.Chunks().front().offset;
        for (std::size_t k = 0; k < b.Chunks().size(); ++k)
          b.SetChunkOffset(k, b.Chunks()[k].offset - first + to);
      });
    };
    // Adds `by` to every sound chunk.
    auto moveSound = [&](std::uint64_t by) {
      tvx::SampleTable& t = movie->tracks[1]->media.samples;
      table_edits::EditTable(t, 1, [&](tvx::SampleTableBuilder& b) {
        for (std::size_t k = 0; k < b.Chunks().size(); ++k)
          b.SetChunkOffset(k, b.Chunks()[k].offset + by);
      });
    };
    // The video is placed before building, so the width of its offset table follows `start`.
    moveVideo(c.start);
    std::vector<tvx::ChunkOffsetTable> tables;
    tvx::MovieAtomOptions options{"/work/out/ref.mov", false, tvx::FileFlavour::kQuickTime};
    options.chunkOffsets = &tables;
    std::vector<std::uint8_t> atom;
    ASSERT_EQ(tvx::BuildMovieAtom(*movie, options, &atom), noErr);
    ASSERT_EQ(tables.size(), 2u);
    // The tables record where each track's offset table sits in the atom and whether it holds
    // 64-bit entries.
    EXPECT_EQ(tables[0].wide, c.start > 0xFFFFFFFFull);
    const std::vector<std::uint8_t> before = atom;
    // The shift moves every track's offsets by the same amount. The two 32-bit limit cases differ
    // only in start, so after the shift one stays within 32 bits and the other would overflow.
    ASSERT_EQ(tvx::ShiftChunkOffsets(tables, c.by, &atom), c.shifts);
    if (!c.shifts) {
      EXPECT_EQ(atom, before);
      ::unsetenv("SOURCE_DATE_EPOCH");
      continue;
    }
    // Both tracks are moved by the amount the shift applied to all tables, then rebuilt without
    // the shift for comparison.
    moveVideo(c.start + c.by);
    moveSound(c.by);
    std::vector<std::uint8_t> moved;
    ASSERT_EQ(tvx::BuildMovieAtom(
                  *movie, {"/work/out/ref.mov", false, tvx::FileFlavour::kQuickTime}, &moved),
              noErr);
    ::unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(atom, moved);
  }
}

// An extra raw 'load' atom is attached to the track so the test can check that the MPEG-4 output
// leaves it out.
TEST(MovieAtomWriter, IsoFlavourWritesCStringNamesAndUrlSelfReferences) {
  auto movie = NewMovie();
  tvx::Track* t = AddVideoTrack(*movie, "/work/out/movie.mp4");
  // A raw 8-byte box of type 'load', with its size in the first word.
  t->extraAtoms.push_back({0, 0, 0, 8, 'l', 'o', 'a', 'd'});
  Written w = Write(*movie, {"/work/out/movie.mp4", false, tvx::FileFlavour::kMpeg4});
  const auto& b = w.bytes;
  const Box* hdlr = w.moov.Find("trak/mdia/hdlr");
  EXPECT_EQ(U32(b, hdlr->body + 4), 0u);
  // In the ISO form the name runs from body+24 to the box's end as a NUL-terminated string, with
  // no length byte.
  EXPECT_EQ(std::string(b.begin() + long(hdlr->body) + 24, b.begin() + long(hdlr->offset + hdlr->size)),
            std::string("Video\0", 6));
  EXPECT_EQ(w.moov.Find("trak/mdia/minf/hdlr"), nullptr);
  EXPECT_EQ(w.moov.Find("trak/load"), nullptr);
  const Box* url = w.moov.Find("trak/mdia/minf/dinf/dref/url ");
  ASSERT_NE(url, nullptr);
  // Flag 1 on the url entry marks media held in the same file.
  EXPECT_EQ(U32(b, url->body), 1u);
}

// QuickTime keeps the model's language, Macintosh code or not; MPEG-4 gets the ISO 639-2/T code.
TEST(MovieAtomWriter, WritesEachFileKindsLanguageForm) {
  struct Case {
    const char* name;
    std::uint16_t model, quickTime, iso;
  };
  // In every row the QuickTime value equals the model's. Both "ISO fra" and a Macintosh code show
  // that MPEG-4 may or may not rewrite a value, so a mapping cannot be inferred from a single row.
  const Case cases[] = {
      {"undetermined", 0x7FFF, 0x7FFF, 0x55C4},
      {"Macintosh English", 0, 0, 0x15C7},
      {"Macintosh French", 1, 1, 0x1A41},
      {"Macintosh Simplified Chinese", 33, 33, 0x690F},
      {"ISO ger", 0x1CB2, 0x1CB2, 0x10B5},
      {"ISO fra", 0x1A41, 0x1A41, 0x1A41},
  };
  for (const Case& c : cases) {
    auto movie = NewMovie();
    tvx::Track* t = AddVideoTrack(*movie, "/work/out/movie.mp4");
    t->media.language = c.model;
    for (tvx::FileFlavour flavour : {tvx::FileFlavour::kQuickTime, tvx::FileFlavour::kMpeg4}) {
      const bool iso = flavour == tvx::FileFlavour::kMpeg4;
      Written w = Write(*movie, {"/work/out/movie.mp4", false, flavour});
      const Box* mdhd = w.moov.Find("trak/mdia/mdhd");
      ASSERT_NE(mdhd, nullptr);
      // Version 0 mdhd: version and flags, creation and modification times, scale and duration
      // take 20 bytes, so the language follows.
      EXPECT_EQ(U16(w.bytes, mdhd->body + 20), iso ? c.iso : c.quickTime) << c.name << " iso " << iso;
    }
  }
}
