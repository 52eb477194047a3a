// The child walk every reader goes through: the atom table's rules (first of each kind, the
// right parent) on top of the bounded header decoding.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "atom_builder.h"
#include "movie_loader.h"
#include "platform/io/child_walker.h"

using namespace readtest;
using tvx::SkipReason;
using tvx::SkippedAtom;

namespace {

// Splits a four-character code into its bytes, most significant first, so it can be compared with
// the type strings given to Atom.
std::string Name(OSType t) {
  return {char(t >> 24), char(t >> 16), char(t >> 8), char(t)};
}

// One visitor call: the child's type and the byte count of its payload, header excluded.
struct Visited {
  std::string type;
  std::size_t payload;
  bool operator==(const Visited&) const = default;
};

}  // namespace

TEST(ChildWalker, AppliesTheTableToEachChild) {
  // Each case walks its bytes as the children of parent and records the returned status, the
  // children handed to the visitor, and the children skipped, with reasons. The size-40 'mdia'
  // holds only 16 bytes; the size-4 'tkhd' is smaller than its own 8-byte header. 'smhd' and
  // 'vmhd' count as one kind, so the second is a repeat.
  struct Case {
    const char* what;
    OSType parent;
    Bytes children;
    OSErr status;
    std::vector<Visited> visited;
    std::vector<SkippedAtom> skipped;
  } cases[] = {
      {"a repeat of a first-only kind is passed over", tvx::atom::kTrak,
       Cat({Atom("tkhd", {Zeros(4)}), Atom("tkhd", {Zeros(8)}), Atom("mdia")}), noErr,
       {{"tkhd", 4}, {"mdia", 0}}, {{tvx::atom::kTkhd, SkipReason::kRepeat}}},
      {"the two size tables and the two offset tables are one kind each", tvx::atom::kStbl,
       Cat({Atom("stz2"), Atom("stsz"), Atom("co64"), Atom("stco"), Atom("co64")}), noErr,
       {{"stz2", 0}, {"co64", 0}},
       {{tvx::atom::kStsz, SkipReason::kRepeat},
        {tvx::atom::kStco, SkipReason::kRepeat},
        {tvx::atom::kCo64, SkipReason::kRepeat}}},
      {"kinds that may repeat all count", tvx::atom::kMoov,
       Cat({Atom("trak"), Atom("meta"), Atom("trak"), Atom("meta")}), noErr,
       {{"trak", 0}, {"meta", 0}, {"trak", 0}, {"meta", 0}}, {}},
      {"an atom the table places elsewhere is passed over; an unknown one is handed on",
       tvx::atom::kTrak, Cat({Atom("stbl"), Atom("tapt", {Zeros(4)}), Atom("trak"), Atom("mvhd")}),
       noErr, {{"tapt", 4}},
       {{tvx::atom::kStbl, SkipReason::kWrongParent},
        {tvx::atom::kTrak, SkipReason::kWrongParent},
        {tvx::atom::kMvhd, SkipReason::kWrongParent}}},
      {"a skipped repeat does not hide a later kind", tvx::atom::kMdia,
       Cat({Atom("mdhd"), Atom("mdhd"), Atom("minf")}), noErr, {{"mdhd", 0}, {"minf", 0}},
       {{tvx::atom::kMdhd, SkipReason::kRepeat}}},
      {"a child running past its container stops the walk", tvx::atom::kTrak,
       Cat({Atom("tkhd"), AtomSized(40, "mdia", {Zeros(8)})}), badPublicMovieAtom,
       {{"tkhd", 0}}, {}},
      {"a child whose size is smaller than its header", tvx::atom::kTrak,
       Cat({AtomSized(4, "tkhd"), Zeros(8)}), badPublicMovieAtom, {}, {}},
      {"size 0 runs to the end of the container", tvx::atom::kMoov,
       Cat({Atom("mvhd", {Zeros(4)}), AtomSized(0, "udta", {Zeros(20)})}), noErr,
       {{"mvhd", 4}, {"udta", 20}}, {}},
      {"64-bit sizes", tvx::atom::kStbl, Cat({Atom64("stsd", {Zeros(12)}), Atom64("stsd")}), noErr,
       {{"stsd", 12}}, {{tvx::atom::kStsd, SkipReason::kRepeat}}},
      {"fewer than 8 bytes at the end are padding", tvx::atom::kMinf,
       Cat({Atom("smhd"), Atom("vmhd"), Zeros(7)}), noErr, {{"smhd", 0}},
       {{tvx::atom::kVmhd, SkipReason::kRepeat}}},
      {"top level: the first movie counts, every fragment", tvx::atom::kFile,
       Cat({Atom("ftyp"), Atom("moov"), Atom("moof"), Atom("moov"), Atom("moof")}), noErr,
       {{"ftyp", 0}, {"moov", 0}, {"moof", 0}, {"moof", 0}},
       {{tvx::atom::kMoov, SkipReason::kRepeat}}},
  };
  for (const Case& c : cases) {
    // The second argument is the nesting depth, which CapsNesting raises by one per level.
    tvx::ChildWalker walker(c.parent, 0);
    std::vector<Visited> visited;
    const OSErr status = walker.Walk(
        tvx::ByteReader(c.children.data(), c.children.size()),
        [&](const tvx::AtomHeader& h, tvx::ByteReader payload, tvx::ByteReader) {
          // Payload size excludes the header: 4 for Atom("tkhd", {Zeros(4)}), and 12 for the
          // 64-bit 'stsd', whose header is 16 bytes.
          visited.push_back({Name(h.type), payload.Size()});
          return OSErr(noErr);
        });
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(visited, c.visited) << c.what;
    EXPECT_EQ(walker.Skipped(), c.skipped) << c.what;
    // Here every case skips fewer children than kSkipsKept, so the kept list and the count agree.
    EXPECT_EQ(walker.SkippedCount(), c.skipped.size()) << c.what;
  }
}

