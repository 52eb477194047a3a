// Language codes of the classic Mac OS and the encoding each one's text was stored in (the
// script table of the Script Manager, with the Roman and Cyrillic variants that the Text
// Encoding Converter chose by language).
#include <array>

#include "../TextCommon.h"
#include "mac_text_encoding.h"

namespace tvx {

namespace {

// Language codes 0 to 151 index the table; anything outside is reported as unassigned.
constexpr int kLanguageCount = 152;
// Marks a code with no encoding; MacEncodingOfLanguage turns it into nullopt.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

// Evaluated at compile time, so an index of 152 or more in a list below would stop the constant
// evaluation and fail the build instead of writing past the array.
constexpr std::array<std::uint32_t, kLanguageCount> BuildTable() {
  std::array<std::uint32_t, kLanguageCount> t{};
  // Every code starts unassigned; only those listed below get an encoding.
  for (auto& e : t) e = kNone;
  // A code named in two lists would keep the encoding of the later call.
  auto set = [&t](std::uint32_t encoding, std::initializer_list<int> languages) {
    for (int l : languages) t[std::size_t(l)] = encoding;
  };
  set(kTextEncodingMacRoman,
      {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   13,  16,  29,  34,  35,  36,  81, 82,
       83,  88,  89,  90,  91,  92,  93,  94,  129, 130, 131, 132, 133, 134, 138, 139, 140,
       141, 147, 149, 150, 151});
  set(kTextEncodingMacHebrew, {10, 41});
  set(kTextEncodingMacJapanese, {11});
  set(kTextEncodingMacArabic, {12, 20, 50, 59, 60, 61, 84, 136});
  set(kTextEncodingMacGreek, {14, 148});
  set(kTextEncodingMacIcelandic, {15, 30});
  set(kTextEncodingMacTurkish, {17});
  set(kTextEncodingMacCroatian, {18, 40});
  set(kTextEncodingMacChineseTrad, {19});
  set(kTextEncodingMacDevanagari, {21, 64, 65, 66});
  set(kTextEncodingMacThai, {22});
  set(kTextEncodingMacKorean, {23});
  set(kTextEncodingMacCentralEurRoman, {24, 25, 26, 27, 28, 38, 39});
  set(kTextEncodingMacFarsi, {31});
  set(kTextEncodingMacCyrillic, {32, 42, 43, 44, 46, 47, 48, 49, 53, 54, 55, 56, 58, 135});
  set(kTextEncodingMacChineseSimp, {33});
  set(kTextEncodingMacRomanian, {37});
  set(kTextEncodingMacUkrainian, {45});
  set(kTextEncodingMacArmenian, {51});
  set(kTextEncodingMacGeorgian, {52});
  set(kTextEncodingMacMongolian, {57});
  set(kTextEncodingMacExtArabic, {62});
  set(kTextEncodingMacTibetan, {63, 137});
  set(kTextEncodingMacBengali, {67, 68});
  set(kTextEncodingMacGujarati, {69});
  set(kTextEncodingMacGurmukhi, {70});
  set(kTextEncodingMacOriya, {71});
  set(kTextEncodingMacMalayalam, {72});
  set(kTextEncodingMacKannada, {73});
  set(kTextEncodingMacTamil, {74});
  set(kTextEncodingMacTelugu, {75});
  set(kTextEncodingMacSinhalese, {76});
  set(kTextEncodingMacBurmese, {77});
  set(kTextEncodingMacKhmer, {78});
  set(kTextEncodingMacLaotian, {79});
  set(kTextEncodingMacVietnamese, {80});
  set(kTextEncodingMacEthiopic, {85, 86, 87});
  set(kTextEncodingMacCeltic, {128, 142, 144, 145});
  set(kTextEncodingMacGaelic, {146});
  set(kTextEncodingMacInuit, {143});
  return t;  // 95..127 were never assigned
}

// Held as a constant, so a lookup is a bounds check and one array read.
constexpr std::array<std::uint32_t, kLanguageCount> kEncodingOfLanguage = BuildTable();

}  // namespace

// Example: 11 gives kTextEncodingMacJapanese, while -1, 152 and 100 (in the unassigned range) all
// give nullopt.
std::optional<std::uint32_t> MacEncodingOfLanguage(int language) {
  if (language < 0 || language >= kLanguageCount) return std::nullopt;
  const std::uint32_t encoding = kEncodingOfLanguage[std::size_t(language)];
  if (encoding == kNone) return std::nullopt;
  return encoding;
}

}  // namespace tvx
