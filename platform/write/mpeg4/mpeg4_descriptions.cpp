#include "mpeg4_descriptions.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <vector>

#include "../../io/atom_types.h"
#include "../../io/byte_writer.h"
#include "../../io/sound_description.h"

namespace tvx {
namespace {

constexpr std::size_t kEntryHeader = 16;  // size, format, 6 reserved bytes, data reference
constexpr std::size_t kVisualFixed = kEntryHeader + 70;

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
  SoundDescriptionLayout layout;
  if (!ReadSoundDescriptionLayout(b.data(), b.size(), &layout)) return invalidMedia;
  const std::optional<DescriptionBox> esds = FindSoundEsds(b.data(), b.size(), layout);
  if (!esds) return invalidMedia;
  std::optional<DescriptionBox> btrt;
  for (const DescriptionBox& box : DescriptionBoxes(b.data(), layout.boxes, b.size())) {
    if (box.type != atom::kBtrt) continue;
    btrt = box;
    break;
  }

  SampleDescription d;
  ByteWriter w(&d.bytes);
  StartEntry(w, FOUR_CHAR_CODE("mp4a"), in.DataRefIndex());
  w.Zeros(8);  // version 0, revision, vendor
  w.U16(std::uint16_t(layout.channels > 0xFFFF ? 0xFFFF : layout.channels));
  w.U16(16);   // sample size
  w.Zeros(4);  // compression ID, packet size
  // ISO's field holds 16.16; rates it cannot hold are read from the decoder configuration.
  w.U32(layout.rate <= 0xFFFFFFFF ? std::uint32_t(layout.rate) : 0);
  w.Bytes(b.data() + esds->at, esds->size);
  if (btrt) w.Bytes(b.data() + btrt->at, btrt->size);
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
  for (const DescriptionBox& box : DescriptionBoxes(b.data(), kVisualFixed, end)) {
    switch (box.type) {
      case atom::kEsds:
      case atom::kAvcC:
      case atom::kHvcC:
      case FOUR_CHAR_CODE("pasp"):
      case FOUR_CHAR_CODE("colr"):
      case atom::kBtrt:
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
