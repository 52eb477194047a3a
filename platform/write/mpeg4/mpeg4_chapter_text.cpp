/*
 * Converts chapter text samples to UTF-8 when any of them is neither UTF-8 nor marked with a
 * UTF-16 byte order mark. MakeChapterTextUnicode first reads every sample's text into memory
 * through the track's data references. Only if some sample needs conversion does it write all
 * samples anew into a scratch file, each as a 16-bit big-endian length followed by the text. It
 * then rebuilds the sample table with the old durations, composition offsets, sync flags and
 * description indexes, and points the track at that file through a single alias data reference.
 */
#include "mpeg4_chapter_text.h"

#include <memory>
#include <string>

#include "../../model/sample_table_builder.h"
#include "../../read/data_file.h"

namespace tvx {
namespace {

// Mac OS Roman 0x80..0xFF as Unicode code points.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4,
    0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF,
    0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020,
    0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4,
    0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202,
    0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1,
    0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3,
    0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A,
    0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC,
    0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF,
    0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Checks lead and continuation bytes: 0x80..0xC1 and 0xF5..0xFF fail as lead bytes, as does any
// lead whose continuation bytes are cut off or lack the 10xxxxxx form.
bool IsUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    if (c < 0x80) {
      extra = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
    } else {
      return false;
    }
    // Compared as extra > size - i - 1 so nothing can overflow; i < size holds here.
    if (extra > s.size() - i - 1) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

bool HasByteOrderMark(const std::string& s) {
  return s.size() >= 2 && ((s[0] == '\xFE' && s[1] == '\xFF') || (s[0] == '\xFF' && s[1] == '\xFE'));
}

/// The text of one sample (after its 16-bit length), false when the sample cannot hold it.
bool TextOf(const std::string& sample, std::string* text) {
  if (sample.size() < 2) return false;
  const std::size_t length = std::size_t(static_cast<unsigned char>(sample[0])) << 8 |
                             static_cast<unsigned char>(sample[1]);
  // A length larger than the bytes after the two-byte prefix fails; anything past length stays out
  // of text.
  if (length > sample.size() - 2) return false;
  *text = sample.substr(2, length);
  return true;
}

}  // namespace

std::string MacRomanToUtf8(const std::string& text) {
  std::string out;
  // Reserves one and a half times the input; bytes at or above 0x80 take two or three bytes each,
  // so the string may still grow past this.
  out.reserve(text.size() + text.size() / 2);
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const char16_t u = c < 0x80 ? char16_t(c) : kMacRomanHigh[c - 0x80];
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

OSErr MakeChapterTextUnicode(Track* track, ScratchFiles* scratch) {
  Media& media = track->media;
  const SampleTable& table = media.samples;
  // Chapter tracks hold a few short samples; a track of megabytes of text is left as it is.
  if (table.TotalBytes() > (std::uint64_t(16) << 20)) return noErr;

  std::vector<std::string> texts(table.SampleCount());
  bool convert = false;
  // One file open at a time: a join's chapters come from as many files as it has inputs, one
  // after another.
  DataFile source;
  std::uint32_t sourceRef = 0;
  for (std::uint32_t s = 0; s < table.SampleCount(); ++s) {
    const std::uint32_t desc = table.DescriptionIndex(s);
    // Description and data reference indexes are 1-based; 0 or an index past the list fails before
    // any read.
    if (desc == 0 || desc > media.descriptions.size()) return invalidSampleTable;
    const std::uint32_t ref = media.descriptions[desc - 1].DataRefIndex();
    if (ref == 0 || ref > media.dataRefs.size()) return invalidDataRef;
    // Reopens only when the data reference changes, so consecutive samples from one file share the
    // open file.
    if (source.file == nullptr || ref != sourceRef) {
      source = DataFile{};
      if (OSErr err = OpenReferencedFile(scratch->system(), media.dataRefs[ref - 1], &source);
          err != noErr)
        return err;
      sourceRef = ref;
    }
    std::string sample(table.SampleSize(s), '\0');
    if (!source.Holds(table.SampleOffset(s), sample.size()))
      return OutsideMediaStatus(media.dataRefs[ref - 1]);
    if (OSErr err = source.file->ReadExactly(table.SampleOffset(s), sample.data(), sample.size());
        err != noErr)
      return err;
    // A text that cannot be read becomes empty, which IsUtf8 accepts. Such a sample never forces
    // conversion on its own, but it is rewritten empty if another sample does.
    if (!TextOf(sample, &texts[s])) texts[s].clear();
    if (!HasByteOrderMark(texts[s]) && !IsUtf8(texts[s])) convert = true;
  }
  // Nothing is written when every text passes; the track stays untouched.
  if (!convert) return noErr;

  File* written = nullptr;
  std::string writtenPath;
  if (OSErr err = scratch->Create(&written, &writtenPath); err != noErr) return err;
  SampleTableBuilder rewritten;
  std::uint64_t at = 0;
  for (std::uint32_t s = 0; s < table.SampleCount(); ++s) {
    std::string text = texts[s];
    // Uses the same test as the first pass, so UTF-8 and UTF-16 texts are copied byte for byte
    // into the new file.
    if (!HasByteOrderMark(text) && !IsUtf8(text)) text = MacRomanToUtf8(text);
    // The length prefix holds 16 bits, so text past 65535 bytes is cut off.
    if (text.size() > 0xFFFF) text.resize(0xFFFF);
    std::string sample;
    sample += char(text.size() >> 8);
    sample += char(text.size() & 0xFF);
    sample += text;
    if (OSErr err = written->WriteAt(at, sample.data(), sample.size()); err != noErr) return err;
    rewritten.AppendSample(at, std::uint32_t(sample.size()), table.SampleDuration(s),
                           table.CompositionOffset(s), table.IsSync(s), table.DescriptionIndex(s),
                           true);
    // Samples lie back to back in the scratch file: the first at 0, the next at the first one's
    // size, and so on.
    at += sample.size();
  }
  if (OSErr err = std::move(rewritten).Finish(std::uint32_t(media.descriptions.size()), &media.samples);
      err != noErr)
    return err;
  DataRef file;
  file.kind = DataRef::Kind::Alias;
  file.type = FOUR_CHAR_CODE("alis");
  file.resolvedPath = writtenPath;
  // All data references are replaced by one alias to the scratch file, which is why every
  // description is then pointed at index 1.
  media.dataRefs.assign(1, file);
  for (SampleDescription& d : media.descriptions) d.SetDataRefIndex(1);
  return noErr;
}

}  // namespace tvx
