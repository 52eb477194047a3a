#include "mpeg4_descriptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

#include "../../io/byte_writer.h"

namespace tvx {
namespace {

constexpr std::size_t kEntryHeader = 16;  // size, format, 6 reserved bytes, data reference
constexpr std::size_t kVisualFixed = kEntryHeader + 70;

std::uint16_t U16At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint16_t(b[at] << 8 | b[at + 1]);
}
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct Box {
  OSType type = 0;
  std::size_t at = 0;    // of its header
  std::size_t size = 0;  // header included
};

/// The boxes in [from, to) of bytes, in order; a box that does not fit ends the list (QuickTime
/// writers close extension lists with a zero-type terminator, and some with a bare zero).
std::vector<Box> BoxesIn(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to) {
  std::vector<Box> boxes;
  std::size_t at = from;
  while (at + 8 <= to) {
    const std::uint32_t size = U32At(b, at);
    if (size < 8 || size > to - at) break;
    boxes.push_back({U32At(b, at + 4), at, size});
    at += size;
  }
  return boxes;
}

void StartEntry(ByteWriter& w, OSType format, std::uint16_t dataRefIndex) {
  w.U32(0);  // patched at the end
  w.FourCC(format);
  w.Zeros(6);
  w.U16(dataRefIndex);
}

void Finish(std::vector<std::uint8_t>& bytes) { StoreBigEndian32(bytes.data(), std::uint32_t(bytes.size())); }

}  // namespace

OSErr ToIsoAudioEntry(const SampleDescription& in, SampleDescription* out) {
  const std::vector<std::uint8_t>& b = in.bytes;
  if (b.size() < kEntryHeader + 20) return invalidMedia;
  const std::size_t end = b.size();
  const std::uint16_t version = U16At(b, 16);
  std::uint32_t channels = U16At(b, 24);
  std::uint32_t rate = U32At(b, 32);  // 16.16
  std::size_t extensions = 36;
  if (version == 1) {
    extensions = 52;
  } else if (version == 2) {
    if (b.size() < 72) return invalidMedia;
    std::uint64_t bits = std::uint64_t(U32At(b, 40)) << 32 | U32At(b, 44);
    double hz = 0;
    static_assert(sizeof hz == sizeof bits);
    std::memcpy(&hz, &bits, sizeof hz);
    channels = U32At(b, 48);
    // ISO's field holds 16.16; rates it cannot hold are read from the decoder configuration.
    rate = std::isfinite(hz) && hz > 0 && hz < 65536 ? std::uint32_t(std::lround(hz * 65536)) : 0;
    extensions = 72;
  }
  if (extensions > end) return invalidMedia;

  const Box* esds = nullptr;
  const Box* btrt = nullptr;
  std::vector<Box> boxes = BoxesIn(b, extensions, end);
  std::vector<Box> inWave;
  for (const Box& box : boxes) {
    if (box.type == FOUR_CHAR_CODE("esds") && esds == nullptr) esds = &box;
    if (box.type == FOUR_CHAR_CODE("btrt") && btrt == nullptr) btrt = &box;
    if (box.type == FOUR_CHAR_CODE("wave") && inWave.empty())
      inWave = BoxesIn(b, box.at + 8, box.at + box.size);
  }
  for (const Box& box : inWave)
    if (box.type == FOUR_CHAR_CODE("esds") && esds == nullptr) esds = &box;
  if (esds == nullptr) return invalidMedia;

  SampleDescription d;
  ByteWriter w(&d.bytes);
  StartEntry(w, FOUR_CHAR_CODE("mp4a"), in.DataRefIndex());
  w.Zeros(8);  // version 0, revision, vendor
  w.U16(std::uint16_t(channels > 0xFFFF ? 0xFFFF : channels));
  w.U16(16);   // sample size
  w.Zeros(4);  // compression ID, packet size
  w.U32(rate);
  w.Bytes(b.data() + esds->at, esds->size);
  if (btrt != nullptr) w.Bytes(b.data() + btrt->at, btrt->size);
  Finish(d.bytes);
  d.SetDataRefIndex(in.DataRefIndex());  // past 16 bits (a join of that many files) as well
  *out = std::move(d);
  return noErr;
}

OSErr ToIsoVisualEntry(const SampleDescription& in, SampleDescription* out) {
  const std::vector<std::uint8_t>& b = in.bytes;
  if (b.size() < kVisualFixed) return invalidMedia;
  const std::size_t end = b.size();
  SampleDescription d;
  ByteWriter w(&d.bytes);
  StartEntry(w, in.Format(), in.DataRefIndex());
  w.Zeros(16);                      // version, revision, vendor, temporal and spatial quality
  w.Bytes(b.data() + 32, 4);        // width, height
  w.U32(0x00480000);                // 72 dpi
  w.U32(0x00480000);
  w.U32(0);                         // data size
  w.U16(1);                         // frames per sample
  w.Bytes(b.data() + 50, 32);       // compressor name
  w.U16(0x0018);                    // depth
  w.U16(0xFFFF);                    // pre_defined -1
  for (const Box& box : BoxesIn(b, kVisualFixed, end)) {
    switch (box.type) {
      case FOUR_CHAR_CODE("esds"):
      case FOUR_CHAR_CODE("avcC"):
      case FOUR_CHAR_CODE("hvcC"):
      case FOUR_CHAR_CODE("pasp"):
      case FOUR_CHAR_CODE("colr"):
      case FOUR_CHAR_CODE("btrt"):
      case FOUR_CHAR_CODE("clap"):
        w.Bytes(b.data() + box.at, box.size);
        break;
      default:
        break;  // QuickTime-only: 'fiel', 'gama', ...
    }
  }
  Finish(d.bytes);
  d.SetDataRefIndex(in.DataRefIndex());  // past 16 bits (a join of that many files) as well
  *out = std::move(d);
  return noErr;
}

SampleDescription TimedTextEntry(std::uint32_t dataRefIndex) {
  SampleDescription d;
  ByteWriter w(&d.bytes);
  StartEntry(w, FOUR_CHAR_CODE("tx3g"), 0);
  w.U32(0);           // display flags
  w.U8(1);            // horizontal justification: centre
  w.U8(0xFF);         // vertical justification: bottom
  w.U32(0x000000FF);  // background: opaque black
  w.Zeros(8);         // default text box
  w.U16(0);           // style: start and end character
  w.U16(0);
  w.U16(1);           // font ID
  w.U8(0);            // face style
  w.U8(18);           // font size
  w.U32(0xFFFFFFFF);  // text colour: opaque white
  std::size_t ftab = w.BeginBox(FOUR_CHAR_CODE("ftab"));
  w.U16(1);
  w.U16(1);
  static constexpr char kFont[] = "Sans-Serif";
  w.U8(sizeof kFont - 1);
  w.Bytes(kFont, sizeof kFont - 1);
  w.EndBox(ftab);
  Finish(d.bytes);
  d.SetDataRefIndex(dataRefIndex);
  return d;
}

}  // namespace tvx
