// The MP3 importer through MovieImportFile: what it makes of real files, of damaged ones, and of
// files that hold no MPEG audio at all; and the importer chosen by a file's content.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/Movies.h"
#include "platform/import/id3v2_tag.h"
#include "platform/model/movie_model.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TALVENIX_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class Mp3ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mp3-import-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Write(const Bytes& bytes, const std::string& name = "in.mp3") {
    std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    return path;
  }

  struct Result {
    OSErr status = noErr;
    Movie movie = nullptr;
    Track track = nullptr;
    TimeValue added = 0;
  };
  Result Import(const std::string& path, OSType subtype = kQTFileTypeMP3) {
    Result r;
    ComponentInstance importer = OpenDefaultComponent(MovieImportType, subtype);
    EXPECT_NE(importer, nullptr);
    r.movie = NewMovie(0);
    FSSpec spec{path};
    long outFlags = 0;
    r.status = OSErr(MovieImportFile(importer, &spec, r.movie, nullptr, &r.track, 0, &r.added, 0, &outFlags) & 0xFFFF);
    EXPECT_EQ(CloseComponent(importer), noErr);
    return r;
  }
  Result ImportBytes(const Bytes& bytes) { return Import(Write(bytes)); }

  std::string folder_;
};

const tvx::SampleTable& Samples(Track track) { return track->media.samples; }

// The two headers of a 64 kb/s, 44.1 kHz stereo MPEG-1 layer III stream (unpadded, padded).
Bytes FrameOf(std::size_t size, bool padded) {
  Bytes f(size, 0x55);
  f[0] = 0xFF;
  f[1] = 0xFB;
  f[2] = padded ? 0x52 : 0x50;
  f[3] = 0x00;
  return f;
}

