// Malformed movies: each defect gives its status and no movie, never a crash, a hang or a large
// allocation.
#include <gtest/gtest.h>
#include <zlib.h>

#include "movie_loader.h"
#include "platform/read/compressed_movie.h"

using namespace readtest;

namespace {

// Puts the given sample table into a whole file with one video track (id 1) and a movie header, so
// each case below differs only in its 'stbl'. Per MediaThatNamesNoDataFileIsInItsOwnFile, a track
// like this reads its samples from the file itself.
Bytes WithStbl(const Bytes& stbl) { return QuickTimeFile({Moov({Mvhd(), VideoTrak(1, stbl)})}); }

// Always puts one 'avc1' description first, so description index 1 is valid and a case can make
// only index 2 or higher point past 'stsd'. The four tables are added in the order given.
Bytes StblWith(const Bytes& stts, const Bytes& stsc, const Bytes& stsz, const Bytes& stco) {
  return Atom("stbl", {Stsd({Description("avc1")}), stts, stsc, stsz, stco});
}

// Deflates movieAtom at zlib level 9 and wraps it as moov/cmov, with a 'dcom' naming the
// compressor and a 'cmvd' that starts with the declared inflated size. declared is written as
// given and is not checked against the real size, so a case can overstate or understate it. keep
// cuts the stream: SIZE_MAX keeps all of it, while 30 keeps only its first 30 bytes.
Bytes Compressed(const Bytes& movieAtom, std::uint32_t declared, std::size_t keep = SIZE_MAX,
                 const char* compressor = "zlib") {
  // compressBound gives the largest output deflate can produce. compress2 then lowers size to the
  // number of bytes it actually wrote.
  uLongf size = compressBound(movieAtom.size());
  Bytes packed(size);
  compress2(packed.data(), &size, movieAtom.data(), movieAtom.size(), 9);
  // Whichever is smaller, the real stream length or keep, sets the length, so keep cuts the stream
  // but never adds to it.
  packed.resize(std::min<std::size_t>(size, keep));
  return Atom("moov", {Atom("cmov", {Atom("dcom", {Text(compressor)}),
                                     Atom("cmvd", {U32(declared), packed})})});
}

// One malformed file: a label streamed into each failed expectation, the file's bytes, and the
// status the reader must return.
struct Case {
  const char* what;
  Bytes file;
  OSErr status;
};

}  // namespace

