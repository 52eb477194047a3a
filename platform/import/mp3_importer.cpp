#include "mp3_importer.h"

#include <algorithm>
#include <memory>

#include "../io/byte_writer.h"
#include "../model/sample_table_builder.h"
#include "../model/time_scale.h"
#include "../read/data_file.h"
#include "../io/alias_record.h"
#include "../system/mac_time.h"
#include "file_window.h"
#include "frame_scanner.h"
#include "id3v2_tag.h"
#include "itunes_meta_item.h"
#include "trailing_tags.h"
#include "xing_lame.h"

namespace tvx {
namespace {

constexpr std::uint64_t kLargestTagRead = 16u << 20;  // larger tags are skipped, not read
constexpr double kSecondsPerChunk = 0.5;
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

// One sample per frame, chunks of consecutive frames about half a second long.
OSErr FillSampleTable(const std::vector<Mp3Frame>& frames, std::size_t first,
                      const MpegAudioHeader& h, SampleTable* table) {
  const auto count = std::uint32_t(frames.size() - first);
  const auto perChunk = std::max<std::uint32_t>(
      1, std::uint32_t(kSecondsPerChunk * h.sampleRate / h.samplesPerFrame));
  SampleTableBuilder b;
  b.SetSampleCount(count);
  std::vector<std::uint32_t>& sizes = b.EditSizes();
  std::vector<Chunk>& chunks = b.EditChunks();
  sizes.resize(count);
  chunks.reserve(count / perChunk + 1);
  std::uint32_t inChunk = 0;
  std::uint64_t expected = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const Mp3Frame& f = frames[first + i];
    sizes[i] = f.size;
    if (inChunk == perChunk || f.offset != expected || i == 0) {
      chunks.push_back({f.offset, i, 1});
      inChunk = 0;
    }
    ++inChunk;
    expected = f.offset + f.size;
  }
  bool constant = count > 0 && std::all_of(sizes.begin(), sizes.end(),
                                           [&](std::uint32_t s) { return s == sizes[0]; });
  if (constant) {
    b.SetConstantSize(sizes[0]);
    sizes.clear();
    sizes.shrink_to_fit();
  }
  b.EditDurations() = {{count, h.samplesPerFrame}};
  b.SetAllSync(true);
  return std::move(b).Finish(1, table);
}

}  // namespace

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

OSErr ImportMp3File(FileSystem& system, const std::string& path, Movie* movie, std::int64_t atTime,
                    Mp3Import* out) {
  *out = {};
  if (movie == nullptr || path.empty() || path[0] != '/' || atTime < 0) return paramErr;
  // The file the movie's data reference will name, checked as every referenced file is.
  DataFile data;
  if (OSErr err = OpenDataFile(system, path, &data, true); err != noErr)
    return err == couldNotResolveDataRef ? OSErr(badFileFormat) : err;
  if (data.kind != DataFileKind::kMpegAudio) return badFileFormat;
  if (OSErr err = ImportMp3(*data.file, path, movie, atTime, out); err != noErr) return err;
  // The reference names the file that was read, and only it.
  for (DataRef& ref : out->track->media.dataRefs) ref.identity = data.identity;
  return noErr;
}

OSErr ImportMp3(File& source, const std::string& path, Movie* movie, std::int64_t atTime, Mp3Import* out) {
  *out = {};
  if (movie == nullptr || atTime < 0) return paramErr;
  FileStatus st;
  if (OSErr err = source.Status(&st); err != noErr) return err;
  if (st.kind != FileKind::kRegular) return badFileFormat;
  FileWindow file(source, st.size);

  Mp3Tags tags;
  std::uint64_t start = 0;
  if (!SkipLeadingTags(file, &start, &tags)) return badFileFormat;
  const std::uint64_t end = AudioEndBeforeTags(file, start, file.FileSize(), &tags);
  FrameScan scan;
  if (OSErr err = ScanMpegAudioFrames(file, start, end, &scan); err != noErr) return err;
  if (scan.frames.empty()) return badFileFormat;
  const MpegAudioHeader& format = scan.format;

  // An information frame carries no audio; LAME's records what to trim.
  InfoFrame info;
  if (const std::uint8_t* p = file.At(scan.frames[0].offset, scan.frames[0].size))
    info = ReadInfoFrame(p, scan.frames[0].size, format);
  const std::size_t first = info.present ? 1 : 0;
  if (scan.frames.size() <= first) return badFileFormat;
  if (scan.frames.size() - first > 0xFFFFFFFFull) return badFileFormat;

  auto track = std::make_unique<Track>();
  Media& media = track->media;
  media.timeScale = TimeScale(format.sampleRate);
  media.handlerType = FOUR_CHAR_CODE("soun");
  media.handlerName = "Sound";
  media.creationTime = media.modificationTime = MacTimeNow();
  DataRef ref;
  ref.kind = DataRef::Kind::Alias;
  ref.type = FOUR_CHAR_CODE("alis");
  ref.resolvedPath = path;
  if (OSErr err = BuildAliasRecord(path, path, MacDateOfFile(path), &ref.raw); err != noErr) return err;
  media.dataRefs.push_back(std::move(ref));
  media.descriptions.push_back(Mp3Description(format));
  if (OSErr err = FillSampleTable(scan.frames, first, format, &media.samples); err != noErr)
    return err;
  scan.frames = {};

  // What the encoder was given: after its delay and the decoder's, before its padding.
  const std::int64_t mediaEnd = media.Duration();
  std::int64_t playStart = 0;
  std::int64_t playEnd = mediaEnd;
  if (info.gapless) {
    const std::int64_t encoded = info.hasFrameCount ? std::int64_t(info.frameCount) * format.samplesPerFrame : mediaEnd;
    playEnd = std::min(mediaEnd, encoded - std::int64_t(info.padding) + kMp3DecoderDelay);
    playStart = std::min<std::int64_t>(info.encoderDelay + kMp3DecoderDelay, std::max<std::int64_t>(playEnd, 0));
  }
  if (playEnd <= playStart) return badFileFormat;

  // A movie of its own plays in samples; a movie with tracks keeps its scale (edits rounded).
  if (movie->tracks.empty()) movie->timeScale = TimeScale(format.sampleRate);
  const Rescaled playDuration = Rescale(
      playEnd - playStart, ScaleRatio(media.timeScale, movie->timeScale), Rounding::kNearest);
  if (playDuration.overflow) return invalidDuration;
  track->creationTime = track->modificationTime = media.creationTime;
  track->volume = 0x100;
  track->matrix = IdentityMatrix();
  if (atTime > 0) track->edits.push_back({atTime, -1, fixed1});
  track->edits.push_back({playDuration.value, playStart, fixed1});

  Track* added = movie->AddTrack();
  const std::uint32_t id = added->id;
  *added = std::move(*track);
  added->id = id;
  added->movie = movie;
  added->media.track = added;

  if (std::vector<std::uint8_t> meta = BuildItunesMetaItem(tags); !meta.empty())
    movie->userData.items.push_back({FOUR_CHAR_CODE("meta"), std::move(meta)});
  out->track = added;
  out->duration = added->Duration();
  return noErr;
}

}  // namespace tvx
