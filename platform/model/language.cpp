/*
 * Maps the two kinds of stored language code onto each other. Macintosh codes are looked up in a
 * table of ISO codes, and packed codes are checked letter by letter. IsoLanguageCode brings both
 * kinds to one packed terminology code, so SameLanguage can compare them with ==.
 * NormalizedLanguage keeps codes as stored and only folds every undetermined form into
 * kLanguageUndetermined.
 */
#include "language.h"

#include <array>
#include <cstring>

namespace tvx {
namespace {

// Packs three lowercase letters into five bits each, with 'a' = 1: for "eng", 5 << 10 | 14 << 5 |
// 7 = 0x15C7. The argument must hold at least three characters.
constexpr std::uint16_t Pack(const char* code) {
  return std::uint16_t(((code[0] - 0x60) << 10) | ((code[1] - 0x60) << 5) | (code[2] - 0x60));
}

constexpr std::uint16_t kUnd = Pack("und");

// Macintosh language codes 0 to 151 (Inside Macintosh: Text, "Language codes"), as ISO 639-2/T.
// Codes 95 to 127 name no language.
constexpr std::array<const char*, 152> kMacLanguages = {
    "eng", "fra", "deu", "ita", "nld", "swe", "spa", "dan", "por", "nor",  //   0
    "heb", "jpn", "ara", "fin", "ell", "isl", "mlt", "tur", "hrv", "zho",  //  10
    "urd", "hin", "tha", "kor", "lit", "pol", "hun", "est", "lav", "sme",  //  20
    "fao", "fas", "rus", "zho", "nld", "gle", "sqi", "ron", "ces", "slk",  //  30
    "slv", "yid", "srp", "mkd", "bul", "ukr", "bel", "uzb", "kaz", "aze",  //  40
    "aze", "hye", "kat", "ron", "kir", "tgk", "tuk", "mon", "mon", "pus",  //  50
    "kur", "kas", "snd", "bod", "nep", "san", "mar", "ben", "asm", "guj",  //  60
    "pan", "ori", "mal", "kan", "tam", "tel", "sin", "mya", "khm", "lao",  //  70
    "vie", "ind", "tgl", "msa", "msa", "amh", "tir", "orm", "som", "swa",  //  80
    "kin", "run", "nya", "mlg", "epo", "",    "",    "",    "",    "",     //  90
    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",     // 100
    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",     // 110
    "",    "",    "",    "",    "",    "",    "",    "",    "cym", "eus",  // 120
    "cat", "lat", "que", "grn", "aym", "tat", "uig", "dzo", "jav", "sun",  // 130
    "glg", "afr", "bre", "iku", "gla", "glv", "gle", "ton", "ell", "kal",  // 140
    "aze", "nno",                                                          // 150
};

// ISO 639-2 bibliographic codes and their terminology twins.
constexpr std::array<std::array<const char*, 2>, 20> kBibliographic = {{
    {"alb", "sqi"}, {"arm", "hye"}, {"baq", "eus"}, {"bur", "mya"}, {"chi", "zho"},
    {"cze", "ces"}, {"dut", "nld"}, {"fre", "fra"}, {"geo", "kat"}, {"ger", "deu"},
    {"gre", "ell"}, {"ice", "isl"}, {"mac", "mkd"}, {"mao", "mri"}, {"may", "msa"},
    {"per", "fas"}, {"rum", "ron"}, {"slo", "slk"}, {"tib", "bod"}, {"wel", "cym"},
}};

// Bit 15 must be clear, and each five-bit field must be a letter from 1 to 26.
// kLanguageUndetermined fails this test because its fields are all 31, so both public functions
// turn it into their undetermined value.
bool IsPackedLetters(std::uint16_t code) {
  if (code & 0x8000) return false;
  for (int shift = 0; shift <= 10; shift += 5) {
    unsigned letter = (code >> shift) & 0x1F;
    if (letter < 1 || letter > 26) return false;
  }
  return true;
}

// Only codes inside the table whose entry is not empty count; codes 152 to 0x3FF fall outside the
// table.
bool IsMacLanguage(std::uint16_t code) {
  return code < kMacLanguages.size() && kMacLanguages[code][0] != '\0';
}

}  // namespace

std::uint16_t NormalizedLanguage(std::uint16_t stored) {
  // Every value from 0x400 up is taken as packed letters, so the ranges of the two kinds never
  // overlap.
  if (stored < 0x400) return IsMacLanguage(stored) ? stored : kLanguageUndetermined;
  if (!IsPackedLetters(stored) || stored == kUnd) return kLanguageUndetermined;
  return stored;
}

std::uint16_t IsoLanguageCode(std::uint16_t language) {
  // A Macintosh code maps straight to the terminology code in its table entry, so only packed
  // codes need the bibliographic pass. Anything unreadable becomes 'und', so
  // SameLanguage(kLanguageUndetermined, Pack("und")) holds.
  if (language < 0x400) return IsMacLanguage(language) ? Pack(kMacLanguages[language]) : kUnd;
  if (!IsPackedLetters(language)) return kUnd;
  for (const auto& pair : kBibliographic)
    if (language == Pack(pair[0])) return Pack(pair[1]);
  return language;
}

bool SameLanguage(std::uint16_t a, std::uint16_t b) {
  return IsoLanguageCode(a) == IsoLanguageCode(b);
}

}  // namespace tvx
