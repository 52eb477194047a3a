#include "silent_packets.h"

#include <array>
#include <cstddef>

namespace tvx {
namespace {

constexpr std::size_t kEntryHeader = 16;  // size, format, 6 reserved bytes, data reference

std::uint32_t U16At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 8 | b[at + 1];
}
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return U16At(b, at) << 16 | U16At(b, at + 2);
}

/// What a sound description says of its stream.
struct SoundEntry {
  OSType format = 0;
  std::uint32_t channels = 0;
  std::size_t boxes = 0;  // where its extension boxes start
};

bool ReadSoundEntry(const std::vector<std::uint8_t>& b, SoundEntry* e) {
  if (b.size() < kEntryHeader + 20) return false;
  e->format = U32At(b, 4);
  switch (U16At(b, kEntryHeader)) {
    case 0:
      e->channels = U16At(b, 24);
      e->boxes = 36;
      break;
    case 1:
      e->channels = U16At(b, 24);
      e->boxes = 52;
      break;
    case 2:
      if (b.size() < 72) return false;
      e->channels = U32At(b, 48);
      e->boxes = 72;
      break;
    default:
      return false;
  }
  return e->boxes <= b.size();
}

/// The payload [begin, end) of the first box of that type in [from, to), looking into a 'wave'.
bool FindBox(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to, OSType type,
             std::size_t* begin, std::size_t* end) {
  std::size_t at = from;
  while (at + 8 <= to) {
    const std::uint32_t size = U32At(b, at);
    if (size < 8 || size > to - at) return false;
    const OSType boxType = U32At(b, at + 4);
    if (boxType == type) {
      *begin = at + 8;
      *end = at + size;
      return true;
    }
    if (boxType == FOUR_CHAR_CODE("wave") && FindBox(b, at + 8, at + size, type, begin, end))
      return true;
    at += size;
  }
  return false;
}

/// An MPEG-4 descriptor's tag and payload at *at (ISO/IEC 14496-1 8.3.3: the size in up to four
/// bytes of seven bits); *at moves to the payload.
bool ReadDescriptor(const std::vector<std::uint8_t>& b, std::size_t* at, std::size_t end,
                    std::uint8_t* tag, std::size_t* payloadEnd) {
  if (*at >= end) return false;
  *tag = b[(*at)++];
  std::size_t size = 0;
  for (int i = 0; i < 4; ++i) {
    if (*at >= end) return false;
    const std::uint8_t c = b[(*at)++];
    size = size << 7 | (c & 0x7F);
    if ((c & 0x80) == 0) break;
  }
  if (size > end - *at) return false;
  *payloadEnd = *at + size;
  return true;
}

/// The object type and decoder configuration an 'esds' gives.
struct DecoderConfig {
  std::uint8_t objectType = 0;
  std::vector<std::uint8_t> specific;
};

bool ReadEsds(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t end,
              DecoderConfig* config) {
  at += 4;  // version, flags
  std::uint8_t tag = 0;
  std::size_t esEnd = 0;
  if (!ReadDescriptor(b, &at, end, &tag, &esEnd) || tag != 0x03 || esEnd - at < 3) return false;
  const std::uint8_t flags = b[at + 2];
  at += 3;
  if (flags & 0x80) at += 2;  // depends on another stream
  if (flags & 0x40) {         // a URL
    if (at >= esEnd) return false;
    at += 1 + b[at];
  }
  if (flags & 0x20) at += 2;  // an OCR stream
  std::size_t configEnd = 0;
  if (at > esEnd || !ReadDescriptor(b, &at, esEnd, &tag, &configEnd) || tag != 0x04 ||
      configEnd - at < 13)
    return false;
  config->objectType = b[at];
  at += 13;
  std::size_t specificEnd = 0;
  if (ReadDescriptor(b, &at, configEnd, &tag, &specificEnd) && tag == 0x05)
    config->specific.assign(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(specificEnd));
  return true;
}

class BitWriter {
 public:
  void Put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= std::uint8_t(0x80 >> (used_ % 8));
      ++used_;
    }
  }
  std::vector<std::uint8_t> Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t used_ = 0;
};

/// One long window with no scale factor bands: the channel decodes to zeros.
void PutSilentChannel(BitWriter* w) {
  w->Put(100, 8);  // global gain: no band uses it
  w->Put(0, 1);    // ics_reserved_bit
  w->Put(0, 2);    // ONLY_LONG_SEQUENCE
  w->Put(0, 1);    // sine window
  w->Put(0, 6);    // max_sfb
  w->Put(0, 1);    // no prediction
  w->Put(0, 3);    // no pulse, TNS or gain control data
}

/// An AAC LC raw data block of silence for a channel configuration 1-7 (ISO/IEC 14496-3
/// 1.6.3.5: the elements each configuration holds, in order).
std::vector<std::uint8_t> SilentAacBlock(unsigned channelConfiguration) {
  enum Element : std::uint32_t { kSce = 0, kCpe = 1, kLfe = 3, kEnd = 7 };
  static const std::array<std::vector<Element>, 8> kLayouts = {{
      {},
      {kSce},
      {kCpe},
      {kSce, kCpe},
      {kSce, kCpe, kSce},
      {kSce, kCpe, kCpe},
      {kSce, kCpe, kCpe, kLfe},
      {kSce, kCpe, kCpe, kCpe, kLfe},
  }};
  if (channelConfiguration == 0 || channelConfiguration >= kLayouts.size()) return {};
  BitWriter w;
  std::array<std::uint32_t, 8> tags{};  // the next instance tag of each element type
  for (Element e : kLayouts[channelConfiguration]) {
    w.Put(e, 3);
    w.Put(tags[e]++, 4);
    if (e == kCpe) {
      w.Put(0, 1);  // each channel with its own window
      PutSilentChannel(&w);
    }
    PutSilentChannel(&w);
  }
  w.Put(kEnd, 3);
  return w.Bytes();
}