TEST(MalformedMovie, EachDefectHasItsStatus) {
  // A valid movie atom, used as the payload of the compressed cases so that any failure comes only
  // from the compression wrapper.
  const Bytes plain = Moov({Mvhd(), VideoTrak(1, DefaultStbl())});
  // The 'free' atom holds 1 << 20 = 1,048,576 zero bytes, so the movie atom inflates to over a
  // megabyte from a tiny deflate stream.
  const Bytes padded = Moov({Mvhd(), Atom("free", {Zeros(std::size_t(1) << 20)})});
  // An 'mdhd' whose body is just two 32-bit words, 8 bytes in all, so the fields after the version
  // and flags word are cut off.
  const Bytes mdhdCut = Atom("mdhd", {U32(0), U32(0)});
  // Structural defects, such as sizes past a parent, counts larger than their atom, cut headers
  // and bad compression, expect badPublicMovieAtom. Tables that fit but contradict each other
  // expect invalidSampleTable. Input with no movie expects noMovieFound. For example, an stts
  // count of 0x10000000 entries at 8 bytes each would need 2 GiB, yet the atom holds one entry. A
  // co64 count of 3 comes with only one 8-byte offset. In the 2^62 case, 0xFFFFFFFF samples of
  // 0xFFFFFFFF units each come to nearly 2^64.
  const Case cases[] = {
      {"child smaller than its header", QuickTimeFile({Moov({Mvhd(), AtomSized(4, "trak")})}),
       badPublicMovieAtom},
      {"child past its parent",
       QuickTimeFile({Moov({Mvhd(), AtomSized(4000, "trak", {Tkhd(1)})})}), badPublicMovieAtom},
      {"64-bit size past its parent",
       QuickTimeFile({Moov({Mvhd(), Cat({U32(1), Text("trak"), U64(1ull << 40)})})}),
       badPublicMovieAtom},
      {"stts count larger than its atom",
       WithStbl(StblWith(Full("stts", 0, 0, {U32(0x10000000), U32(4), U32(10)}),
                         Stsc({{1, 2, 1}}), Stsz(100, 4), Stco({0, 0}))),
       badPublicMovieAtom},
      {"stsz count larger than its atom",
       WithStbl(StblWith(Stts({{4, 10}}), Stsc({{1, 2, 1}}),
                         Full("stsz", 0, 0, {U32(0), U32(0xFFFFFFFF), U32(1)}), Stco({0, 0}))),
       badPublicMovieAtom},
      {"co64 count larger than its atom",
       WithStbl(StblWith(Stts({{4, 10}}), Stsc({{1, 2, 1}}), Stsz(100, 4),
                         Full("co64", 0, 0, {U32(3), U64(0)}))),
       badPublicMovieAtom},
      {"stz2 field size 12",
       WithStbl(StblWith(Stts({{4, 10}}), Stsc({{1, 2, 1}}),
                         Full("stz2", 0, 0, {Zeros(3), U8(12), U32(4), Zeros(6)}), Stco({0, 0}))),
       badPublicMovieAtom},
      {"stsc first chunk 0",
       WithStbl(StblWith(Stts({{4, 10}}), Stsc({{0, 2, 1}}), Stsz(100, 4), Stco({0, 0}))),
       invalidSampleTable},
      {"stsc chunks not increasing",
       WithStbl(StblWith(Stts({{4, 10}}), Stsc({{1, 1, 1}, {3, 1, 1}, {2, 1, 1}}), Stsz(100, 4),
                         Stco({0, 0, 0, 0}))),
       invalidSampleTable},
      {"stsc description index past stsd",
       WithStbl(StblWith(Stts({{4, 10}}), Stsc({{1, 2, 2}}), Stsz(100, 4), Stco({0, 0}))),
       invalidSampleTable},
      {"samples without chunk offsets",
       WithStbl(Atom("stbl", {Stsd({Description("avc1")}), Stts({{4, 10}}), Stsc({{1, 2, 1}}),
                              Stsz(100, 4)})),
       invalidSampleTable},
      {"media longer than 2^62 units",
       WithStbl(StblWith(Stts({{0xFFFFFFFF, 0xFFFFFFFF}}), Stsc({{1, 0xFFFFFFFF, 1}}),
                         Stsz(1, 0xFFFFFFFF), Stco({0}))),
       invalidSampleTable},
      {"sample description smaller than 16 bytes",
       WithStbl(Atom("stbl", {Full("stsd", 0, 0, {U32(1), Atom("avc1", {Zeros(4)})})})),
       badPublicMovieAtom},
      {"elst count larger than its atom",
       QuickTimeFile({Moov({Mvhd(), VideoTrak(1, DefaultStbl(),
                                               {Atom("edts", {Full("elst", 0, 0, {U32(2), Zeros(12)})})})})}),
       badPublicMovieAtom},
      {"dref count larger than its atom",
       QuickTimeFile({Moov({Mvhd(), Atom("trak", {Tkhd(1), Atom("mdia", {Mdhd(30), Atom("minf", {
           Atom("dinf", {Full("dref", 0, 0, {U32(1000), SelfRef()})})})})})})}),
       badPublicMovieAtom},
      {"cut media header",
       QuickTimeFile({Moov({Mvhd(), Atom("trak", {Tkhd(1), Atom("mdia", {mdhdCut})})})}),
       badPublicMovieAtom},
      {"cut movie header", QuickTimeFile({Moov({Atom("mvhd", {Zeros(20)})})}), badPublicMovieAtom},
      {"no movie header", QuickTimeFile({Moov({VideoTrak(1, DefaultStbl())})}), invalidMovie},
      {"no movie atom", QuickTimeFile({Atom("mdat", {Zeros(64)})}), noMovieFound},
      {"an MP3 file", Cat({Text("ID3"), U8(4), Zeros(6), Bytes(200, 0xFF)}), noMovieFound},
      {"an empty file", Bytes{}, noMovieFound},
      {"movie atom past the end of the file", Cat({Atom("ftyp", {Text("qt  ")}), AtomSized(5000, "moov", {Mvhd()})}),
       eofErr},
      {"compressed movie inside a compressed movie",
       QuickTimeFile({Compressed(Compressed(plain, plain.size()), 1000)}), badPublicMovieAtom},
      {"huge declared inflated size", QuickTimeFile({Compressed(plain, 0xFFFFFFF0)}), badPublicMovieAtom},
      // A stream of zeros inflates a thousand times over: no movie header does.
      {"inflates beyond what sample tables compress to",
       QuickTimeFile({Compressed(padded, std::uint32_t(padded.size()))}), badPublicMovieAtom},
      {"declared size smaller than the stream", QuickTimeFile({Compressed(plain, 40)}), badPublicMovieAtom},
      {"cut zlib stream", QuickTimeFile({Compressed(plain, plain.size(), 30)}), badPublicMovieAtom},
      {"not zlib", QuickTimeFile({Compressed(plain, plain.size(), SIZE_MAX, "lzma")}), featureUnsupported},
      {"inflated bytes are not a movie atom",
       QuickTimeFile({Compressed(Atom("free", {Zeros(64)}), 72)}), badPublicMovieAtom},
  };
  // Each file goes through a fresh temporary folder. Both expectations carry the label, so a
  // failure names its case.
  for (const Case& c : cases) {
    Loaded l = Load(c.file);
    EXPECT_EQ(l.status, c.status) << c.what;
    // On every failing status the loader hands back no movie at all, not even a partly built one.
    EXPECT_EQ(l.movie, nullptr) << c.what;
  }
}

