#include "mp3_importer.h"

#include "../io/byte_writer.h"
#include "itunes_meta_item.h"
#include "mp3_scanner.h"

namespace tvx {
namespace {

// Sound description version 1, as QuickTime writes MP3: format '.mp3', variable compression.
SampleDescription Mp3Description(const MpegAudioHeader& h) {
  SampleDescription d;
  ByteWriter w(&d.bytes);
  std::size_t box = w.BeginBox(FOUR_CHAR_CODE(".mp3"));
  w.Zeros(6);
  w.U16(1);  // data reference index
  w.U16(1);  // version
  w.U16(0);  // revision
  w.U32(0);  // vendor
  w.U16(h.Mono() ? 1 : 2);
  w.U16(16);      // sample size
  w.U16(0xFFFE);  // compression ID -2: variable
  w.U16(0);       // packet size
  w.U32(h.sampleRate << 16);
  w.U32(h.samplesPerFrame);  // samples per packet
  w.U32(0);                  // bytes per packet: variable
  w.U32(0);                  // bytes per frame: variable
  w.U32(2);                  // bytes per sample
  w.EndBox(box);
  return d;
}

}  // namespace

OSErr ImportMp3(File& source, const std::string& path, Movie* movie, std::int64_t atTime,
                ImportedTrack* out) {
  *out = {};
  if (movie == nullptr || atTime < 0) return paramErr;
  FileStatus st;
  if (OSErr err = source.Status(&st); err != noErr) return err;
  if (st.kind != FileKind::kRegular) return badFileFormat;
  FileWindow file(source, st.size);
  Mp3Stream stream;
  if (OSErr err = ScanMp3(file, &stream); err != noErr) return err;

  ImportedSound sound;
  sound.sampleRate = stream.format.sampleRate;
  sound.samplesPerPacket = stream.format.samplesPerFrame;
  sound.description = Mp3Description(stream.format);
  sound.packets = stream.AudioFrames();
  sound.playStart = stream.playStart;
  sound.playEnd = stream.playEnd;
  sound.meta = BuildItunesMetaItem(stream.tags);
  return AddSoundTrack(path, sound, movie, atTime, out);
}

}  // namespace tvx
