// Conversions from UTF-8 into Mac text encodings through iconv. Each converter is opened once
// for the run: a tag's encoding search measures the same text in many encodings.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "../TextCommon.h"
#include "mac_text_encoding.h"

namespace tvx {

namespace {

struct IconvNames {
  std::uint32_t encoding;
  const char* names[2];  // glibc's name first, then GNU libiconv's
};

// Encodings missing here, or missing from the C library, convert nothing.
constexpr IconvNames kIconvNames[] = {
    {kTextEncodingMacRoman, {"MACINTOSH", "MACROMAN"}},
    {kTextEncodingMacJapanese, {"SHIFT_JIS", "CP932"}},
    {kTextEncodingMacChineseTrad, {"BIG5", nullptr}},
    {kTextEncodingMacKorean, {"EUC-KR", nullptr}},
    {kTextEncodingMacChineseSimp, {"EUC-CN", "GB2312"}},
    {kTextEncodingMacCyrillic, {"MAC-CYRILLIC", "MACCYRILLIC"}},
    {kTextEncodingMacUkrainian, {"MAC-UK", "MACUKRAINE"}},
    {kTextEncodingMacCentralEurRoman, {"MAC-CENTRALEUROPE", "MACCENTRALEUROPE"}},
    {kTextEncodingMacIcelandic, {"MAC-IS", "MACICELAND"}},
    {kTextEncodingMacArabic, {"MACARABIC", nullptr}},
    {kTextEncodingMacHebrew, {"MACHEBREW", nullptr}},
    {kTextEncodingMacGreek, {"MACGREEK", nullptr}},
    {kTextEncodingMacTurkish, {"MACTURKISH", nullptr}},
    {kTextEncodingMacCroatian, {"MACCROATIAN", nullptr}},
    {kTextEncodingMacRomanian, {"MACROMANIA", nullptr}},
    {kTextEncodingMacThai, {"MACTHAI", nullptr}},
};

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

/// The run's converters from UTF-8, opened on first use and closed when the process ends.
class Converters {
 public:
  ~Converters() {
    for (auto& [encoding, cd] : open_)
      if (cd != kNoConverter) iconv_close(cd);
  }
  /// The converter into the encoding, or kNoConverter when the C library has none.
  iconv_t For(std::uint32_t encoding) {
    auto [it, added] = open_.try_emplace(encoding, kNoConverter);
    if (added) {
      for (const IconvNames& entry : kIconvNames) {
        if (entry.encoding != encoding) continue;
        for (const char* name : entry.names) {
          if (name != nullptr && it->second == kNoConverter) it->second = iconv_open(name, "UTF-8");
        }
      }
    }
    return it->second;
  }

 private:
  std::map<std::uint32_t, iconv_t> open_;
};

iconv_t ConverterFor(std::uint32_t encoding) {
  static Converters converters;
  return converters.For(encoding);
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

long Utf16Units(const char* begin, const char* end) {
  long units = 0;
  for (const char* p = begin; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!IsContinuation(c)) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

long Utf16Length(std::string_view utf8) { return Utf16Units(utf8.data(), utf8.data() + utf8.size()); }

ConversionCount ConvertFromUtf8(std::string_view utf8, std::uint32_t encoding,
                                std::optional<std::uint8_t> lossByte, std::uint8_t* out,
                                long maxBytes) {
  ConversionCount count;
  iconv_t cd = ConverterFor(encoding);
  if (cd == kNoConverter || (out != nullptr && maxBytes <= 0)) return count;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);

  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char scratch[512];
  while (inLeft > 0) {
    char* to = out != nullptr ? reinterpret_cast<char*>(out) + count.bytes : scratch;
    std::size_t toLeft = out != nullptr ? std::size_t(maxBytes - count.bytes) : sizeof scratch;
    const std::size_t toSize = toLeft;
    char* from = in;
    const std::size_t done = iconv(cd, &in, &inLeft, &to, &toLeft);
    const int error = errno;
    count.units += Utf16Units(from, in);
    count.bytes += long(toSize - toLeft);
    if (done != std::size_t(-1)) break;
    if (error == E2BIG && out == nullptr && in != from) continue;  // measuring: reuse the scratch
    if (error != EILSEQ || !lossByte) break;
    // A character the encoding lacks: the loss byte stands for it, if there is room.
    if (out != nullptr) {
      if (count.bytes >= maxBytes) break;
      out[count.bytes] = *lossByte;
    }
    ++count.bytes;
    const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(*in)), inLeft);
    count.units += Utf16Units(in, in + length);
    in += length;
    inLeft -= length;
  }
  return count;
}

}  // namespace tvx