// What a real file holds: sizes, durations, description, data reference, edit list, tags.
TEST_F(Mp3ImportTest, RealFilesBecomeOneSoundTrackByReference) {
  struct Case {
    const char* file;
    std::uint32_t rate;
    int channels;
    std::uint32_t samplesPerFrame;
    bool trimmed;  // LAME recorded delay and padding
  };
  const Case cases[] = {
      {"cbr44-stereo.mp3", 44100, 2, 1152, false}, {"vbr44-xing.mp3", 44100, 2, 1152, true},
      {"mpeg2-22k-mono.mp3", 22050, 1, 576, true},  {"mpeg25-8k.mp3", 8000, 1, 576, false},
      {"id3v24-utf8.mp3", 44100, 2, 1152, true},     {"id3v1-only.mp3", 44100, 2, 1152, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = ReadFixture(c.file);
    const std::string path = Write(bytes, c.file);
    Result r = Import(path);
    ASSERT_EQ(r.status, noErr);
    ASSERT_EQ(GetMovieTrackCount(r.movie), 1);
    ASSERT_NE(r.track, nullptr);
    EXPECT_EQ(GetMovieTimeScale(r.movie), TimeScale(c.rate));
    const tvx::Media& media = r.track->media;
    EXPECT_EQ(media.handlerType, SoundMediaType);
    EXPECT_EQ(media.timeScale, TimeScale(c.rate));
    ASSERT_EQ(media.dataRefs.size(), 1u);
    EXPECT_EQ(media.dataRefs[0].kind, tvx::DataRef::Kind::Alias);
    EXPECT_EQ(media.dataRefs[0].resolvedPath, path);
    ASSERT_EQ(media.descriptions.size(), 1u);
    const Bytes& d = media.descriptions[0].bytes;
    ASSERT_EQ(d.size(), 52u);
    EXPECT_EQ(std::string(d.begin() + 4, d.begin() + 8), ".mp3");
    EXPECT_EQ(d[16] << 8 | d[17], 1) << "version";
    EXPECT_EQ(d[24] << 8 | d[25], c.channels);
    EXPECT_EQ(std::int16_t(d[28] << 8 | d[29]), -2) << "compression ID";
    EXPECT_EQ(std::uint32_t(d[32] << 8 | d[33]), c.rate) << "rate, integer part";
    EXPECT_EQ(std::uint32_t(d[38] << 8 | d[39]), c.samplesPerFrame) << "samples per packet";

    // Every sample is a whole frame inside the file, each the duration of one frame.
    const tvx::SampleTable& t = Samples(r.track);
    ASSERT_GT(t.SampleCount(), 5u);
    EXPECT_TRUE(t.DescriptionsFit(1));
    EXPECT_EQ(t.Duration(), std::int64_t(t.SampleCount()) * c.samplesPerFrame);
    for (std::uint32_t i = 0; i < t.SampleCount(); ++i) {
      const std::uint64_t at = t.SampleOffset(i);
      ASSERT_LE(at + t.SampleSize(i), bytes.size());
      ASSERT_EQ(bytes[at], 0xFF) << "sample " << i;
      ASSERT_EQ(bytes[at + 1] & 0xE0, 0xE0) << "sample " << i;
      if (i + 1 < t.SampleCount() && t.ChunkIndexOf(i + 1) == t.ChunkIndexOf(i)) {
        ASSERT_EQ(t.SampleOffset(i + 1), at + t.SampleSize(i)) << "a chunk is consecutive frames";
      }
      ASSERT_EQ(t.SampleDuration(i), c.samplesPerFrame);
    }
    // The first frame is never the Xing/Info frame.
    const std::uint64_t first = t.SampleOffset(0);
    const std::string head(bytes.begin() + std::ptrdiff_t(first), bytes.begin() + std::ptrdiff_t(first + t.SampleSize(0)));
    EXPECT_EQ(head.find("Xing"), std::string::npos);
    EXPECT_EQ(head.find("Info"), std::string::npos);

    ASSERT_EQ(r.track->edits.size(), 1u);
    const tvx::Edit& e = r.track->edits[0];
    if (c.trimmed) {
      EXPECT_GE(e.mediaTime, 529);
      EXPECT_LT(e.mediaTime + e.duration, t.Duration());
    } else {
      EXPECT_EQ(e.mediaTime, 0);
      EXPECT_EQ(e.duration, t.Duration());
    }
    EXPECT_EQ(r.added, e.duration);
  }
}

// ID3 text becomes one iTunes 'meta' item; numbered genres a 'gnre' code, track "5/12" 'trkn'.
TEST_F(Mp3ImportTest, TagsBecomeAnItunesMetaItem) {
  struct Case {
    const char* file;
    std::vector<std::string> texts;  // expected in the item, as UTF-8
    bool gnreCode;
  };
  const Case cases[] = {
      {"id3v24-utf8.mp3", {"Grüße ☃", "Talvenix", "Fixtures", "2026", "Electronic", "Someone"}, false},
      {"id3v23-utf16.mp3", {"Grüße ☃", "Ünïcode Artist", "Album", "2024", "LAME"}, false},
      {"id3v1-only.mp3", {"Old Title", "Old Artist", "Old Album", "1999", "v1 comment"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Result r = ImportBytes(ReadFixture(c.file));
    ASSERT_EQ(r.status, noErr);
    Handle h = NewHandle(0);
    ASSERT_EQ(GetUserData(GetMovieUserData(r.movie), h, FOUR_CHAR_CODE("meta"), 1), noErr);
    const std::string item(*h, std::size_t(GetHandleSize(h)));
    DisposeHandle(h);
    EXPECT_EQ(item.substr(0, 4), std::string(4, '\0'));
    EXPECT_EQ(item.substr(8, 4), "hdlr");
    EXPECT_NE(item.find("mdirappl"), std::string::npos);
    ASSERT_NE(item.find("ilst"), std::string::npos);
    for (const std::string& text : c.texts) EXPECT_NE(item.find(text), std::string::npos) << text;
    EXPECT_EQ(item.find("gnre") != std::string::npos, c.gnreCode);
    const std::size_t trkn = item.find("trkn");
    ASSERT_NE(trkn, std::string::npos);
    // trkn { data { type 0, locale 0, 00 00, track, total, 00 00 } }
    const std::string value = item.substr(trkn + 20, 8);
    const char* expected = std::strcmp(c.file, "id3v24-utf8.mp3") == 0    ? "\0\0\0\3\0\x0C\0\0"
                           : std::strcmp(c.file, "id3v23-utf16.mp3") == 0 ? "\0\0\0\5\0\x0C\0\0"
                                                                           : "\0\0\0\7\0\0\0\0";
    EXPECT_EQ(value, std::string(expected, 8));
  }
  // A file without tags gets no item.
  Result plain = ImportBytes(ReadFixture("cbr44-stereo.mp3"));
  ASSERT_EQ(plain.status, noErr);
  Handle h = NewHandle(0);
  EXPECT_EQ(GetUserData(GetMovieUserData(plain.movie), h, FOUR_CHAR_CODE("meta"), 1), userDataItemNotFound);
  DisposeHandle(h);
}

// Genre references of ID3v2 and ID3v1 numbers map to the 1-based codes of 'gnre'.
TEST(Id3GenreTest, NumbersBecomeCodesAndTextStaysText) {
  struct Case {
    const char* text;
    int code;
    const char* genre;
  } cases[] = {{"(17)", 18, ""},     {"17", 18, ""},           {"0", 1, ""},        {"(125)", 126, ""},
               {"(126)", 0, ""},     {"(4)Eurodisco", 0, "Eurodisco"}, {"Jazz", 0, "Jazz"},
               {"(RX)", 0, "Remix"}, {"(", 0, "("}};
  for (const Case& c : cases) {
    tvx::Mp3Tags tags;
    tvx::SetId3Genre(c.text, &tags);
    EXPECT_EQ(tags.genreCode, c.code) << c.text;
    EXPECT_EQ(tags.genre, c.genre) << c.text;
  }
}

// Unsynchronised tags (2.3 whole, 2.4 per frame), a 2.4 footer and an extended header.
TEST(Id3v2TagTest, UnsynchronisationFooterAndExtendedHeader) {
  // TIT2 "\xFF\xFE" is UTF-16LE with BOM: its unsynchronised form holds FF 00 FE.
  const Bytes title = {1, 0xFF, 0xFE, 'h', 0, 'i', 0};
  auto frame = [&](int major, bool unsync) {
    Bytes payload = title;
    if (unsync) payload = {1, 0xFF, 0x00, 0xFE, 'h', 0, 'i', 0};
    Bytes f = {'T', 'I', 'T', '2'};
    // 2.3 counts the frame as it was before the whole tag was unsynchronised; 2.4 as stored.
    const std::size_t n = major == 4 ? payload.size() : title.size();
    const Bytes size = {0, 0, 0, std::uint8_t(n)};  // below 128: both forms agree
    f.insert(f.end(), size.begin(), size.end());
    f.push_back(0);
    f.push_back(major == 4 && unsync ? 0x02 : 0);
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
  };
  auto tag = [](int major, std::uint8_t flags, const Bytes& body) {
    Bytes t = {'I', 'D', '3', std::uint8_t(major), 0, flags, 0, 0, 0, std::uint8_t(body.size())};
    t.insert(t.end(), body.begin(), body.end());
    return t;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes extended = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};  // 2.3: size 6 after the size field
  Bytes withExtended = extended;
  Bytes plain3 = frame(3, false);
  withExtended.insert(withExtended.end(), plain3.begin(), plain3.end());
  const Case cases[] = {
      {"2.3 whole tag unsynchronised", tag(3, 0x80, frame(3, true))},
      {"2.4 frame unsynchronised", tag(4, 0, frame(4, true))},
      {"2.3 extended header", tag(3, 0x40, withExtended)},
  };
  for (const Case& c : cases) {
    tvx::Mp3Tags tags;
    tvx::ReadId3v2Tag(c.bytes, &tags);
    EXPECT_EQ(tags.title, "hi") << c.what;
  }
  std::uint64_t size = 0;
  Bytes footer = tag(4, 0x10, frame(4, false));
  ASSERT_TRUE(tvx::Id3v2TagSize(footer.data(), &size));
  EXPECT_EQ(size, footer.size() + 10) << "a 2.4 footer adds ten bytes";
  Bytes noSync = {'I', 'D', '3', 4, 0, 0, 0, 0, 0x80, 0};
  EXPECT_FALSE(tvx::Id3v2TagSize(noSync.data(), &size)) << "size bytes hold seven bits";
}

// Damage inside a stream costs only the damaged frames; tags around it are passed over.
TEST_F(Mp3ImportTest, DamagedStreamsKeepTheirGoodFrames) {
  const Bytes original = ReadFixture("cbr44-stereo.mp3");
  Result whole = ImportBytes(original);
  ASSERT_EQ(whole.status, noErr);
  const tvx::SampleTable& t = Samples(whole.track);
  const std::uint32_t n = t.SampleCount();
  const std::uint64_t tenth = t.SampleOffset(10);

  Bytes cutLast(original.begin(), original.end() - 50);
  Bytes garbage = original;
  std::mt19937 random(7);
  Bytes junk(700);
  for (auto& b : junk) b = std::uint8_t(random());
  garbage.insert(garbage.begin() + std::ptrdiff_t(tenth), junk.begin(), junk.end());
  Bytes broken = original;
  std::memset(broken.data() + tenth, 0, 4);
  // An ID3v2.4 tag with a footer and stray sync bytes, an APE tag and an ID3v1 tag around it.
  Bytes tagged = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 20};
  for (int i = 0; i < 20; ++i) tagged.push_back(i % 3 == 0 ? 0xFF : 0xFB);
  const Bytes footer = {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 0, 20};
  tagged.insert(tagged.end(), footer.begin(), footer.end());
  const std::size_t audioAt = tagged.size();
  tagged.insert(tagged.end(), original.begin(), original.end());
  Bytes ape = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 7, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0};
  ape.resize(32, 0);
  tagged.insert(tagged.end(), ape.begin(), ape.end());
  Bytes v1(128, 0);
  std::memcpy(v1.data(), "TAGTitle", 8);
  v1[127] = 0xFF;
  tagged.insert(tagged.end(), v1.begin(), v1.end());

  struct Case {
    const char* what;
    const Bytes& bytes;
    std::uint32_t samples;
    std::uint64_t firstOffset;
  };
  const Case cases[] = {
      {"truncated last frame dropped", cutLast, n - 1, 0},
      {"junk between frames skipped", garbage, n, 0},
      {"frame with a broken header skipped", broken, n - 1, 0},
      {"tags before and after", tagged, n, audioAt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = ImportBytes(c.bytes);
    ASSERT_EQ(r.status, noErr);
    ASSERT_NE(r.track, nullptr);
    EXPECT_EQ(Samples(r.track).SampleCount(), c.samples);
    EXPECT_EQ(Samples(r.track).SampleOffset(0), c.firstOffset);
  }
  Result r = ImportBytes(garbage);
  EXPECT_EQ(Samples(r.track).SampleOffset(10), tenth + junk.size());
}

// Files that hold no MPEG audio stream: badFileFormat, and the movie stays empty.
TEST_F(Mp3ImportTest, FilesWithoutAStreamAreRefused) {
  const Bytes good = ReadFixture("cbr44-stereo.mp3");
  std::mt19937 random(11);
  Bytes noise(16384);
  for (auto& b : noise) b = std::uint8_t(random());
  std::string text;
  while (text.size() < 8000) text += "Not an MP3 file. \xFF\xFB Just text.\n";
  // Three real frames inside an ID3v2 tag, with nothing after it.
  Bytes inTag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x05, 0x00};  // 640 bytes
  inTag.insert(inTag.end(), good.begin(), good.begin() + 640);
  Bytes firstOnly(good.begin(), good.begin() + 100);
  Bytes lyingTag = {'I', 'D', '3', 3, 0, 0, 0, 0x7F, 0x7F, 0x7F};
  lyingTag.insert(lyingTag.end(), good.begin(), good.end());
  // Free format: bit rate index 0, frames of a size no header states.
  Bytes freeFormat;
  for (int i = 0; i < 20; ++i) {
    Bytes f = FrameOf(300, false);
    f[2] = 0x00;
    freeFormat.insert(freeFormat.end(), f.begin(), f.end());
  }
  // Single sync words that decode but are never followed by a second agreeing header.
  Bytes scattered(8000, 0);
  for (std::size_t at = 0; at + 4 < scattered.size(); at += 997) {
    scattered[at] = 0xFF;
    scattered[at + 1] = 0xFB;
    scattered[at + 2] = 0x50;
  }
  Bytes v1Only(128, 0);
  std::memcpy(v1Only.data(), "TAG", 3);

  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"random bytes", noise},
      {"text", Bytes(text.begin(), text.end())},
      {"frames inside a tag only", inTag},
      {"truncated first frame", firstOnly},
      {"ID3 size past the end", lyingTag},
      {"free format", freeFormat},
      {"isolated sync words", scattered},
      {"an ID3v1 tag only", v1Only},
      {"a movie file", ReadFixture("a.mov")},
  };
  // The MP3 importer refuses them, and no importer is found for them by their content.
  for (const OSType subtype : {kQTFileTypeMP3, kAnyComponentSubType}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (subtype == kAnyComponentSubType ? ", any importer" : ""));
      Result r = Import(Write(c.bytes), subtype);
      EXPECT_EQ(r.status, badFileFormat);
      EXPECT_EQ(GetMovieTrackCount(r.movie), 0);
      EXPECT_EQ(r.track, nullptr);
      EXPECT_EQ(r.added, 0);
    }
    Result missing = Import(folder_ + "/missing.mp3", subtype);
    EXPECT_EQ(missing.status, fnfErr);
  }
}

