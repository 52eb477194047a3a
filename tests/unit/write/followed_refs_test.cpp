// A movie from elsewhere names files through its data references. The tool follows them only to
// media: a movie whose references name a text file, a key, a link to one, a '..' climb, a /proc
// or /sys file, a FIFO or a folder gets them reported as missing files in every output form, and
// no byte of them reaches an output or a listing. Movies this tool writes (references to inputs
// in other folders, MP3s, movies it wrote earlier) are followed as before, frame for frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "storage_helpers.h"
#include "unit/input/tool_run.h"
#include "unit/read/atom_builder.h"
#include "platform/io/alias_record.h"

namespace {

namespace fs = boost::filesystem;
using namespace readtest;
using tooltest::MaskLines;
using tooltest::Scratch;

// The four ways a run reads what a movie's references name.
enum class Form { kReference, kSelfContained, kMpeg4, kChapterList };
constexpr Form kForms[] = {Form::kReference, Form::kSelfContained, Form::kMpeg4, Form::kChapterList};

const char* FormName(Form form) {
  switch (form) {
    case Form::kReference: return "reference";
    case Form::kSelfContained: return "-self-contained";
    case Form::kMpeg4: return "-mp4";
    case Form::kChapterList: return "-chaplist";
  }
  return "";
}

// The run of one form on input; the output (if any) is out.mov or out.mp4 in the scratch folder.
tooltest::ToolResult RunForm(const Scratch& scratch, Form form, const std::string& input,
                             std::string* output) {
  *output = (scratch / (form == Form::kMpeg4 ? "out.mp4" : "out.mov")).string();
  boost::system::error_code ignored;
  fs::remove(*output, ignored);
  std::vector<std::string> args;
  if (form == Form::kSelfContained) args.push_back("-self-contained");
  if (form == Form::kMpeg4) args.push_back("-mp4");
  if (form == Form::kChapterList) args.push_back("-chaplist");
  args.insert(args.end(), {input, "-o", *output});
  return scratch.Run(form == Form::kChapterList ? "cliptweak" : "clipchain", args);
}

// A movie of a video track and its chapter text track, each one sample of `size` bytes at
// `offset` of the file that `entry` names.
Bytes MovieNaming(const Bytes& entry, std::uint32_t offset, std::uint32_t size) {
  auto stbl = [&](const char* format, std::size_t body) {
    return Atom("stbl", {Stsd({Description(format, body)}), Stts({{1, 600}}), Stsc({{1, 1, 1}}),
                         Stsz(size, 1), Stco({offset})});
  };
  const Bytes video = Atom(
      "trak", {Tkhd(1), Atom("tref", {Atom("chap", {U32(2)})}),
               Atom("mdia", {Mdhd(600), Hdlr("vide", "Video", true),
                             Atom("minf", {Full("vmhd", 0, 1, {Zeros(8)}), Dref({entry}),
                                           stbl("mp4v", 70)})})});
  const Bytes text = Atom(
      "trak", {Tkhd(2), Atom("mdia", {Mdhd(600), Hdlr("text", "Text", true),
                                      Atom("minf", {Atom("gmhd", {Full("gmin", 0, 0, {Zeros(12)})}),
                                                    Dref({entry}), stbl("text", 51)})})});
  return QuickTimeFile({Moov({Mvhd(600), video, text})});
}

Bytes AliasTo(const std::string& moviePath, const std::string& target) {
  std::vector<std::uint8_t> record;
  EXPECT_EQ(tvx::BuildAliasRecord(moviePath, target, 0, &record), noErr);
  return Full("alis", 0, 0, {record});
}
Bytes UrlTo(const std::string& url) { return Full("url ", 0, 0, {Text(url), U8(0)}); }

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Holds(const std::string& haystack, const std::string& needle) {
  return !needle.empty() && haystack.find(needle) != std::string::npos;
}

// Every decoded frame of every video and sound stream, as FFmpeg sees them.
std::string DecodedFrames(const std::string& path) {
  const std::string out = write_test::RunCommand(
      "ffmpeg -v error -enable_drefs 1 -noautorotate -i '" + path +
      "' -map 0:v? -map 0:a? -f framemd5 - 2>/dev/null");
  std::string frames;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    if (out[at] != '#') frames += out.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return frames;
}

struct RefusedTarget {
  const char* what;
  std::string path;  // what the reference names
  Bytes entry;       // the data reference entry
  std::string secret;  // bytes of the target that must appear nowhere
};

TEST(FollowedReferences, NonMediaTargetsAreReportedAsMissingAndNeverCopied) {
  Scratch scratch;
  const fs::path home = scratch.dir();
  fs::create_directories(home / "private/.ssh");
  fs::create_directories(home / "downloads");
  const std::string notes = (home / "private/notes.txt").string();
  std::ofstream(notes) << std::string(40, '#') << " bank PIN 7351, do not share " << std::string(4000, '.');
  const std::string key = (home / "private/.ssh/id_ed25519").string();
  std::ofstream(key) << "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ"
                     << std::string(4000, 'Q') << "\n-----END OPENSSH PRIVATE KEY-----\n";
  fs::create_symlink(notes, home / "downloads/trailer.mov");
  const std::string fifo = (home / "private/pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string evil = (home / "downloads/evil.mov").string();
  std::string climb;
  for (int i = 0; i < 30; ++i) climb += "../";
  climb += notes.substr(1);

  std::vector<RefusedTarget> targets = {
      {"text file", notes, AliasTo(evil, notes), Contents(notes).substr(40, 28)},
      {"key-like file", key, UrlTo("file://" + key), Contents(key).substr(36, 40)},
      {"symbolic link to a text file", "trailer.mov", UrlTo("trailer.mov"), Contents(notes).substr(40, 28)},
      {"'..' climb", climb, UrlTo(climb), Contents(notes).substr(40, 28)},
      {"FIFO", fifo, AliasTo(evil, fifo), ""},
      {"folder", (home / "private").string(), UrlTo("../private"), ""},
      {"/proc file", "/proc/version", AliasTo(evil, "/proc/version"), Contents("/proc/version").substr(0, 20)},
  };
  for (const char* sys : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/class/net/lo/address"}) {
    if (!fs::exists(fs::path(sys))) continue;
    targets.push_back({"/sys file", sys, UrlTo(std::string("file://") + sys), Contents(sys)});
    break;
  }

  for (const RefusedTarget& t : targets) {
    // The first 4 KB of the file: all of it for the short ones, a page for the pseudo files.
    {
      std::ofstream out(evil, std::ios::binary | std::ios::trunc);
      const Bytes movie = MovieNaming(t.entry, 0, 4096);
      out.write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    }
    for (Form form : kForms) {
      SCOPED_TRACE(std::string(t.what) + ", " + FormName(form));
      std::string output;
      const tooltest::ToolResult r = RunForm(scratch, form, evil, &output);
      const std::string err = MaskLines(r.err);
      // Exactly as a missing file: the loading reports it and the run ends with status 1.
      EXPECT_EQ(r.status, 1) << err;
      EXPECT_TRUE(Holds(err, "Error getting " + evil + " in NewMovieFromFile at line N of get_movie.cpp: -2000\n"))
          << err;
      if (form == Form::kSelfContained || form == Form::kMpeg4) {
        EXPECT_TRUE(Holds(err, "FlattenMovieDataToDataRef at line N of movie_writer.cpp: -2000") ||
                    Holds(err, "ConvertMovieToDataRef at line N of mpeg4_export.cpp: -2000"))
            << err;
        EXPECT_FALSE(fs::exists(output));
      }
      EXPECT_FALSE(Holds(r.out, t.secret)) << r.out;
      EXPECT_FALSE(Holds(r.err, t.secret)) << r.err;
      if (fs::exists(output)) {
        EXPECT_FALSE(Holds(Contents(output), t.secret));
      }
    }
  }
}

// Samples of a movie target come only from its media: a reference into a real movie's header
// (here its sample tables) is refused like one to a file that is not media.
TEST(FollowedReferences, SamplesOutsideATargetsMediaAreRefused) {
  Scratch scratch;
  fs::create_directories(scratch / "media");
  const std::string target = scratch.Copy("a.mov", "media/a.mov").string();
  const std::string evil = (scratch / "evil.mov").string();
  const Bytes movie = MovieNaming(AliasTo(evil, target), 0, 64);  // 'ftyp' and the header's start
  write_test::WriteFile(evil, movie);
  std::string output;
  const tooltest::ToolResult r = RunForm(scratch, Form::kSelfContained, evil, &output);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Holds(MaskLines(r.err), "FlattenMovieDataToDataRef at line N of movie_writer.cpp: -2000"))
      << r.err;
  EXPECT_FALSE(fs::exists(output));
}

struct FollowedInput {
  const char* what;
  std::string input;      // the original, in another folder
  std::string reference;  // a reference movie the tool wrote to it
};

// Reference movies the tool writes to inputs in other folders are read as before: every output
// form decodes to the frames that the same form makes of the original.
TEST(FollowedReferences, MoviesThisToolWroteAreFollowed) {
  if (!write_test::HaveFFmpeg()) GTEST_SKIP() << "needs FFmpeg";
  Scratch scratch;
  fs::create_directories(scratch / "media");
  fs::create_directories(scratch / "made");
  fs::create_directories(scratch / "work");
  const std::string chapters = scratch.Copy("chapters.mov", "media/chapters.mov").string();
  const std::string mp3 = scratch.Copy("cbr44-stereo.mp3", "media/song.mp3").string();
  const std::string flat = (scratch / "made/flat.mov").string();
  ASSERT_EQ(scratch.Run("clipchain", {"-q", "-self-contained", "media/chapters.mov", "-o", flat}).status, 0);

  const std::vector<FollowedInput> inputs = {
      {"movie in another folder", chapters, "work/chapters-ref.mov"},
      {"MP3 in another folder", mp3, "work/song-ref.mov"},
      {"movie this tool wrote earlier", flat, "work/flat-ref.mov"},
  };
  for (const FollowedInput& in : inputs) {
    // Named by a relative path: the reference climbs out of work/ by '..' levels.
    const std::string relative = fs::path(in.input).lexically_relative(scratch.dir()).string();
    const tooltest::ToolResult made = scratch.Run("clipchain", {"-q", relative, "-o", in.reference});
    ASSERT_EQ(made.status, 0) << in.what << ": " << made.err;
    for (Form form : kForms) {
      SCOPED_TRACE(std::string(in.what) + ", " + FormName(form));
      std::string direct, followed;
      const tooltest::ToolResult a = RunForm(scratch, form, in.input, &direct);
      const std::string directFrames = DecodedFrames(direct);
      const std::string directStdout = a.out.substr(a.out.find('\n') + 1);
      const tooltest::ToolResult b = RunForm(scratch, form, (scratch / in.reference).string(), &followed);
      EXPECT_EQ(b.status, a.status) << b.err;
      EXPECT_EQ(b.err.find("Error"), std::string::npos) << b.err;
      // The listing names the file it lists; the chapters under it are the same.
      EXPECT_EQ(b.out.substr(b.out.find('\n') + 1), directStdout);
      if (a.status == 0) {
        EXPECT_FALSE(directFrames.empty());
        EXPECT_EQ(DecodedFrames(followed), directFrames);
      }
      // A copy names the file it took media from through the reference; a file named on the
      // command line goes without saying.
      const bool copies = b.status == 0 && (form == Form::kSelfContained || form == Form::kMpeg4);
      EXPECT_EQ(Holds(b.err, "Note: media copied from " + in.input + ", which an input refers to.\n"), copies)
          << b.err;
      EXPECT_FALSE(Holds(a.err, "Note: media copied from")) << a.err;
    }
  }
}

// One line per file, only for files no input named, and none in a quiet run.
TEST(FollowedReferences, CopiesNameTheFilesTheyFollowed) {
  Scratch scratch;
  fs::create_directories(scratch / "media");
  fs::create_directories(scratch / "work");
  const std::string a = scratch.Copy("a.mov", "media/a.mov").string();
  const std::string b = scratch.Copy("b.mov", "media/b.mov").string();
  ASSERT_EQ(scratch.Run("clipchain", {"-q", "media/a.mov", "media/b.mov", "-o", "work/ab.mov"}).status, 0);
  const auto note = [](const std::string& path) {
    return "Note: media copied from " + path + ", which an input refers to.\n";
  };
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string notes;
  } cases[] = {
      {"both followed", {"-self-contained", "work/ab.mov", "-o", "out.mov"}, note(a) + note(b)},
      {"both followed, MPEG-4", {"-mp4", "work/ab.mov", "-o", "out.mp4"}, note(a) + note(b)},
      {"one also named", {"-self-contained", "media/b.mov", "work/ab.mov", "-o", "out.mov"}, note(a)},
      {"quiet", {"-q", "-self-contained", "work/ab.mov", "-o", "out.mov"}, ""},
      {"reference output copies nothing", {"work/ab.mov", "-o", "out.mov"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tooltest::ToolResult r = scratch.Run("clipchain", c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string notes;
    for (std::size_t at = r.err.find("Note: media copied"); at != std::string::npos;
         at = r.err.find("Note: media copied", at + 1))
      notes += r.err.substr(at, r.err.find('\n', at) + 1 - at);
    EXPECT_EQ(notes, c.notes) << r.err;
  }
}

}  // namespace
