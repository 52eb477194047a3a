// Text encodings of the classic Mac OS: which encoding a language's text is stored in.
#pragma once

#include "MacTypes.h"

using TextEncoding = UInt32;
using LangCode = SInt16;
using RegionCode = SInt16;

constexpr ScriptCode kTextScriptDontCare = -128;
constexpr LangCode kTextLanguageDontCare = -128;
constexpr RegionCode kTextRegionDontCare = -128;

// Base Mac text encodings. Their values are also Core Foundation string encodings, so a
// TextEncoding from GetTextEncodingFromScriptInfo can be passed to CFStringGetBytes.
enum : TextEncoding {
  kTextEncodingMacRoman = 0,
  kTextEncodingMacJapanese = 1,
  kTextEncodingMacChineseTrad = 2,
  kTextEncodingMacKorean = 3,
  kTextEncodingMacArabic = 4,
  kTextEncodingMacHebrew = 5,
  kTextEncodingMacGreek = 6,
  kTextEncodingMacCyrillic = 7,
  kTextEncodingMacDevanagari = 9,
  kTextEncodingMacGurmukhi = 10,
  kTextEncodingMacGujarati = 11,
  kTextEncodingMacOriya = 12,
  kTextEncodingMacBengali = 13,
  kTextEncodingMacTamil = 14,
  kTextEncodingMacTelugu = 15,
  kTextEncodingMacKannada = 16,
  kTextEncodingMacMalayalam = 17,
  kTextEncodingMacSinhalese = 18,
  kTextEncodingMacBurmese = 19,
  kTextEncodingMacKhmer = 20,
  kTextEncodingMacThai = 21,
  kTextEncodingMacLaotian = 22,
  kTextEncodingMacGeorgian = 23,
  kTextEncodingMacArmenian = 24,
  kTextEncodingMacChineseSimp = 25,
  kTextEncodingMacTibetan = 26,
  kTextEncodingMacMongolian = 27,
  kTextEncodingMacEthiopic = 28,
  kTextEncodingMacCentralEurRoman = 29,
  kTextEncodingMacVietnamese = 30,
  kTextEncodingMacExtArabic = 31,
  kTextEncodingMacTurkish = 35,
  kTextEncodingMacCroatian = 36,
  kTextEncodingMacIcelandic = 37,
  kTextEncodingMacRomanian = 38,
  kTextEncodingMacCeltic = 39,
  kTextEncodingMacGaelic = 40,
  kTextEncodingMacFarsi = 0x8C,
  kTextEncodingMacUkrainian = 0x98,
  kTextEncodingMacInuit = 0xEC,
};

/// The text encoding of a language (Mac language codes 0..151); script and region are matched
/// only when they are not the don't-care value. paramErr for a language without an encoding.
[[nodiscard]] OSStatus GetTextEncodingFromScriptInfo(ScriptCode iTextScriptID,
                                                     LangCode iTextLanguageID,
                                                     RegionCode iTextRegionID,
                                                     TextEncoding* oEncoding);
