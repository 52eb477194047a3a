#include "mp3_scanner.h"

#include <algorithm>

#include "frame_scanner.h"
#include "id3v2_tag.h"
#include "trailing_tags.h"
#include "xing_lame.h"

namespace tvx {
namespace {

constexpr std::uint64_t kLargestTagRead = 16u << 20;  // larger tags are skipped, not read
constexpr std::uint64_t kRecognitionSpan = 4u << 20;

// Skips the ID3v2 tags at the start (some files carry more than one), reading their text
// frames. False when a tag claims to run past the end of the file.
bool SkipLeadingTags(FileWindow& file, std::uint64_t* start, Mp3Tags* tags) {
  for (;;) {
    const std::uint8_t* p = file.At(*start, kId3v2HeaderSize);
    std::uint64_t size = 0;
    if (p == nullptr || !Id3v2TagSize(p, &size)) return true;
    if (size > file.FileSize() - *start) return false;
    std::vector<std::uint8_t> tag;
    if (size <= kLargestTagRead && file.Read(*start, std::size_t(size), &tag)) ReadId3v2Tag(tag, tags);
    *start += size;
  }
}

// What the encoder was given: after its delay and the decoder's, before its padding.
void FindPlayedSamples(const InfoFrame& info, std::uint32_t samplesPerFrame, Mp3Stream* s) {
  const std::int64_t mediaEnd = std::int64_t(s->frames.size() - s->firstAudio) * samplesPerFrame;
  s->playStart = 0;
  s->playEnd = mediaEnd;
  if (!info.gapless) return;
  const std::int64_t encoded =
      info.hasFrameCount ? std::int64_t(info.frameCount) * samplesPerFrame : mediaEnd;
  s->playEnd = std::min(mediaEnd, encoded - std::int64_t(info.padding) + kMp3DecoderDelay);
  s->playStart = std::min<std::int64_t>(info.encoderDelay + kMp3DecoderDelay,
                                        std::max<std::int64_t>(s->playEnd, 0));
}

}  // namespace

OSErr ScanMp3(FileWindow& file, Mp3Stream* out) {
  *out = {};
  std::uint64_t start = 0;
  if (!SkipLeadingTags(file, &start, &out->tags)) return badFileFormat;
  const std::uint64_t end = AudioEndBeforeTags(file, start, file.FileSize(), &out->tags);
  FrameScan scan;
  if (OSErr err = ScanMpegAudioFrames(file, start, end, &scan); err != noErr) return err;
  if (scan.frames.empty()) return badFileFormat;
  out->format = scan.format;
  out->frames = std::move(scan.frames);

  // An information frame carries no audio; LAME's records what to trim.
  InfoFrame info;
  if (const std::uint8_t* p = file.At(out->frames[0].offset, out->frames[0].size))
    info = ReadInfoFrame(p, out->frames[0].size, out->format);
  out->firstAudio = info.present ? 1 : 0;
  if (out->frames.size() <= out->firstAudio) return badFileFormat;
  FindPlayedSamples(info, out->format.samplesPerFrame, out);
  return noErr;
}

bool FindMpegAudio(File& source, std::uint64_t fileSize, std::uint64_t* start, std::uint64_t* end,
                   OSErr* status) {
  *status = noErr;
  FileWindow file(source, fileSize);
  Mp3Tags tags;
  std::uint64_t audio = 0;
  if (!SkipLeadingTags(file, &audio, &tags)) return false;
  const std::uint64_t audioEnd = AudioEndBeforeTags(file, audio, fileSize, &tags);
  if (audioEnd <= audio) return false;
  // A stream shows itself in its first frames; scanning further would read all of a large file
  // that is no audio at all.
  FrameScan scan;
  const std::uint64_t scanEnd = audio + std::min(audioEnd - audio, kRecognitionSpan);
  if (OSErr err = ScanMpegAudioFrames(file, audio, scanEnd, &scan); err != noErr) {
    *status = err;
    return false;
  }
  if (file.Status() != noErr) {
    *status = file.Status();
    return false;
  }
  if (scan.frames.empty()) return false;
  *start = scan.frames.front().offset;
  *end = audioEnd;
  return true;
}

}  // namespace tvx
