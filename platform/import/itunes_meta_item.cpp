/*
 * Serializes Mp3Tags into the bytes of a 'meta' item: version and flags, an 'hdlr' box naming
 * 'mdir' and 'appl', then an 'ilst' box in which each tag that is set becomes an entry box
 * wrapping one 'data' box. ByteWriter's BeginBox and EndBox calls must nest, so each box is closed
 * before the box that holds it.
 */
#include "itunes_meta_item.h"

#include <string>

#include "../io/byte_writer.h"

namespace tvx {
namespace {

constexpr std::uint32_t kUtf8Text = 1;
constexpr std::uint32_t kBinary = 0;
// Packs 0xA9 and three characters into a four-character code, most significant byte first;
// ('n','a','m') gives 0xA96E616D.
constexpr OSType Copyright(char a, char b, char c) {
  return OSType(0xA9) << 24 | OSType(std::uint8_t(a)) << 16 | OSType(std::uint8_t(b)) << 8 |
         OSType(std::uint8_t(c));
}

// Writes an entry box holding one 'data' box (type word, zero locale, value bytes). The 'data' box
// is closed first so its size is settled before the entry's.
void Entry(ByteWriter& w, OSType type, std::uint32_t dataType, const void* value, std::size_t size) {
  std::size_t entry = w.BeginBox(type);
  std::size_t data = w.BeginBox(FOUR_CHAR_CODE("data"));
  w.U32(dataType);
  w.U32(0);  // locale
  w.Bytes(value, size);
  w.EndBox(data);
  w.EndBox(entry);
}

// An empty string writes nothing, so a missing tag leaves no entry.
void Text(ByteWriter& w, OSType type, const std::string& text) {
  if (!text.empty()) Entry(w, type, kUtf8Text, text.data(), text.size());
}

}  // namespace

std::vector<std::uint8_t> BuildItunesMetaItem(const Mp3Tags& tags) {
  std::vector<std::uint8_t> bytes;
  // Returns an empty vector when no tag is set, which tells the caller to add no item.
  if (tags.Empty()) return bytes;
  ByteWriter w(&bytes);
  w.VersionFlags(0, 0);
  std::size_t hdlr = w.BeginBox(FOUR_CHAR_CODE("hdlr"));
  w.VersionFlags(0, 0);
  w.U32(0);
  w.FourCC(FOUR_CHAR_CODE("mdir"));
  w.FourCC(FOUR_CHAR_CODE("appl"));
  w.Zeros(8);
  w.U8(0);  // empty name
  w.EndBox(hdlr);
  std::size_t ilst = w.BeginBox(FOUR_CHAR_CODE("ilst"));
  Text(w, Copyright('n', 'a', 'm'), tags.title);
  Text(w, Copyright('A', 'R', 'T'), tags.artist);
  Text(w, Copyright('a', 'l', 'b'), tags.album);
  Text(w, Copyright('d', 'a', 'y'), tags.year);
  Text(w, Copyright('c', 'm', 't'), tags.comment);
  // A numbered genre is written as a two-byte big-endian 'gnre' code and any text genre is then
  // dropped; genreCode 17 gives bytes 00 11.
  if (tags.genreCode > 0) {
    const std::uint8_t code[2] = {std::uint8_t(tags.genreCode >> 8), std::uint8_t(tags.genreCode)};
    Entry(w, FOUR_CHAR_CODE("gnre"), kBinary, code, sizeof code);
  } else {
    Text(w, Copyright('g', 'e', 'n'), tags.genre);
  }
  Text(w, Copyright('w', 'r', 't'), tags.composer);
  Text(w, Copyright('t', 'o', 'o'), tags.encoder);
  if (tags.track != 0) {
    // Track and count go in big-endian between zero pairs: track 3 of 12 gives 00 00 00 03 00 0C
    // 00 00. A count without a track number is not written.
    const std::uint8_t trkn[8] = {0, 0, std::uint8_t(tags.track >> 8), std::uint8_t(tags.track),
                                  std::uint8_t(tags.trackCount >> 8), std::uint8_t(tags.trackCount),
                                  0, 0};
    Entry(w, FOUR_CHAR_CODE("trkn"), kBinary, trkn, sizeof trkn);
  }
  w.EndBox(ilst);
  return bytes;
}

}  // namespace tvx
