// Whether a movie can be written as MPEG-4 without re-encoding, on movies built in memory, and
// the exporter's settings container.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/mpeg4_export.h"
#include "platform/api/arena.h"
#include "platform/api/data_ref_path.h"
#include "platform/MPEG4Formats.h"
#include "platform/write/mpeg4/mpeg4_settings.h"

namespace {

constexpr OSType kVide = FOUR_CHAR_CODE("vide");
constexpr OSType kSoun = FOUR_CHAR_CODE("soun");
constexpr OSType kText = FOUR_CHAR_CODE("text");

struct TrackSpec {
  OSType handler;
  std::vector<std::string> formats;  // one sample description each
  bool enabled = true;
};

Movie BuildMovie(const std::vector<TrackSpec>& specs) {
  auto movie = std::make_unique<tvx::Movie>();
  movie->matrix = tvx::IdentityMatrix();
  for (const TrackSpec& spec : specs) {
    tvx::Track* track = movie->AddTrack();
    track->flags = spec.enabled ? 3 : 2;
    track->media.handlerType = spec.handler;
    for (const std::string& format : spec.formats) {
      tvx::SampleDescription d;
      d.bytes = {0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
      std::copy(format.begin(), format.end(), d.bytes.begin() + 4);
      track->media.descriptions.push_back(d);
    }
  }
  return tvx::AdoptMovie(std::move(movie));
}

struct VerdictCase {
  const char* what;
  std::vector<TrackSpec> tracks;
  int video;  // CheckMPEGPass for video, asked for MPEG-4 video
  int sound;  // ... for sound, asked for AAC
  bool qualifies;
};

TEST(CanOutputAsMPEG4, Verdicts) {
  const VerdictCase cases[] = {
      {"one video and one AAC", {{kVide, {"mp4v"}}, {kSoun, {"mp4a"}}}, 1, 1, true},
      {"sound only", {{kSoun, {"mp4a"}}}, 0, 1, true},
      {"H.264 video only", {{kVide, {"avc1"}}}, 1, 0, true},
      {"two H.264 descriptions", {{kVide, {"avc1", "avc1"}}}, 1, 0, true},
      // One track is one stream to a player: it plays the first format's samples only.
      {"H.265 and in-band H.264 descriptions", {{kVide, {"hvc1", "avc3"}}}, 2, 0, false},
      {"two enabled AAC tracks", {{kSoun, {"mp4a"}}, {kSoun, {"mp4a"}}}, 0, 2, false},
      {"disabled second sound track", {{kSoun, {"mp4a"}}, {kSoun, {"mp4a"}, false}}, 0, 1, true},
      {"disabled foreign track", {{kVide, {"mp4v"}}, {kVide, {"jpeg"}, false}}, 1, 0, true},
      {"one of two descriptions foreign", {{kVide, {"mp4v", "jpeg"}}, {kSoun, {"mp4a"}}}, 2, 1,
       false},
      {"foreign sound, no video", {{kSoun, {".mp3"}}}, 0, 2, false},
      {"sound format in a video track", {{kVide, {"mp4a"}}}, 2, 0, false},
      {"video without descriptions", {{kVide, {}}}, 1, 0, true},
      {"text only", {{kText, {"text"}}}, 0, 0, false},
      {"text beside qualifying tracks",
       {{kText, {"text"}}, {kVide, {"mp4v"}}, {kSoun, {"mp4a"}}},
       1,
       1,
       true},
      {"nothing enabled", {{kVide, {"mp4v"}, false}}, 0, 0, false},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.what);
    Movie movie = BuildMovie(c.tracks);
    EXPECT_EQ(CheckMPEGPass(movie, kVide, SInt32(FOUR_CHAR_CODE("mp4v"))), c.video);
    EXPECT_EQ(CheckMPEGPass(movie, kSoun, SInt32(FOUR_CHAR_CODE("mp4a"))), c.sound);
    EXPECT_EQ(CanOutputAsMPEG4(movie), c.qualifies);
  }
}

// The sets are one table: each format passes for its own media type only; a format the table
// does not hold is compared as it is.
TEST(CanOutputAsMPEG4, FormatsTable) {
  for (const tvx::MPEG4PassFormat& f : tvx::kMPEG4PassFormats) {
    const OSType other = f.mediaType == kVide ? kSoun : kVide;
    EXPECT_TRUE(tvx::PassesIntoMPEG4(f.mediaType, f.format));
    EXPECT_FALSE(tvx::PassesIntoMPEG4(other, f.format));
    Movie movie = BuildMovie({{f.mediaType, {"    "}}});
    tvx::SampleDescription& d = movie->tracks[0]->media.descriptions[0];
    for (int i = 0; i < 4; ++i) d.bytes[4 + i] = std::uint8_t(f.format >> (24 - 8 * i));
    EXPECT_TRUE(CanOutputAsMPEG4(movie));
  }
  EXPECT_FALSE(tvx::PassesIntoMPEG4(kVide, FOUR_CHAR_CODE("jpeg")));
  EXPECT_FALSE(tvx::PassesIntoMPEG4(0, 0));
  Movie jpeg = BuildMovie({{kVide, {"jpeg"}}});
  EXPECT_TRUE(CheckMedia(jpeg->tracks[0].get(), SInt32(FOUR_CHAR_CODE("jpeg"))));
  EXPECT_FALSE(CheckMedia(jpeg->tracks[0].get(), SInt32(FOUR_CHAR_CODE("mp4v"))));
}

// The settings container the export hands over: 703 bytes that the exporter accepts as
// passing video and sound through, with hinting asked for (and ignored).
TEST(MPEG4ExportSettings, ContainerIsReadAsPassThrough) {
  const std::vector<std::uint8_t>& bytes = MPEG4ExportSettings();
  ASSERT_EQ(bytes.size(), 703u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                       0, 0, 0x02, 0xB3, 's', 'e', 'a', 'n'}));
  tvx::MPEG4ExportSettings settings;
  ASSERT_EQ(tvx::ReadMPEG4ExportSettings(bytes.data(), bytes.size(), &settings), noErr);
  EXPECT_EQ(settings.videoEncoding, FOUR_CHAR_CODE("past"));
  EXPECT_EQ(settings.soundEncoding, FOUR_CHAR_CODE("past"));
  EXPECT_TRUE(settings.hint);
  EXPECT_EQ(settings.packetSize, 1450u);
  EXPECT_EQ(settings.packetDuration, 100u);

  // Every shorter prefix cuts the header or an atom: refused as malformed, never read past.
  // The header alone is an empty container: nothing asked for, so passing through.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
    EXPECT_EQ(tvx::ReadMPEG4ExportSettings(cut.data(), cut.size(), &settings),
              n == 12 ? noErr : paramErr)
        << n;
  }
}

