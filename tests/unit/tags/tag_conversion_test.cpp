// iTunes tags of a 'meta' item converted into annotations: the walk, the decoded values and the
// text encodings, on items built byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/MacMemory.h"
#include "platform/Movies.h"
#include "tags/genres.h"
#include "tags/tag_conversion.h"

namespace {

// Big-endian four bytes: 0x00000018 gives "\0\0\0\x18". The char conversions keep the low eight
// bits of each shift.
std::string U32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string Atom(const std::string& type, const std::string& body) {
  // The size counts the 8-byte header: Atom("free", "xx") is 10 bytes.
  return U32(std::uint32_t(8 + body.size())) + type + body;
}

/// A tag list entry: the tag's atom around one 'data' atom (type 1: UTF-8, locale 0).
std::string Tag(const std::string& type, const std::string& value) {
  // The 'data' atom is 16 bytes plus the value, so the tag's atom is 24 plus the value. Its value
  // therefore starts at byte 24, which the nested-list case relies on.
  return Atom(type, Atom("data", U32(1) + U32(0) + value));
}

std::string Handler() {
  // A handler atom of type 'mdir' with 'appl' after it, 33 bytes in all, as the first atom of the
  // item.
  return Atom("hdlr", U32(0) + U32(0) + "mdir" + "appl" + U32(0) + U32(0) + std::string(1, '\0'));
}

/// The 'meta' item: version and flags, then the atoms.
std::string Meta(const std::string& atoms) { return U32(0) + atoms; }

// Escapes every byte outside 0x20–0x7E, and the backslash itself, as lowercase \xHH so that an
// expected string reads unambiguously: 0x8e prints as \x8e.
std::string Printable(const std::string& bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string TypeName(OSType type) {
  std::string name = U32(type);
  // The leading 0xA9 byte becomes its UTF-8 form C2 A9, so it matches the "©" written in the
  // expectations.
  if (name[0] == '\xA9') name.replace(0, 1, "\xC2\xA9");  // shown as UTF-8 ©
  return name;
}

/// Every item but 'meta', in order: "©nam [0]text [32]text" for '©' items (one [language]text
/// per record), "cpil =bytes" for the others.
std::vector<std::string> Describe(UserData ud) {
  std::vector<std::string> items;
  // Each type is visited in the order GetNextUserDataType reports them, ending when it returns 0.
  // Items of one type are numbered from 1.
  for (long t = GetNextUserDataType(ud, 0); t != 0; t = GetNextUserDataType(ud, OSType(t))) {
    const OSType type = OSType(t);
    if (type == FOUR_CHAR_CODE("meta")) continue;
    for (long i = 1; i <= CountUserDataType(ud, type); ++i) {
      Handle h = NewHandle(0);
      EXPECT_EQ(GetUserData(ud, h, type, i), noErr);
      const std::string bytes(*h, std::size_t(GetHandleSize(h)));
      DisposeHandle(h);
      std::string line = TypeName(type);
      // Types whose top byte is not 0xA9 are printed as raw bytes after "=".
      if (type >> 24 != 0xA9) {
        items.push_back(line + " =" + Printable(bytes));
        continue;
      }
      // Each record is a 2-byte length and a 2-byte language followed by the text: 00 04 00 00
      // "Song" reads as " [0]Song". Fewer than 4 remaining bytes end the walk, and substr clamps a
      // length that runs past the end.
      for (std::size_t at = 0; at + 4 <= bytes.size();) {
        const std::size_t length = std::size_t((unsigned char)bytes[at]) << 8 |
                                   (unsigned char)bytes[at + 1];
        const int language = ((unsigned char)bytes[at + 2]) << 8 | (unsigned char)bytes[at + 3];
        line += " [" + std::to_string(language) + "]" + Printable(bytes.substr(at + 4, length));
        at += 4 + length;
      }
      items.push_back(line);
    }
  }
  return items;
}

/// Stores meta as the movie's 'meta' item, as a file read from disk would hold it.
void AddMetaItem(UserData ud, const std::string& meta) {
  Handle h = nullptr;
  // Copies the bytes into a new handle; a failure stops this helper before anything is added.
  ASSERT_EQ(PtrToHand(meta.data(), &h, long(meta.size())), noErr);
  EXPECT_EQ(AddUserData(ud, h, FOUR_CHAR_CODE("meta")), noErr);
  DisposeHandle(h);
}

// Builds a fresh movie for each call and runs the conversion on it. The original 'meta' bytes must
// still be there unchanged afterwards, and the result is the listing of every other item.
std::vector<std::string> Convert(const std::string& meta) {
  Movie movie = NewMovie(0);
  UserData ud = GetMovieUserData(movie);
  AddMetaItem(ud, meta);
  FixUserData(movie);
  // The 'meta' item itself stays as it was.
  Handle kept = NewHandle(0);
  EXPECT_EQ(GetUserData(ud, kept, FOUR_CHAR_CODE("meta"), 1), noErr);
  EXPECT_EQ(std::string(*kept, std::size_t(GetHandleSize(kept))), meta);
  DisposeHandle(kept);
  return Describe(ud);
}

std::string Trkn(int track, int total) {
  // Eight bytes: two zeros, the track number and the total as big-endian 16-bit values, then two
  // zeros. Trkn(5, 12) is converted to "5/12".
  return std::string{0, 0, char(track >> 8), char(track), char(total >> 8), char(total), 0, 0};
}
// A big-endian 16-bit genre code. The expectations map 1 to the first name and 126 to the last, so
// 0 and 127 give empty text.
std::string Gnre(int code) { return std::string{char(code >> 8), char(code)}; }

// Wraps inner in `depth` 'ilst' atoms; a depth of 0 returns it unchanged.
std::string Nested(int depth, const std::string& inner) {
  std::string atom = inner;
  for (int i = 0; i < depth; ++i) atom = Atom("ilst", atom);
  return atom;
}

// One conversion case: a name for the failure message, the item's bytes and the expected listing
// from Describe.
struct Case {
  const char* name;
  std::string meta;
  std::vector<std::string> items;
};

TEST(FixUserData, ConvertsEachTagOfTheList) {
  const std::string ilst = "ilst";
  // The converted text appears as the bytes stored: UTF-8 "Café" is expected as Caf\x8e under
  // language 0. Names from other scripts keep a language-0 record and add a second record with its
  // own language code.
  const std::vector<Case> cases = {
      {"no tag list", Meta(Handler() + Atom("free", "xx")), {}},
      {"an atom after the list is not a tag",
       Meta(Handler() + Atom(ilst, Tag("\xA9nam", "A")) + Tag("\xA9" "ART", "B")),
       {"©nam [0]A"}},
      {"the MP3 importer's layout",
       Meta(Handler() +
            Atom(ilst, Tag("\xA9nam", "Song") + Tag("\xA9" "ART", "Band") + Tag("\xA9" "alb", "LP") +
                           Tag("\xA9" "day", "1999") + Tag("\xA9" "cmt", "Note") +
                           Tag("\xA9" "gen", "Jazz") + Tag("\xA9wrt", "Writer") +
                           Tag("\xA9too", "LAME") + Tag("trkn", Trkn(5, 12)))),
       {"©nam [0]Song", "©ART [0]Band", "©alb [0]LP", "©day [0]1999", "©cmt [0]Note",
        "©gen [0]Jazz", "©com [0]Writer", "©enc [0]LAME", "©trk [0]5/12"}},
      {"track 200 of 300", Meta(Atom(ilst, Tag("trkn", Trkn(200, 300)))), {"©trk [0]200/300"}},
      {"no total", Meta(Atom(ilst, Tag("trkn", Trkn(5, 0)))), {"©trk [0]5/0"}},
      {"genre 1", Meta(Atom(ilst, Tag("gnre", Gnre(1)))), {"©gen [0]Blues"}},
      {"genre 126", Meta(Atom(ilst, Tag("gnre", Gnre(126)))), {"©gen [0]Dance Hall"}},
      {"genre 0", Meta(Atom(ilst, Tag("gnre", Gnre(0)))), {"©gen [0]"}},
      {"genre 127", Meta(Atom(ilst, Tag("gnre", Gnre(127)))), {"©gen [0]"}},
      {"short values are kept raw",
       Meta(Atom(ilst, Tag("trkn", std::string(4, '\x01')) + Tag("gnre", "\x02"))),
       {"trkn =\\x01\\x01\\x01\\x01", "gnre =\\x02"}},
      {"renames", Meta(Atom(ilst, Tag("\xA9grp", "G") + Tag("\xA9wrt", "W") + Tag("\xA9too", "T"))),
       {"©des [0]G", "©com [0]W", "©enc [0]T"}},
      {"cover art and free space dropped, other tags raw",
       Meta(Atom(ilst, Tag("covr", "\x89PNG") + Tag("free", "") + Tag("cpil", "\x01") +
                           Tag("tmpo", std::string("\0\x78", 2)))),
       {"cpil =\\x01", "tmpo =\\x00x"}},
      {"Mac Roman", Meta(Atom(ilst, Tag("\xA9nam", "Caf\xC3\xA9"))), {"©nam [0]Caf\\x8e"}},
      {"Cyrillic", Meta(Atom(ilst, Tag("\xA9nam", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"))),
       {"©nam [0]?????? [32]\\x8f\\xf0\\xe8\\xe2\\xe5\\xf2"}},
      {"Japanese", Meta(Atom(ilst, Tag("\xA9nam", "\xE6\x97\xA5\xE6\x9C\xAC"))),
       {"©nam [0]?? [11]\\x93\\xfa\\x96{"}},
      {"only a start converts", Meta(Atom(ilst, Tag("\xA9nam", "Zo\xC3\xAB \xD7\xA9"))),
       {"©nam [0]Zo\\x91 "}},
      {"not UTF-8", Meta(Atom(ilst, Tag("\xA9nam", "\xFF\xFEx"))), {"©nam [0]\\xff\\xfex"}},
      {"empty text", Meta(Atom(ilst, Tag("\xA9nam", ""))), {"©nam [0]"}},
      {"an entry running past its list ends the list",
       Meta(Atom(ilst, Tag("\xA9nam", "A") + U32(64) + "\xA9" "ART" + std::string(30, 'x'))),
       {"©nam [0]A"}},
      {"an entry smaller than its headers ends the list",
       Meta(Atom(ilst, Tag("\xA9nam", "A") + Atom("\xA9" "ART", "short") + Tag("\xA9" "alb", "C"))),
       {"©nam [0]A"}},
      {"a list running past the item is not read",
       Meta(U32(4096) + ilst + Tag("\xA9nam", "A")), {}},
      {"an atom of size 0 ends the walk", Meta(U32(0) + "free" + Atom(ilst, Tag("\xA9nam", "A"))),
       {}},
      // The inner list is an entry too: kept raw (its bytes from 24 on), then walked.
      {"a list inside a list", Meta(Atom(ilst, Atom(ilst, Tag("\xA9nam", "A")))),
       {"ilst =\\x00\\x00\\x00\\x01\\x00\\x00\\x00\\x00A", "©nam [0]A"}},
  };
  // Each case converts on its own new movie, so items from one case never show up in another.
  for (const Case& c : cases) EXPECT_EQ(Convert(c.meta), c.items) << c.name;
}

TEST(FixUserData, EntersSixteenLevelsOfListsAndNoMore) {
  // Depth 16 yields exactly one ©nam item and depth 17 yields none; the outermost 'ilst' counts as
  // one of the levels.
  for (int depth : {16, 17}) {
    Movie movie = NewMovie(0);
    UserData ud = GetMovieUserData(movie);
    const std::string meta = Meta(Nested(depth, Tag("\xA9nam", "deep")));
    AddMetaItem(ud, meta);
    FixUserData(movie);
    EXPECT_EQ(CountUserDataType(ud, FOUR_CHAR_CODE("\xA9nam")), depth == 16 ? 1 : 0) << depth;
  }
}

TEST(FixUserData, ToleratesTinyAndMissingItems) {
  // An empty item, one shorter than its version and flags, and one holding only those four bytes:
  // none of them yields an item.
  for (const std::string& meta : {std::string(), std::string("\0\0\0", 3), U32(0)}) {
    EXPECT_EQ(Convert(meta), std::vector<std::string>{});
  }
  Movie movie = NewMovie(0);
  FixUserData(movie);
  // A movie with no 'meta' item has no user data types before the call and still none after it.
  EXPECT_EQ(GetNextUserDataType(GetMovieUserData(movie), 0), 0);
}

TEST(MovieHasUserData, IgnoresWindowLocations) {
  Movie movie = NewMovie(0);
  UserData ud = GetMovieUserData(movie);
  EXPECT_FALSE(MovieHasUserData(movie));
  char location[4] = {0, 20, 0, 40};
  // A 'WLOC' item alone must not count as user data, neither before nor after the conversion.
  ASSERT_EQ(SetUserDataItem(ud, location, 4, FOUR_CHAR_CODE("WLOC"), 0), noErr);
  EXPECT_FALSE(MovieHasUserData(movie));
  FixUserData(movie);
  EXPECT_FALSE(MovieHasUserData(movie));
  // A zero-length ©nam item is enough to count.
  ASSERT_EQ(SetUserDataItem(ud, location, 0, FOUR_CHAR_CODE("\xA9nam"), 0), noErr);
  EXPECT_TRUE(MovieHasUserData(movie));
  // A null movie reports false.
  EXPECT_FALSE(MovieHasUserData(nullptr));
}

TEST(Genres, SpelledAsId3AndWinampList) {
  std::string all;
  // The names are joined with ";" so that one comparison checks both the spelling and the order of
  // the whole list.
  for (const char* name : genres) all += std::string(name) + ";";
  EXPECT_EQ(
      all,
      "Blues;Classic Rock;Country;Dance;Disco;Funk;Grunge;Hip-Hop;Jazz;Metal;New Age;Oldies;Other;"
      "Pop;R&B;Rap;Reggae;Rock;Techno;Industrial;Alternative;Ska;Death Metal;Pranks;Soundtrack;"
      "Euro-Techno;Ambient;Trip-Hop;Vocal;Jazz+Funk;Fusion;Trance;Classical;Instrumental;Acid;"
      "House;Game;Sound Clip;Gospel;Noise;AlternRock;Bass;Soul;Punk;Space;Meditative;"
      "Instrumental Pop;Instrumental Rock;Ethnic;Gothic;Darkwave;Techno-Industrial;Electronic;"
      "Pop-Folk;Eurodance;Dream;Southern Rock;Comedy;Cult;Gangsta;Top 40;Christian Rap;Pop/Funk;"
      "Jungle;Native American;Cabaret;New Wave;Psychadelic;Rave;Showtunes;Trailer;Lo-Fi;Tribal;"
      "Acid Punk;Acid Jazz;Polka;Retro;Musical;Rock & Roll;Hard Rock;Folk;Folk-Rock;"
      "National Folk;Swing;Fast Fusion;Bebob;Latin;Revival;Celtic;Bluegrass;Avantgarde;"
      "Gothic Rock;Progressive Rock;Psychedelic Rock;Symphonic Rock;Slow Rock;Big Band;Chorus;"
      "Easy Listening;Acoustic;Humour;Speech;Chanson;Opera;Chamber Music;Sonata;Symphony;"
      "Booty Bass;Primus;Porn Groove;Satire;Slow Jam;Club;Tango;Samba;Folklore;Ballad;"
      "Power Ballad;Rhythmic Soul;Freestyle;Duet;Punk Rock;Drum Solo;A Capella;Euro-House;"
      "Dance Hall;");
  // Codes outside the list, negative or large, give an empty string.
  EXPECT_EQ(GenreToString(-1), "");
  EXPECT_EQ(GenreToString(32767), "");
}

}  // namespace