TEST(MalformedMovie, ZeroSizeAtomsRunToTheEndOfTheirContainer) {
  // A zero size means "to the end": a trak of size 0 swallows what follows, and a top-level
  // movie atom of size 0 runs to the end of the file. Neither loops.
  Bytes swallowing = QuickTimeFile({Moov({Mvhd(), AtomSized(0, "trak", {Tkhd(1), Atom("mdia", {Mdhd(30)})}),
                                          VideoTrak(2, DefaultStbl())})});
  // The size-0 'trak' runs to the end of 'moov', so VideoTrak(2, ...) is read as bytes inside
  // track 1 and never as a second track.
  Loaded l = Load(swallowing);
  ASSERT_EQ(l.status, noErr);
  // Track 1 has only a header and an 'mdhd', with no 'minf' and no samples, yet the movie still
  // loads with noErr.
  ASSERT_EQ(l.movie->tracks.size(), 1u);
  EXPECT_EQ(l.movie->tracks[0]->id, 1u);
  // The swallowed 'trak' is out of place: not kept to be written back, where a player would
  // take it for a track of its own.
  EXPECT_TRUE(l.movie->tracks[0]->extraAtoms.empty());

  // The movie atom comes last, after the media data, so its size of 0 reaches exactly to the end
  // of the file.
  Bytes toEnd = Cat({Atom("ftyp", {Text("qt  ")}), MediaData(),
                     AtomSized(0, "moov", {Mvhd(), VideoTrak(1, DefaultStbl())})});
  l = Load(toEnd);
  ASSERT_EQ(l.status, noErr);
  EXPECT_EQ(l.movie->tracks.size(), 1u);
}

TEST(MalformedMovie, HugeCountsWithoutTablesAllocateNothing) {
  // Constant sizes and one duration run describe 4 billion one-byte samples in a few bytes. In
  // another file they may exist: the table stays run-length. In this small file they cannot.
  Bytes stbl = StblWith(Stts({{0xFFFFFFFF, 1}}), Stsc({{1, 0xFFFFFFFF, 1}}), Stsz(1, 0xFFFFFFFF),
                        Stco({0}));
  // An 'alis' data reference made only of zeros. With resolve set to false it is not looked up, so
  // the samples count as being in some other file.
  const Bytes elsewhere = Full("alis", 0, 0, {Zeros(40)});  // a reference left unresolved
  Bytes trak = Atom("trak", {Tkhd(1), Atom("mdia", {Mdhd(30), Hdlr("vide", "Video", true),
                                                    Atom("minf", {Dref({elsewhere}), stbl})})});
  // resolve = false skips the check of sample ranges against a data file, which is why 4 billion
  // one-byte samples from offset 0 are accepted here.
  Loaded l = Load(QuickTimeFile({Moov({Mvhd(), trak})}), false);
  ASSERT_EQ(l.status, noErr);
  const tvx::SampleTable& s = l.movie->tracks[0]->media.samples;
  // 0xFFFFFFFF is 4,294,967,295 samples, all counted from the run-length tables without expanding
  // them.
  EXPECT_EQ(s.SampleCount(), 0xFFFFFFFFu);
  // The constant size of 1 means no per-sample size list is built. The single stts run stays a
  // single duration entry.
  EXPECT_TRUE(s.Sizes().empty());
  EXPECT_EQ(s.Durations().size(), 1u);

  // Through WithStbl the same table refers to the file itself, whose few hundred bytes cannot hold
  // 4 GiB of samples starting at offset 0.
  EXPECT_EQ(Load(WithStbl(stbl)).status, invalidSampleTable);
}

// Samples of the file itself must end inside it; one byte further is already too far.
TEST(MalformedMovie, SelfSamplesMustEndInsideTheFile) {
  // An 'ftyp' of 8 + 12 = 20 bytes that is placed before the movie. Its length is part of the
  // chunk offset computed below.
  const Bytes head = Atom("ftyp", {Text("qt  "), U32(0x200), Text("qt  ")});
  const struct {
    std::vector<std::uint32_t> sizes;
    OSErr status;
  } cases[] = {{{60, 40}, noErr}, {{60, 41}, invalidSampleTable}};
  for (const auto& c : cases) {
    // Stsz(0, 2, sizes) has a constant size of 0, so the per-sample sizes are read from the list.
    // The movie is built once with offset 0 only to measure it. The 'stco' field has a fixed
    // width, so the real offset does not change the size.
    auto movie = [&](std::uint32_t at) {
      return Moov({Mvhd(), VideoTrak(1, StblWith(Stts({{2, 10}}), Stsc({{1, 2, 1}}),
                                                 Stsz(0, 2, c.sizes), Stco({at})))});
    };
    // Offset of the first byte of the 'mdat' body: the ftyp, then the movie, then the 8-byte
    // 'mdat' header. The chunk starts there and runs at + 100 or at + 101.
    const std::uint32_t at = std::uint32_t(head.size() + movie(0).size() + 8);
    const Bytes file = Cat({head, movie(at), Atom("mdat", {Zeros(100)})});  // the media ends it
    // The second size tells the two cases apart in a failure message.
    EXPECT_EQ(Load(file).status, c.status) << c.sizes[1];
  }
}