// Settings the exporter cannot honour without re-encoding are refused, and so is the export
// that follows them; malformed containers are refused as such.
TEST(MPEG4ExportSettings, RefusedSettings) {
  auto find = [](std::vector<std::uint8_t>& b, const char* type) {
    const std::string text(b.begin(), b.end());
    return std::ptrdiff_t(text.find(type));
  };
  struct Case {
    const char* what;
    const char* atom;
    std::ptrdiff_t at;    // from the atom's type
    std::uint8_t value;
    OSErr expected;
  };
  const Case cases[] = {
      {"video encoded", "envi", 16, 'x', featureUnsupported},
      {"sound encoded", "enso", 16, 'x', featureUnsupported},
      {"child count past its parent", "vide", 10, 7, paramErr},
      {"atom larger than its parent", "sptl", -3, 0xFF, paramErr},
      {"atom smaller than its header", "hint", -1, 19, paramErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = MPEG4ExportSettings();
    bytes[find(bytes, c.atom) + c.at] = c.value;
    tvx::MPEG4ExportSettings settings;
    EXPECT_EQ(tvx::ReadMPEG4ExportSettings(bytes.data(), bytes.size(), &settings), c.expected);

    ComponentInstance exporter = nullptr;
    ASSERT_EQ(OpenADefaultComponent(MovieExportType, kQTFileTypeMP4, &exporter), noErr);
    Handle h = nullptr;
    ASSERT_EQ(PtrToHand(bytes.data(), &h, long(bytes.size())), noErr);
    EXPECT_EQ(MovieExportSetSettingsFromAtomContainer(exporter, h), c.expected);
    Movie movie = BuildMovie({{kSoun, {"mp4a"}}});
    Handle dataRef = nullptr;
    ASSERT_EQ(tvx::NewPathDataRef("/nonexistent-folder/x.mp4", &dataRef), noErr);
    EXPECT_EQ(ConvertMovieToDataRef(movie, nullptr, dataRef, FOUR_CHAR_CODE("alis"),
                                    kQTFileTypeMP4, FOUR_CHAR_CODE("TVOD"), 0, exporter),
              c.expected);
    DisposeHandle(dataRef);
    DisposeHandle(h);
    EXPECT_EQ(CloseComponent(exporter), noErr);
  }
}

}  // namespace