// An importer opened for any subtype imports an MP3 by what it holds, whatever its name, to the
// same track as the MP3 importer named; the component stays open for the next file.
TEST_F(Mp3ImportTest, AnyImporterFindsTheMp3ByItsContent) {
  ComponentInstance any = OpenDefaultComponent(MovieImportType, kAnyComponentSubType);
  ASSERT_NE(any, nullptr);
  for (const char* file : {"vbr44-xing.mp3", "mpeg25-8k.mp3"}) {
    SCOPED_TRACE(file);
    const std::string path = Write(ReadFixture(file), std::string(file) + ".data");
    const Result named = Import(path);
    ASSERT_EQ(named.status, noErr);
    Movie movie = NewMovie(0);
    FSSpec spec{path};
    Track track = nullptr;
    TimeValue added = 0;
    ASSERT_EQ(OSErr(MovieImportFile(any, &spec, movie, nullptr, &track, 0, &added, 0, nullptr) & 0xFFFF),
              noErr);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(added, named.added);
    EXPECT_EQ(GetMovieTimeScale(movie), GetMovieTimeScale(named.movie));
    ASSERT_EQ(track->edits.size(), named.track->edits.size());
    for (std::size_t i = 0; i < track->edits.size(); ++i) {
      EXPECT_EQ(track->edits[i].duration, named.track->edits[i].duration);
      EXPECT_EQ(track->edits[i].mediaTime, named.track->edits[i].mediaTime);
    }
    EXPECT_EQ(track->media.descriptions, named.track->media.descriptions);
    EXPECT_EQ(Samples(track).SampleCount(), Samples(named.track).SampleCount());
    EXPECT_EQ(Samples(track).SampleOffset(3), Samples(named.track).SampleOffset(3));
    EXPECT_EQ(track->media.dataRefs[0].resolvedPath, path);
  }
  EXPECT_EQ(CloseComponent(any), noErr);
}

}  // namespace
