// MPEG-4 output: the qualification test and the call of the exporter.
#include "output/mpeg4_export.h"

#include "core/report.h"
#include "output/movie_writer.h"
#include "platform/MPEG4Formats.h"

namespace {
constexpr OSType kCreator = FOUR_CHAR_CODE("TVOD");
constexpr OSType kMPEG4VideoFormat = FOUR_CHAR_CODE("mp4v");
constexpr OSType kAACFormat = FOUR_CHAR_CODE("mp4a");

/// A sample description starts with its 32-bit size, then its data format.
OSType DataFormat(Handle description) {
  if (GetHandleSize(description) < 8 || *description == nullptr) return 0;
  const auto* bytes = reinterpret_cast<const UInt8*>(*description);
  return (OSType(bytes[4]) << 24) | (OSType(bytes[5]) << 16) | (OSType(bytes[6]) << 8) |
         OSType(bytes[7]);
}

/// True when a description of format stands where the required format is asked for: the same
/// format, or one of the formats an MPEG-4 file carries for the same media type.
bool Qualifies(OSType format, OSType required) {
  const OSType mediaType = tvx::MPEG4MediaTypeOf(required);
  return format == required || tvx::PassesIntoMPEG4(mediaType, format);
}

/// One atom of a settings container: a 20-byte header, then its children or its data.
struct SettingsAtom {
  OSType type;
  std::vector<UInt8> data;
  std::vector<SettingsAtom> children;
};

void PutU32(std::vector<UInt8>& out, UInt32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(UInt8(v >> shift));
}

void Append(std::vector<UInt8>& out, const SettingsAtom& atom) {
  const std::size_t start = out.size();
  PutU32(out, 0);  // size, patched below
  PutU32(out, atom.type);
  PutU32(out, 1);  // atom id
  out.push_back(0);
  out.push_back(0);
  out.push_back(UInt8(atom.children.size() >> 8));
  out.push_back(UInt8(atom.children.size()));
  PutU32(out, 0);
  for (const SettingsAtom& child : atom.children) Append(out, child);
  out.insert(out.end(), atom.data.begin(), atom.data.end());
  const UInt32 size = UInt32(out.size() - start);
  for (int i = 0; i < 4; ++i) out[start + i] = UInt8(size >> (24 - 8 * i));
}

SettingsAtom Leaf(OSType type, std::vector<UInt8> data) { return {type, std::move(data), {}}; }

std::vector<UInt8> BuildSettings() {
  // The sound codec's settings: a 'wave'-style run of boxes ending in a terminator, with the
  // elementary stream descriptor of 44.1 kHz stereo AAC LC at 128 kbit/s.
  const std::vector<UInt8> codec = {
      0, 0, 0, 12, 'f', 'r', 'm', 'a', 'm', 'p', '4', 'a',  //
      0, 0, 0, 12, 'm', 'p', '4', 'a', 0, 0, 0, 0,          //
      0, 0, 0, 51, 'e', 's', 'd', 's', 0, 0, 0, 0,          //
      0x03, 0x80, 0x80, 0x80, 0x22, 0x00, 0x00, 0x00,       // ES descriptor
      0x04, 0x80, 0x80, 0x80, 0x14, 0x40, 0x15, 0x00, 0x18, 0x00,  // decoder configuration
      0x00, 0x01, 0xF4, 0x00, 0x00, 0x01, 0xF4, 0x00,       //
      0x05, 0x80, 0x80, 0x80, 0x02, 0x12, 0x10,             // AAC LC, 44100 Hz, 2 channels
      0x06, 0x80, 0x80, 0x80, 0x01, 0x02,                   // sync layer: predefined 2
      0, 0, 0, 12, 's', 'r', 'c', 'q', 0, 0, 0, 0x40,       //
      0, 0, 0, 8, 0, 0, 0, 0,                               // terminator
      0, 0, 0, 0, 0xC5, 0, 0, 0};
  const SettingsAtom root = {
      FOUR_CHAR_CODE("sean"),
      {},
      {{FOUR_CHAR_CODE("vide"),
        {},
        {Leaf(FOUR_CHAR_CODE("sptl"), {'m', 'p', '4', 'v', 0, 0, 0, 0, 0x00, 0x20, 0, 0, 0x03, 0}),
         Leaf(FOUR_CHAR_CODE("tprl"), {0, 0, 0x03, 0, 0, 0x1E, 0, 0, 0, 0, 0, 0x18}),
         Leaf(FOUR_CHAR_CODE("drat"), {0, 0x01, 0xB7, 0x74, 0, 0, 0, 0, 0, 0, 0x03, 0, 0, 0, 0x03, 0}),
         Leaf(FOUR_CHAR_CODE("cflg"), {0, 0x44}),
         Leaf(FOUR_CHAR_CODE("clut"), {}),
         Leaf(FOUR_CHAR_CODE("vers"), {0, 0x03, 0, 0x19, 0, 0, 0, 0})}},
       {FOUR_CHAR_CODE("soun"),
        {},
        {Leaf(FOUR_CHAR_CODE("ssct"), {'m', 'p', '4', 'a'}),
         Leaf(FOUR_CHAR_CODE("ssrt"), {0xAC, 0x44, 0, 0}),
         Leaf(FOUR_CHAR_CODE("ssss"), {0, 0x10}),
         Leaf(FOUR_CHAR_CODE("sscc"), {0, 0x02}),
         Leaf(FOUR_CHAR_CODE("cdec"), codec),
         Leaf(FOUR_CHAR_CODE("vers"), {0, 0x03, 0, 0x12, 0, 0, 0, 0})}},
       Leaf(FOUR_CHAR_CODE("envi"), {'p', 'a', 's', 't'}),
       Leaf(FOUR_CHAR_CODE("enso"), {'p', 'a', 's', 't'}),
       Leaf(FOUR_CHAR_CODE("conf"), {'i', 's', 'm', 'a'}),
       Leaf(FOUR_CHAR_CODE("arat"), {0, 0, 0, 0x80}),
       Leaf(FOUR_CHAR_CODE("chan"), {0, 0, 0, 0x02}),
       Leaf(FOUR_CHAR_CODE("aqlt"), {0, 0, 0, 0x40}),
       Leaf(FOUR_CHAR_CODE("hint"), {0, 0, 0, 0x01}),
       Leaf(FOUR_CHAR_CODE("psiz"), {0, 0, 0x05, 0xAA}),
       Leaf(FOUR_CHAR_CODE("pdur"), {0, 0, 0, 0x64})}};
  std::vector<UInt8> container(12, 0);  // reserved bytes and a lock count of 0
  Append(container, root);
  return container;
}
}  // namespace

