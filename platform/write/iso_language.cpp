/*
 * Turns a QuickTime language field into a packed three-letter ISO 639-2 code. Values of 0x400 and
 * above are taken as already packed and kept without their top bit. Smaller values are Macintosh
 * language codes looked up in two tables, 0 to 94 and 128 to 151. Everything else, including
 * 0x7FFF, becomes "und".
 */
#include "iso_language.h"

#include <iterator>

namespace tvx {
namespace {

// Macintosh language codes 0..94, in order (Script Manager, langEnglish..langEsperanto).
constexpr const char* kMacLanguages[] = {
    "eng", "fra", "deu", "ita", "nld", "swe", "spa", "dan", "por", "nor",  // 0
    "heb", "jpn", "ara", "fin", "ell", "isl", "mlt", "tur", "hrv", "zho",  // 10
    "urd", "hin", "tha", "kor", "lit", "pol", "hun", "est", "lav", "sme",  // 20
    "fao", "fas", "rus", "zho", "nld", "gle", "sqi", "ron", "ces", "slk",  // 30
    "slv", "yid", "srp", "mkd", "bul", "ukr", "bel", "uzb", "kaz", "aze",  // 40
    "aze", "hye", "kat", "ron", "kir", "tgk", "tuk", "mon", "mon", "pus",  // 50
    "kur", "kas", "snd", "bod", "nep", "san", "mar", "ben", "asm", "guj",  // 60
    "pan", "ori", "mal", "kan", "tam", "tel", "sin", "mya", "khm", "lao",  // 70
    "vie", "ind", "tgl", "msa", "msa", "amh", "tir", "orm", "som", "swa",  // 80
    "kin", "run", "nya", "mlg", "epo",                                     // 90
};

// Codes 128..151 (langWelsh..langAzerbaijanRoman, langNynorsk).
constexpr const char* kMacLanguagesFrom128[] = {
    "cym", "eus", "cat", "lat", "que", "grn", "aym", "tat", "uig", "dzo",  // 128
    "jav", "sun", "glg", "afr", "bre", "iku", "gla", "glv", "gle", "ton",  // 138
    "ell", "kal", "aze", "nno",                                            // 148
};

// Each letter minus 0x60 fills five bits, first letter highest: "eng" gives 5 << 10 | 14 << 5 | 7
// = 0x15C7.
constexpr std::uint16_t Pack(const char* code) {
  return std::uint16_t(((code[0] - 0x60) & 0x1F) << 10 | ((code[1] - 0x60) & 0x1F) << 5 |
                       ((code[2] - 0x60) & 0x1F));
}

}  // namespace

std::uint16_t IsoLanguageCode(std::uint16_t language) {
  // 0x7FFF is left out here so that it falls through to "und".
  if (language >= 0x400 && language != 0x7FFF) return language & 0x7FFF;
  if (language < std::size(kMacLanguages)) return Pack(kMacLanguages[language]);
  // The unsigned subtraction keeps the bound check in one type; codes 95 to 127 and 152 to 0x3FF
  // match neither table.
  if (language >= 128 && language - 128u < std::size(kMacLanguagesFrom128))
    return Pack(kMacLanguagesFrom128[language - 128]);
  return Pack("und");  // langUnspecified (0x7FFF) and codes without a language
}

}  // namespace tvx
