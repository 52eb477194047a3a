#include "tags/text_conversion.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/CoreFoundation.h"
#include "platform/MacMemory.h"
#include "platform/TextCommon.h"

namespace {

constexpr LangCode kLastLanguage = 151;
constexpr UInt8 kQuestionMark = '?';

struct Choice {
  LangCode language = 0;
  TextEncoding encoding = kTextEncodingMacRoman;
  CFIndex characters = 0;
  CFIndex bytes = 0;
};

bool IsEastAsianEncoding(TextEncoding e) {
  return e == kTextEncodingMacJapanese || e == kTextEncodingMacChineseTrad ||
         e == kTextEncodingMacChineseSimp || e == kTextEncodingMacKorean;
}

/// Kana, Han, Hangul, CJK punctuation and full-width forms: the characters those encodings are
/// for. Valid UTF-8 only.
bool HasEastAsianCharacter(const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = lead;
    std::size_t n = 1;
    if (lead >= 0xF0) {
      cp = lead & 0x07, n = 4;
    } else if (lead >= 0xE0) {
      cp = lead & 0x0F, n = 3;
    } else if (lead >= 0xC0) {
      cp = lead & 0x1F, n = 2;
    }
    for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    if ((cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x2E80 && cp <= 0x9FFF) ||
        (cp >= 0xA960 && cp <= 0xA97F) || (cp >= 0xAC00 && cp <= 0xD7FF) ||
        (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
        (cp >= 0xFF00 && cp <= 0xFFEF) || cp >= 0x20000) {
      return true;
    }
  }
  return false;
}

/// The first language whose encoding holds the whole string; failing that, the one that holds
/// the longest start of it (the lower code on a tie). characters is 0 when none holds anything.
Choice ChooseLanguage(CFStringRef string, const std::string& utf8) {
  const CFIndex length = CFStringGetLength(string);
  // The Japanese, Chinese and Korean encodings hold Greek and Cyrillic letters too; a text
  // without any character of theirs is not filed under their languages.
  const bool eastAsian = HasEastAsianCharacter(utf8);
  struct Measure {
    TextEncoding encoding;
    CFIndex characters;
    CFIndex bytes;
  };
  std::vector<Measure> measured;
  Choice best;
  for (LangCode language = 0; language <= kLastLanguage; ++language) {
    TextEncoding encoding;
    if (GetTextEncodingFromScriptInfo(kTextScriptDontCare, language, kTextRegionDontCare,
                                      &encoding) != noErr) {
      continue;
    }
    if (IsEastAsianEncoding(encoding) && !eastAsian) continue;
    // Most languages share a few encodings: each is measured once.
    auto known = std::find_if(measured.begin(), measured.end(),
                              [encoding](const Measure& m) { return m.encoding == encoding; });
    if (known == measured.end()) {
      Measure m{encoding, 0, 0};
      m.characters = CFStringGetBytes(string, CFRangeMake(0, length), encoding, 0, false, nullptr,
                                      0, &m.bytes);
      known = measured.insert(measured.end(), m);
    }
    const CFIndex characters = known->characters, bytes = known->bytes;
    if (characters == length && bytes > 0) return Choice{language, encoding, characters, bytes};
    if (characters > best.characters) best = Choice{language, encoding, characters, bytes};
  }
  return best;
}

/// Converts the string into at most `limit` bytes of the encoding, "?" for what it lacks, and
/// adds them as the text of the given language. false when no memory was to be had.
bool AddConvertedText(UserData userData, OSType type, CFStringRef string, TextEncoding encoding,
                      CFIndex limit, LangCode language) {
  Handle h = NewHandleClear(limit);
  if (h == nullptr) return false;
  HLock(h);
  CFIndex written = 0;
  CFStringGetBytes(string, CFRangeMake(0, CFStringGetLength(string)), encoding, kQuestionMark,
                   false, reinterpret_cast<UInt8*>(*h), limit, &written);
  HUnlock(h);
  SetHandleSize(h, written);  // no trailing zeros in the text
  // result not tested: a text that cannot be stored is left out, like a tag that cannot.
  (void)AddUserDataText(userData, h, type, 1, language);
  DisposeHandle(h);
  return true;
}

}  // namespace

void AddUserDataTextWithConversion(UserData userData, OSType type, std::string text) {
  CFStringRef string =
      CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                              CFIndex(text.size()), kCFStringEncodingUTF8, false);
  const Choice choice = string != nullptr ? ChooseLanguage(string, text) : Choice{};
  if (choice.characters == 0) {
    // Nothing to convert (empty, not UTF-8, or no encoding has its first character): the bytes
    // as they are, so the text is not lost.
    Handle h = nullptr;
    // Without memory for the copy the handle stays empty and the text is left out.
    (void)PtrToHand(text.data(), &h, long(text.size()));
    if (h != nullptr) {
      (void)AddUserDataText(userData, h, type, 1, 0);  // result not tested, as above
      DisposeHandle(h);
    }
  } else if (choice.encoding == kTextEncodingMacRoman ||
             AddConvertedText(userData, type, string, kTextEncodingMacRoman, choice.bytes, 0)) {
    AddConvertedText(userData, type, string, choice.encoding, choice.bytes, choice.language);
  }
  if (string != nullptr) CFRelease(string);
}