const std::vector<std::uint8_t>& MPEG4ExportSettings() {
  static const std::vector<std::uint8_t> settings = BuildSettings();
  return settings;
}

bool CheckMedia(Track track, SInt32 sampleFormat) {
  Media media = GetTrackMedia(track);
  OSType mediaType = 0;
  GetMediaHandlerDescription(media, &mediaType, nullptr, nullptr);
  Handle description = NewHandle(0);
  if (description == nullptr) return false;  // cannot look, so cannot vouch for it
  bool matches = true;
  tvx::MPEG4TrackShape first;
  for (long i = 1; matches && i <= GetMediaSampleDescriptionCount(media); ++i) {
    GetMediaSampleDescription(media, i, description);
    matches = Qualifies(DataFormat(description), static_cast<OSType>(sampleFormat));
    // One track is one stream to a player: a joined clip of another format, sample rate or
    // channel count would play as far as the seam.
    const tvx::MPEG4TrackShape shape =
        *description == nullptr ? tvx::MPEG4TrackShape{}
                                : tvx::MPEG4ShapeOf(mediaType, reinterpret_cast<const UInt8*>(*description),
                                                    std::size_t(GetHandleSize(description)));
    if (i == 1) first = shape;
    matches = matches && shape == first;
  }
  DisposeHandle(description);
  return matches;
}

int CheckMPEGPass(Movie movie, OSType mediaType, SInt32 sampleFormat) {
  const long enabledOfType = movieTrackMediaType | movieTrackEnabledOnly;
  Track first = GetMovieIndTrackType(movie, 1, mediaType, enabledOfType);
  if (first == nullptr) return 0;
  if (GetMovieIndTrackType(movie, 2, mediaType, enabledOfType) != nullptr) return 2;
  return CheckMedia(first, sampleFormat) ? 1 : 2;
}

bool CanOutputAsMPEG4(Movie movie) {
  const int video = CheckMPEGPass(movie, VideoMediaType, static_cast<SInt32>(kMPEG4VideoFormat));
  const int sound = CheckMPEGPass(movie, SoundMediaType, static_cast<SInt32>(kAACFormat));
  if (video == 2 || sound == 2) return false;
  return video == 1 || sound == 1;
}

OSErr writeMovieToMPEG4(Movie movie, std::string path) {
  if (!CanOutputAsMPEG4(movie)) return featureUnsupported;

  ComponentInstance exporter = nullptr;
  OSErr status = OpenADefaultComponent(MovieExportType, kQTFileTypeMP4, &exporter);
  if (status != noErr) REPORT_ERROR("OpenADefaultComponent", status);

  const std::vector<std::uint8_t>& settingsBytes = MPEG4ExportSettings();
  Handle settings = nullptr;
  // results not tested: the settings are fixed bytes the exporter accepts; without memory for
  // them the handle stays empty and the exporter keeps its own settings.
  (void)PtrToHand(settingsBytes.data(), &settings, static_cast<long>(settingsBytes.size()));
  if (exporter != nullptr) (void)MovieExportSetSettingsFromAtomContainer(exporter, settings);

  Handle dataRef = nullptr;
  OSType dataRefType = 0;
  status = PathToDataRef(path, dataRef, dataRefType);
  if (status != noErr) REPORT_ERROR("PathToDataRef", status);

  // No storage is made beforehand: the exporter writes its own temporary file and replaces the
  // destination only once the export is complete, so a failed export leaves it as it was, and
  // a FIFO or device destination is opened once, by the export itself.
  status = ConvertMovieToDataRef(movie, nullptr, dataRef, dataRefType, kQTFileTypeMP4, kCreator, 0,
                                 exporter);
  if (status != noErr) REPORT_ERROR("ConvertMovieToDataRef", status);

  if (dataRef != nullptr) DisposeHandle(dataRef);
  if (settings != nullptr) DisposeHandle(settings);
  // result not tested: closing an open exporter cannot fail.
  if (exporter != nullptr) (void)CloseComponent(exporter);
  return noErr;
}
