// Data references: alias records and URLs resolved relative to the movie first, then by their
// absolute path; self references; the don't-resolve flag.
#include <gtest/gtest.h>

#include "movie_loader.h"
#include "platform/io/alias_record.h"
#include "platform/read/data_ref_resolver.h"

using namespace readtest;

namespace {

// Wraps one data reference entry in a one-track movie that uses the default table, whose second
// chunk holds two 100-byte samples at 1200.
Bytes MovieReferencing(const Bytes& entry) {
  Bytes trak = Atom("trak", {Tkhd(1), Atom("mdia", {Mdhd(30), Hdlr("vide", "", true),
                                                    Atom("minf", {Dref({entry}), DefaultStbl()})})});
  return QuickTimeFileWithMedia({Moov({Mvhd(), trak})});
}

// The writer's record, as if the movie had been written at moviePath.
Bytes AliasEntry(const std::string& moviePath, const std::string& target) {
  std::vector<std::uint8_t> record;
  // The record describes target as seen from moviePath; the entry's flags are 0, so it is not a
  // self reference.
  EXPECT_EQ(tvx::BuildAliasRecord(moviePath, target, 0, &record), noErr);
  return Full("alis", 0, 0, {record});
}

// The URL text is followed by a terminating zero byte.
Bytes UrlEntry(const std::string& url) { return Full("url ", 0, 0, {Text(url), U8(0)}); }

// A minimal version 2 record with only the fixed part and a colon path (older writers).
Bytes ColonOnlyAlias(const std::string& volume, const std::string& file, const std::string& colon,
                     int from, int to) {
  // Volume and file names are length-prefixed and padded to 27 and 63 bytes; the size field at
  // bytes 4 and 5 is zero for now.
  Bytes fixed = Cat({U32(0), U16(0), U16(2), U16(0), U8(volume.size()), Text(volume),
                     Zeros(27 - volume.size()), Zeros(12), U8(file.size()), Text(file),
                     Zeros(63 - file.size()), Zeros(16), U16(from), U16(to), Zeros(16)});
  // An odd-length colon path gets one zero byte of padding so the next tag starts on an even
  // offset.
  Bytes tag = Cat({U16(2), U16(colon.size()), Text(colon), colon.size() % 2 ? U8(0) : Bytes{}});
  Bytes record = Cat({fixed, tag, U16(0xFFFF), U16(0)});
  // The record's size is known only once the tags are appended, so bytes 4 and 5 are filled in
  // afterwards as a big-endian 16-bit count.
  record[4] = std::uint8_t(record.size() >> 8);
  record[5] = std::uint8_t(record.size());
  return Full("alis", 0, 0, {record});
}

// Prefixes "/" and turns each '/' into ':', so "/tmp/x" becomes "/:tmp:x".
std::string ColonPath(const std::string& posix) {
  std::string colon = "/";
  for (char c : posix) colon += c == '/' ? ':' : c;
  return colon;
}

}  // namespace

TEST(DataRefs, RelativeFirstThenAbsolute) {
  TempFolder root;
  const std::string r = root.path();
  // The second chunk starts at 1200 and holds two 100-byte samples, ending at 1400, which equals
  // the 8-byte header plus 1392.
  const Bytes media = Atom("mdat", {Zeros(1392)});  // media to where the default table's chunks end
  const std::string beside = root.Write("copy/clip.mov", media);
  const std::string original = root.Write("orig/clip.mov", media);
  const std::string sibling = root.Write("media/clip one.mov", media);
  struct Case {
    const char* what;
    Bytes entry;
    std::string expected;
  } cases[] = {
      // Written as orig/m.mov -> orig/clip.mov, now read as copy/m.mov: copy/clip.mov wins.
      {"alias, relative beats absolute", AliasEntry(r + "/orig/m.mov", original), beside},
      // Moved together from elsewhere: only the levels find it.
      {"alias, sibling folder after a move",
       AliasEntry("/gone/away/copy/m.mov", "/gone/away/media/clip one.mov"), sibling},
      // Nothing beside the movie: the absolute path.
      {"alias, absolute fallback", AliasEntry("/elsewhere/m.mov", original), original},
      {"colon path only", ColonOnlyAlias("/", "clip.mov", ColonPath(original), 9, 1), original},
      {"relative url", UrlEntry("../media/clip%20one.mov"), sibling},
      {"file url", UrlEntry("file://" + original), original},
      {"file url with host", UrlEntry("file://localhost" + original), original},
  };
  for (const Case& c : cases) {
    // Every case rewrites the movie at copy/m.mov, so relative lookups always start from the copy
    // folder.
    const std::string moviePath = root.Write("copy/m.mov", MovieReferencing(c.entry));
    Loaded l = LoadPath(moviePath);
    ASSERT_EQ(l.status, noErr) << c.what;
    EXPECT_EQ(l.movie->tracks[0]->media.dataRefs[0].resolvedPath, c.expected) << c.what;
  }
}

