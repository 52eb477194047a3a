// File URLs and strings: relative paths, buffer sizes, existence, UTF-8 checks.
#include <gtest/gtest.h>

#include <cstring>

#include "env_helpers.h"
#include "platform/CoreFoundation.h"
#include "platform/Files.h"
#include "platform/TextCommon.h"

namespace {

// Passes the path's byte length explicitly and false for the directory flag; an empty path yields
// null, as checked further down.
CFURLRef Url(const std::string& path) {
  return CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()), CFIndex(path.size()), 0);
}

TEST(CFURL, RelativePathsResolveAgainstTheCurrentDirectory) {
  TempDir dir;
  dir.Write("sub/a b.mov", "x");
  auto cwd = std::filesystem::current_path();
  // The working directory is changed only while the URLs are made and is restored before any
  // assertion, so a failed ASSERT cannot leave the process inside the temporary directory.
  std::filesystem::current_path(dir.path());
  CFURLRef url = Url("sub/a b.mov");
  // Goes up out of sub to a file that was never written, so it can be made into a URL but has no
  // FSRef.
  CFURLRef missing = Url("sub/../nothing.mov");
  std::filesystem::current_path(cwd);
  ASSERT_NE(url, nullptr);

  const std::string absolute = (dir.path() / "sub/a b.mov").string();
  UInt8 buffer[4096];
  // With true the URL resolves against the directory that was current when it was created, even
  // though that directory has since been restored; with false the relative path comes back as
  // given.
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), absolute);
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, false, buffer, sizeof buffer));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "sub/a b.mov");

  // The path and its terminating zero must fit.
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, buffer, CFIndex(absolute.size())));
  // Worked: a buffer of exactly absolute.size() bytes leaves no room for the zero and fails, while
  // one more byte succeeds.
  EXPECT_TRUE(CFURLGetFileSystemRepresentation(url, true, buffer, CFIndex(absolute.size() + 1)));

  FSRef ref;
  EXPECT_TRUE(CFURLGetFSRef(url, &ref));
  EXPECT_EQ(ref.path, absolute);
  // A failed lookup leaves the FSRef's path empty rather than holding a partial path.
  FSRef none;
  EXPECT_FALSE(CFURLGetFSRef(missing, &none));
  EXPECT_TRUE(none.path.empty());

  // Null and empty inputs fail without crashing.
  EXPECT_EQ(Url(""), nullptr);
  EXPECT_FALSE(CFURLGetFSRef(nullptr, &ref));
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(nullptr, true, buffer, sizeof buffer));
  CFRelease(url);
  CFRelease(missing);
}

TEST(CFString, AcceptsOnlyValidUtf8) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC2\xA9 caf\xC3\xA9 \xF0\x9F\x8E\xAC", true},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x82", false},          // truncated
      {"\xFF", false},
  };
  // Invalid input is rejected as a whole by returning null; no case expects replacement
  // characters.
  for (const Case& c : cases) {
    CFStringRef s = CFStringCreateWithBytes(kCFAllocatorDefault,
                                            reinterpret_cast<const UInt8*>(c.bytes.data()),
                                            CFIndex(c.bytes.size()), kCFStringEncodingUTF8, 0);
    EXPECT_EQ(s != nullptr, c.valid) << c.bytes;
    if (s) CFRelease(s);
  }
  // Constant strings are shared and survive CFRelease.
  CFStringRef a = CFSTR("quiet");
  // Releasing a constant must not free it: a second CFSTR of the same text returns the same
  // pointer.
  CFRelease(a);
  EXPECT_EQ(CFSTR("quiet"), a);
}

TEST(CFString, MeasuresAndConvertsIntoMacEncodings) {
  // "Zoë 日本🎬": the film frame takes two UTF-16 units.
  const std::string text = "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x8E\xAC";
  CFStringRef s = CFStringCreateWithBytes(kCFAllocatorDefault,
                                          reinterpret_cast<const UInt8*>(text.data()),
                                          CFIndex(text.size()), kCFStringEncodingUTF8, 0);
  ASSERT_NE(s, nullptr);
  // Length counts UTF-16 units: six characters, each one unit, plus the two units of the last
  // character give 8.
  EXPECT_EQ(CFStringGetLength(s), 8);
  TextEncoding roman, japanese;
  // Script code 0 maps to MacRoman and 11 to MacJapanese; an unknown code such as 100 fails with
  // paramErr.
  ASSERT_EQ(GetTextEncodingFromScriptInfo(kTextScriptDontCare, 0, kTextRegionDontCare, &roman), 0);
  ASSERT_EQ(GetTextEncodingFromScriptInfo(kTextScriptDontCare, 11, kTextRegionDontCare, &japanese),
            0);
  EXPECT_EQ(roman, kTextEncodingMacRoman);
  EXPECT_EQ(japanese, kTextEncodingMacJapanese);
  EXPECT_EQ(GetTextEncodingFromScriptInfo(kTextScriptDontCare, 100, kTextRegionDontCare, &roman),
            paramErr);  // never assigned

  struct Case {
    TextEncoding encoding;
    UInt8 loss;
    CFIndex max;  // 0: measure without a buffer
    CFIndex characters;
    std::string bytes;
  };
  const CFRange all = CFRangeMake(0, 8);
  // With a loss byte of 0 the conversion stops at the first character the encoding lacks and
  // reports how many it converted; with '?' every such character becomes one '?' and all 8
  // convert.
  const Case cases[] = {
      {kTextEncodingMacRoman, 0, 0, 4, "Zo\x91 "},           // stops before the first it lacks
      {kTextEncodingMacRoman, '?', 64, 8, "Zo\x91 ???"},     // one "?" per character
      {kTextEncodingMacJapanese, 0, 0, 2, "Zo"},             // no ë in Shift_JIS
      {kTextEncodingMacJapanese, '?', 64, 8, "Zo? \x93\xfa\x96\x7b?"},
      {kTextEncodingMacJapanese, '?', 6, 5, "Zo? \x93\xfa"},  // whole characters only
      {kTextEncodingMacJapanese, '?', 5, 4, "Zo? "},
      {kCFStringEncodingUTF8, 0, 3, 2, "Zo"},  // ë would not fit whole
  };
  for (const Case& c : cases) {
    // Sized to max so the call has exactly that much room; when max is 0 a null buffer is passed
    // and the call only measures.
    std::string out(std::size_t(c.max), '\0');
    // Starts at -1 so the check shows the call actually wrote the byte count.
    CFIndex used = -1;
    const CFIndex converted =
        CFStringGetBytes(s, all, c.encoding, c.loss, false,
                         c.max ? reinterpret_cast<UInt8*>(out.data()) : nullptr, c.max, &used);
    EXPECT_EQ(converted, c.characters) << c.bytes;
    EXPECT_EQ(used, CFIndex(c.bytes.size())) << c.bytes;
    if (c.max) {
      EXPECT_EQ(out.substr(0, std::size_t(used)), c.bytes);
    }
  }
  // A range that splits the two units of one character converts nothing.
  EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 7), kTextEncodingMacRoman, '?', false, nullptr, 0,
                             nullptr),
            0);
  CFRelease(s);
}

}  // namespace