std::vector<std::uint8_t> SilentAac(const DecoderConfig& config, TimeScale scale,
                                    std::uint32_t duration) {
  const std::vector<std::uint8_t>& s = config.specific;
  if (s.size() < 2) return {};
  const unsigned objectType = s[0] >> 3;
  if (objectType != 2) return {};  // LC only: SBR and others code their silence otherwise
  const unsigned frequencyIndex = (s[0] & 7) << 1 | s[1] >> 7;
  unsigned channelConfiguration = (s[1] >> 3) & 0xF;
  if (frequencyIndex == 0xF) {  // an explicit 24-bit rate follows
    if (s.size() < 5) return {};
    channelConfiguration = (s[4] >> 3) & 0xF;
  }
  const bool shortFrames = frequencyIndex == 0xF ? (s[4] & 4) != 0 : (s[1] & 4) != 0;
  static constexpr std::uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                             22050, 16000, 12000, 11025, 8000,  7350};
  std::uint32_t rate = 0;
  if (frequencyIndex == 0xF)
    rate = std::uint32_t((s[1] & 0x7F) << 17 | s[2] << 9 | s[3] << 1 | s[4] >> 7);
  else if (frequencyIndex < 13)
    rate = kRates[frequencyIndex];
  // A packet decodes to 1024 samples (960 with the short frame flag): it must last that long.
  if (std::uint32_t(scale) != rate || duration != (shortFrames ? 960u : 1024u)) return {};
  return SilentAacBlock(channelConfiguration);
}

/// A layer III frame at the lowest bit rate whose side information is all zero: no main data,
/// so it decodes to silence and leaves nothing in the bit reservoir.
std::vector<std::uint8_t> SilentMp3(TimeScale scale, std::uint32_t channels, std::uint32_t duration) {
  struct Rate {
    std::uint32_t hz;
    std::uint8_t version;  // header bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    std::uint8_t index;
  };
  static constexpr Rate kRates[] = {{44100, 3, 0}, {48000, 3, 1}, {32000, 3, 2},
                                    {22050, 2, 0}, {24000, 2, 1}, {16000, 2, 2},
                                    {11025, 0, 0}, {12000, 0, 1}, {8000, 0, 2}};
  if (channels < 1 || channels > 2) return {};
  for (const Rate& r : kRates) {
    if (std::uint32_t(scale) != r.hz) continue;
    const bool mpeg1 = r.version == 3;
    if (duration != (mpeg1 ? 1152u : 576u)) return {};
    // Bit rate index 1: 32 kbit/s in MPEG-1, 8 kbit/s otherwise.
    const std::uint32_t size = mpeg1 ? 144 * 32000 / r.hz : 72 * 8000 / r.hz;
    std::vector<std::uint8_t> frame(size, 0);
    frame[0] = 0xFF;
    frame[1] = std::uint8_t(0xE0 | r.version << 3 | 1 << 1 | 1);  // layer III, no CRC
    frame[2] = std::uint8_t(1 << 4 | r.index << 2);
    frame[3] = channels == 1 ? 0xC0 : 0x00;  // single channel, or stereo
    return frame;
  }
  return {};
}

/// A CELT-only full-band frame (RFC 6716 3.1, configurations 28-31) whose first symbol, the
/// silence flag, is set.
std::vector<std::uint8_t> SilentOpus(TimeScale scale, std::uint32_t channels, std::uint32_t duration) {
  if (channels < 1 || channels > 2 || scale != 48000) return {};
  std::uint8_t config = 0;
  switch (duration) {
    case 120: config = 28; break;
    case 240: config = 29; break;
    case 480: config = 30; break;
    case 960: config = 31; break;
    default: return {};
  }
  return {std::uint8_t(config << 3 | (channels == 2 ? 4 : 0)), 0xFF, 0xFE};
}

}  // namespace

std::vector<std::uint8_t> SilentPacket(const SampleDescription& description,
                                       TimeScale mediaTimeScale, std::uint32_t duration) {
  const std::vector<std::uint8_t>& b = description.bytes;
  SoundEntry entry;
  if (!ReadSoundEntry(b, &entry)) return {};
  switch (entry.format) {
    case FOUR_CHAR_CODE("mp4a"): {
      std::size_t begin = 0, end = 0;
      DecoderConfig config;
      if (!FindBox(b, entry.boxes, b.size(), FOUR_CHAR_CODE("esds"), &begin, &end) ||
          !ReadEsds(b, begin, end, &config))
        return {};
      if (config.objectType == 0x40) return SilentAac(config, mediaTimeScale, duration);
      if (config.objectType == 0x6B || config.objectType == 0x69)
        return SilentMp3(mediaTimeScale, entry.channels, duration);
      return {};
    }
    case FOUR_CHAR_CODE(".mp3"):
    case 0x6D730055:  // 'ms' 0x0055, MP3 by its WAVE format tag
      return SilentMp3(mediaTimeScale, entry.channels, duration);
    case FOUR_CHAR_CODE("Opus"):
      return SilentOpus(mediaTimeScale, entry.channels, duration);
    default:
      return {};
  }
}

}  // namespace tvx