TEST(DataRefs, UnresolvedGivesTheMovieAndStatus) {
  TempFolder root;
  const Bytes entries[] = {AliasEntry("/nowhere/m.mov", "/nowhere/clip.mov"),
                           UrlEntry("http://example.com/clip.mov"), UrlEntry("missing.mov"),
                           Full("alis", 0, 0, {Zeros(40)}),  // too short to be a record
                           Full("rsrc", 0, 0)};
  for (const Bytes& entry : entries) {
    const std::string moviePath = root.Write("m.mov", MovieReferencing(entry));
    Loaded l = LoadPath(moviePath);
    EXPECT_EQ(l.status, couldNotResolveDataRef);
    ASSERT_NE(l.movie, nullptr);
    const tvx::DataRef& ref = l.movie->tracks[0]->media.dataRefs[0];
    EXPECT_TRUE(ref.resolvedPath.empty());
    // Skipping 12 bytes drops the 8-byte atom header and the 4 bytes of version and flags; raw
    // keeps the rest.
    EXPECT_EQ(ref.raw, Bytes(entry.begin() + 12, entry.end()));  // kept to be written back
    // Without resolving, nothing is checked and the movie reads cleanly.
    Loaded quiet = LoadPath(moviePath, false);
    EXPECT_EQ(quiet.status, noErr);
    EXPECT_TRUE(quiet.movie->tracks[0]->media.dataRefs[0].resolvedPath.empty());
  }
}

TEST(DataRefs, SelfReferencesNameTheMovieFileEvenUnresolved) {
  TempFolder root;
  // Flag 1 on a 'url ' entry makes it a self reference, which names the movie file whether or not
  // resolving is on.
  const std::string moviePath = root.Write("m.mov", MovieReferencing(Full("url ", 0, 1)));
  for (bool resolve : {true, false}) {
    Loaded l = LoadPath(moviePath, resolve);
    ASSERT_EQ(l.status, noErr);
    EXPECT_EQ(l.movie->tracks[0]->media.dataRefs[0].kind, tvx::DataRef::Kind::Self);
    EXPECT_EQ(l.movie->tracks[0]->media.dataRefs[0].resolvedPath, moviePath);
  }
}

TEST(DataRefs, PathHelpers) {
  // %20 and %2F decode to a space and '/'; "%zz" and the cut-off "%4" are kept exactly as written.
  EXPECT_EQ(tvx::PercentDecode("a%20b%2Fc%zz%4"), "a b/c%zz%4");
  // "." is dropped, ".." removes the previous name, and doubled or trailing slashes collapse; ".."
  // at the root stays at "/".
  EXPECT_EQ(tvx::NormalizePath("/a/./b/../../c//d/"), "/c/d");
  EXPECT_EQ(tvx::NormalizePath("/../.."), "/");
}

