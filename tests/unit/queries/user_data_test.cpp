// User data items and text records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "unit/edit/movie_builder.h"

namespace {

// Item types used by these tests; kInfo also acts as the second type in the index tests.
constexpr OSType kName = FOUR_CHAR_CODE("\xA9nam");
constexpr OSType kInfo = FOUR_CHAR_CODE("\xA9inf");

// Copies the bytes into a new handle that the caller disposes of; h starts as null, so a failed
// copy returns null.
Handle HandleOf(const std::string& bytes) {
  Handle h = nullptr;
  EXPECT_EQ(PtrToHand(bytes.data(), &h, long(bytes.size())), noErr);
  return h;
}

std::string Item(UserData ud, OSType type, long index) {
  Handle h = NewHandle(0);
  OSErr status = GetUserData(ud, h, type, index);
  std::string bytes = status == noErr ? std::string(*h, std::size_t(GetHandleSize(h))) : "<none>";
  DisposeHandle(h);
  return bytes;
}

// Builds one stored text record: a big-endian 16-bit text length, a big-endian 16-bit language,
// then the text with no terminator. For example, Record(1, "Titre") is 00 05 00 01 followed by
// "Titre".
std::string Record(std::uint16_t language, const std::string& text) {
  std::string r;
  r += char(text.size() >> 8);
  r += char(text.size());
  r += char(language >> 8);
  r += char(language);
  return r + text;
}

// Within one item, each language holds one record; adding text for a language already present
// replaces that record where it stands, so renaming language 0 keeps it ahead of language 1.
TEST(UserData, TextRecordsOneLanguageEach) {
  UserData ud = GetMovieUserData(testing_movies::NewTestMovie());
  Handle english = HandleOf("Title");
  Handle french = HandleOf("Titre");
  Handle renamed = HandleOf("Name");
  ASSERT_EQ(AddUserDataText(ud, english, kName, 1, 0), noErr);
  ASSERT_EQ(AddUserDataText(ud, french, kName, 1, 1), noErr);
  EXPECT_EQ(Item(ud, kName, 1), Record(0, "Title") + Record(1, "Titre"));
  ASSERT_EQ(AddUserDataText(ud, renamed, kName, 1, 0), noErr);
  EXPECT_EQ(Item(ud, kName, 1), Record(0, "Name") + Record(1, "Titre"));
  EXPECT_EQ(CountUserDataType(ud, kName), 1);
  // A second item only as the next index; a gap is refused.
  EXPECT_EQ(AddUserDataText(ud, english, kName, 3, 0), userDataItemNotFound);
  ASSERT_EQ(AddUserDataText(ud, english, kName, 2, 0), noErr);
  EXPECT_EQ(Item(ud, kName, 2), Record(0, "Title"));
  DisposeHandle(english);
  DisposeHandle(french);
  DisposeHandle(renamed);
}

TEST(UserData, MalformedTextItemIsLeftAlone) {
  UserData ud = GetMovieUserData(testing_movies::NewTestMovie());
  // Record(0, "abc") is 7 bytes; keeping 5 leaves the 4-byte header and 'a'.
  const std::string broken = Record(0, "abc").substr(0, 5);  // length says 3, one byte follows
  // Index 0 adds a new item, which becomes index 1.
  ASSERT_EQ(SetUserDataItem(ud, const_cast<char*>(broken.data()), long(broken.size()), kInfo, 0), noErr);
  Handle text = HandleOf("x");
  // Adding to the malformed item fails with paramErr, and the next line shows its bytes are
  // unchanged.
  EXPECT_EQ(AddUserDataText(ud, text, kInfo, 1, 0), paramErr);
  EXPECT_EQ(Item(ud, kInfo, 1), broken);
  DisposeHandle(text);
}

// Items are numbered from 1 within each type, whatever other types lie between them.
TEST(UserData, ItemsByTypeAndIndex) {
  UserData ud = GetTrackUserData(testing_movies::AddTestTrack(*testing_movies::NewTestMovie()));
  char a[] = "first", b[] = "second", c[] = "third";
  ASSERT_EQ(SetUserDataItem(ud, a, 5, kUserDataName, 0), noErr);
  ASSERT_EQ(SetUserDataItem(ud, b, 6, kInfo, 0), noErr);
  Handle h = HandleOf("again");
  // AddUserData appends at the next index of its type, so "again" becomes index 2.
  ASSERT_EQ(AddUserData(ud, h, kUserDataName), noErr);
  EXPECT_EQ(CountUserDataType(ud, kUserDataName), 2);
  EXPECT_EQ(Item(ud, kUserDataName, 1), "first");
  EXPECT_EQ(Item(ud, kUserDataName, 2), "again");
  // A nonzero index replaces the item already at that index instead of adding one.
  ASSERT_EQ(SetUserDataItem(ud, c, 5, kUserDataName, 1), noErr);  // replaces
  EXPECT_EQ(Item(ud, kUserDataName, 1), "third");

  EXPECT_EQ(GetUserData(ud, h, kUserDataName, 3), userDataItemNotFound);
  EXPECT_EQ(GetMoviesError(), userDataItemNotFound);
  EXPECT_EQ(GetUserData(ud, h, FOUR_CHAR_CODE("none"), 1), userDataItemNotFound);
  // Index 0 names no item when reading, although SetUserDataItem accepts 0 to add one.
  EXPECT_EQ(GetUserData(ud, h, kUserDataName, 0), userDataItemNotFound);

  // Types are walked in the order of their first item, starting from 0 and ending when 0 comes
  // back.
  EXPECT_EQ(GetNextUserDataType(ud, 0), long(kUserDataName));
  EXPECT_EQ(GetNextUserDataType(ud, kUserDataName), long(kInfo));
  EXPECT_EQ(GetNextUserDataType(ud, kInfo), 0);

  // Removing index 1 moves "again" down to index 1, so index 2 no longer exists.
  EXPECT_EQ(RemoveUserData(ud, kUserDataName, 1), noErr);
  EXPECT_EQ(Item(ud, kUserDataName, 1), "again");
  EXPECT_EQ(RemoveUserData(ud, kUserDataName, 2), userDataItemNotFound);
  // The walk follows the remaining items: "again" was stored after kInfo's item, so kInfo now
  // comes first.
  EXPECT_EQ(GetNextUserDataType(ud, 0), long(kInfo));

  EXPECT_EQ(GetUserData(nullptr, h, kInfo, 1), paramErr);
  EXPECT_EQ(SetUserDataItem(ud, nullptr, 4, kInfo, 0), paramErr);
  DisposeHandle(h);
}

// Type 0 starts and ends the walk, so items of type 0 are stepped over wherever they stand; each
// other type comes once, in the order of its first item.
TEST(UserData, TypeWalkStepsOverTypeZero) {
  struct Case {
    std::vector<OSType> items;
    std::vector<OSType> walk;
  };
  const OSType none = 0;
  const std::vector<Case> cases = {
      {{none, kUserDataName, none, kInfo, kUserDataName}, {kUserDataName, kInfo}},
      {{kInfo, none, none, kUserDataName, kInfo, none}, {kInfo, kUserDataName}},
      {{none, none}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    UserData ud = GetMovieUserData(testing_movies::NewTestMovie());
    char byte = 'x';
    // Index 0 adds every item, type 0 ones included.
    for (OSType type : c.items) ASSERT_EQ(SetUserDataItem(ud, &byte, 1, type, 0), noErr);
    std::vector<OSType> walk;
    // The size bound ends a walk that never returns 0, so such a walk fails the comparison instead
    // of looping forever.
    for (long t = GetNextUserDataType(ud, 0); t != 0 && walk.size() <= c.items.size();
         t = GetNextUserDataType(ud, OSType(t)))
      walk.push_back(OSType(t));
    EXPECT_EQ(walk, c.walk);
  }
}

}  // namespace