TEST(ChildWalker, TellsWhichKindsItTookAndKeepsCountOfEndlessRepeats) {
  // 1002 children: 'stz2' is taken as the size-table kind and 'stco' as the offset-table kind, and
  // all 1000 'stsz' that follow are repeats.
  Bytes stbl = Cat({Atom("stz2"), Atom("stco")});
  for (int i = 0; i < 1000; ++i) stbl = Cat({stbl, Atom("stsz")});
  tvx::ChildWalker walker(tvx::atom::kStbl, 0);
  ASSERT_EQ(walker.Walk(tvx::ByteReader(stbl.data(), stbl.size()),
                        [](const tvx::AtomHeader&, tvx::ByteReader, tvx::ByteReader) {
                          return OSErr(noErr);
                        }),
            noErr);
  EXPECT_TRUE(walker.Took(tvx::atom::kStsz));  // by its kind: the 'stz2' came first
  EXPECT_TRUE(walker.Took(tvx::atom::kCo64));
  EXPECT_FALSE(walker.Took(tvx::atom::kStts));
  EXPECT_FALSE(walker.Took(tvx::atom::kMvhd));  // not a child of 'stbl' at all
  // Every repeat is counted, but the list keeps only kSkipsKept entries, so an endless run cannot
  // grow it without bound.
  EXPECT_EQ(walker.SkippedCount(), 1000u);
  EXPECT_EQ(walker.Skipped().size(), tvx::ChildWalker::kSkipsKept);

  // A visitor's status ends the walk, and the kind it was visiting counts as taken.
  tvx::ChildWalker failing(tvx::atom::kStbl, 0);
  int calls = 0;
  // The visitor fails on the first child, so only one call is made and its status becomes Walk's
  // result.
  EXPECT_EQ(failing.Walk(tvx::ByteReader(stbl.data(), stbl.size()),
                         [&](const tvx::AtomHeader&, tvx::ByteReader, tvx::ByteReader) {
                           ++calls;
                           return OSErr(invalidSampleTable);
                         }),
            invalidSampleTable);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(failing.Took(tvx::atom::kStz2));
}

TEST(ChildWalker, CapsNesting) {
  int deepest = 0;
  // A std::function lets the lambda call itself by reference; each level builds a walker for its
  // own depth.
  std::function<OSErr(tvx::ByteReader, int)> walk = [&](tvx::ByteReader r, int depth) {
    deepest = std::max(deepest, depth);
    // 'free' is unknown to the table and handed on anywhere, so the walk goes all the way down.
    return tvx::ChildWalker(FOUR_CHAR_CODE("test"), depth)
        .Walk(r, [&](const tvx::AtomHeader&, tvx::ByteReader payload, tvx::ByteReader) {
          // Returning the inner walk's status carries the depth failure up through every level to
          // the outer call.
          return walk(payload, depth + 1);
        });
  };
  Bytes freeNested = Atom("free");
  // 41 levels of 'free' nested inside one another.
  for (int i = 0; i < 40; ++i) freeNested = Atom("free", {freeNested});
  EXPECT_EQ(walk(tvx::ByteReader(freeNested.data(), freeNested.size()), 0), badPublicMovieAtom);
  // The visitor at depth kMaxAtomDepth still recurses once more, but the walker built at
  // kMaxAtomDepth + 1 refuses, and no deeper call happens.
  EXPECT_EQ(deepest, tvx::kMaxAtomDepth + 1);
}

TEST(ChildWalker, ReadersFollowTheTable) {
  // A track holding a second 'mdia' and a misplaced 'trak' and 'stbl' after its media: the
  // first 'mdia' is its media; the misplaced atoms are neither read nor carried along with the
  // atoms the reader does not know (a player would take a 'trak' inside a 'trak' for another
  // track); 'load' is carried along.
  const Bytes load = Atom("load", {Zeros(16)});
  const Bytes video = Atom("mdia", {Mdhd(30), Hdlr("vide", "Video", true),
                                    Atom("minf", {Full("vmhd", 0, 1, {Zeros(8)}), Dref({SelfRef()}),
                                                  DefaultStbl()})});
  const Bytes sound = Atom("mdia", {Mdhd(600), Hdlr("soun", "Sound", true)});
  // The appended media data gives the default table's chunk offsets, 1000 and 1200, bytes inside
  // the file to point at.
  Loaded l = Load(QuickTimeFileWithMedia(
      {Moov({Mvhd(), Atom("trak", {Tkhd(1), video, Atom("trak", {Tkhd(9)}), DefaultStbl(), load,
                                   sound})})}));
  ASSERT_EQ(l.status, noErr);
  ASSERT_EQ(l.movie->tracks.size(), 1u);
  const tvx::Track& t = *l.movie->tracks[0];
  // Only 'load' is kept as an extra atom; the media values come from the first 'mdia' ('vide',
  // scale 30, four samples), not from the sound one at scale 600.
  EXPECT_EQ(t.extraAtoms, std::vector<Bytes>{load});
  EXPECT_EQ(t.media.handlerType, FOUR_CHAR_CODE("vide"));
  EXPECT_EQ(t.media.timeScale, 30);
  EXPECT_EQ(t.media.samples.SampleCount(), 4u);
}