// A reference is followed only to a file that reads as media, and its samples must lie inside
// that file's media: anything else is refused as a missing file is.
TEST(DataRefs, FollowedOnlyIntoMedia) {
  TempFolder root;
  const Bytes mp3Frames = [] {
    // MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417-byte frames.
    Bytes frame = Cat({Bytes{0xFF, 0xFB, 0x90, 0x00}, Zeros(413)});
    Bytes all;
    for (int i = 0; i < 8; ++i) all = Cat({all, frame});
    return all;
  }();
  // Builds a movie whose single sample of the given size sits at the given offset in media.bin,
  // reached through a relative URL.
  auto movie = [](std::uint32_t offset, std::uint32_t size) {
    const Bytes stbl = Atom("stbl", {Stsd({Description("avc1")}), Stts({{1, 1}}), Stsc({{1, 1, 1}}),
                                     Stsz(size, 1), Stco({offset})});
    Bytes trak = Atom("trak", {Tkhd(1), Atom("mdia", {Mdhd(30), Hdlr("vide", "", true),
                                                      Atom("minf", {Dref({UrlEntry("media.bin")}),
                                                                    stbl})})});
    return QuickTimeFileWithMedia({Moov({Mvhd(), trak})});
  };
  const Bytes wide = Atom("wide");
  // Offsets by case: two 8-byte headers put the second mdat's payload at 28 + 8 + 8 = 44; 'wide'
  // plus the header give 16; the frames start after 3 + 7 + 10 = 20 bytes; in "across two mdats",
  // bytes 20..40 cross the boundary at 28. The mdat cut short claims 4000 bytes but is followed,
  // since bytes 8..108 are present.
  const struct {
    const char* what;
    Bytes target;
    std::uint32_t offset, size;
    bool followed;
  } cases[] = {
      {"inside its mdat", Atom("mdat", {Zeros(100)}), 8, 100, true},
      {"one byte past its mdat", Atom("mdat", {Zeros(100)}), 8, 101, false},
      {"four billion bytes claimed", Atom("mdat", {Zeros(100)}), 8, 0xFFFFFFFF, false},
      {"its mdat header", Atom("mdat", {Zeros(100)}), 0, 16, false},
      {"another atom's payload", Cat({Atom("free", {Zeros(40)}), Atom("mdat", {Zeros(100)})}), 8, 16, false},
      {"second of two mdats", Cat({Atom("mdat", {Zeros(20)}), wide, Atom("mdat", {Zeros(100)})}), 44, 100, true},
      {"across two mdats", Cat({Atom("mdat", {Zeros(20)}), Atom("mdat", {Zeros(100)})}), 20, 20, false},
      {"64-bit mdat", Atom64("mdat", {Zeros(100)}), 16, 100, true},
      {"mdat to the end (size 0)", Cat({wide, AtomSized(0, "mdat", {Zeros(100)})}), 16, 100, true},
      {"mdat cut short", Cat({AtomSized(4000, "mdat", {Zeros(100)})}), 8, 100, true},
      {"MP3 frames", Cat({Text("ID3"), Bytes{4, 0, 0, 0, 0, 0, 10}, Zeros(10), mp3Frames}), 20, 417, true},
      {"before the MP3 frames", Cat({Text("ID3"), Bytes{4, 0, 0, 0, 0, 0, 10}, Zeros(10), mp3Frames}), 0, 30, false},
      {"text", Text(std::string(200, 'x')), 8, 100, false},
      {"unknown first atom", Atom("abcd", {Zeros(100), Atom("mdat", {Zeros(100)})}), 8, 100, false},
      {"empty file", Bytes{}, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are rewritten for each case, so one case's target never affects the next.
    root.Write("media.bin", c.target);
    Loaded l = LoadPath(root.Write("m.mov", movie(c.offset, c.size)));
    ASSERT_NE(l.movie, nullptr);
    EXPECT_EQ(l.status, c.followed ? noErr : couldNotResolveDataRef);
    const tvx::DataRef& ref = l.movie->tracks[0]->media.dataRefs[0];
    EXPECT_EQ(ref.followed, c.followed);
    EXPECT_EQ(ref.resolvedPath.empty(), !c.followed);
    // An identity is recorded only for a reference that was followed.
    EXPECT_EQ(ref.identity.Known(), c.followed);
  }
}
