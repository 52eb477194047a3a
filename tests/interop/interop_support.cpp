/*
 * Gives the interop tests their tools: running outside programs, reading their text output,
 * walking a file's atoms, and loading movies through the tool's own model. Run is the one path by
 * which every outside program (ffmpeg, ffprobe, gst-launch-1.0) is started; each helper builds an
 * argument list, calls it, and parses the captured stdout into frame hashes, durations, rotation,
 * or PCM samples. The atom helpers read the whole file into memory and walk it as nested size/type
 * spans. LoadMovie and Summarize go through the movie model instead, and Snapshot fingerprints a
 * folder so a test can compare it before and after a run.
 */
#include "interop/interop_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/model/movie_model.h"

// The process environment, which Run copies into each child after applying overrides.
extern char** environ;

namespace interop {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string rather than
// an exception.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts argv[0], looked up on PATH, with stdin from /dev/null and stdout/stderr captured in full.
// Each env entry "NAME=value" replaces an inherited variable of that name. status is the exit
// code, or 128 plus the signal number; when the spawn itself fails, err begins with a "cannot
// start" message.
CommandResult Run(const std::vector<std::string>& argv, const fs::path& cwd,
                  const std::vector<std::string>& env) {
  CommandResult result;
  // Capture into files rather than pipes: no deadlock when a child fills both streams.
  char outName[] = "/tmp/tvx_interop_outXXXXXX";
  char errName[] = "/tmp/tvx_interop_errXXXXXX";
  int outFd = mkstemp(outName);
  int errFd = mkstemp(errName);
  if (outFd < 0 || errFd < 0) throw std::runtime_error("mkstemp failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Stdin is /dev/null so a tool that prompts reads end-of-file instead of waiting forever.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  // The child changes directory before exec, so relative names in argv resolve inside cwd while
  // the test's own working directory stays put.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // name keeps the '=', so "PATH=/usr/bin" gives "PATH=" and an override "PATH=/x" matches it by
    // prefix while "PATHEXT=..." does not; an entry with no '=' yields an empty name, which any
    // override matches.
    std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = std::any_of(env.begin(), env.end(),
                                [&](const std::string& o) { return o.rfind(name, 0) == 0; });
    if (!replaced) environment.push_back(entry);
  }
  // Overrides go after the inherited entries that survived, so each variable appears once.
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> envp;
  // envp points into environment's strings, so environment must not change until the spawn is
  // done.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) {
    int status = 0;
    // A signal arriving during the wait must not lose the child's exit status, so waitpid is
    // retried on EINTR.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell convention: a child killed by signal 9 reports 137.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  } else {
    result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
  }
  close(outFd);
  close(errFd);
  result.out = ReadFile(outName);
  // Appending keeps a "cannot start" message ahead of whatever the file captured.
  result.err += ReadFile(errName);
  unlink(outName);
  unlink(errName);
  return result;
}

// Checks each PATH directory for an executable of that name without running anything; an empty
// component means the current directory, so "/usr/bin::/bin" also checks ./name.
bool HaveTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Builds the path only; whether the binary exists is not checked.
std::string Tool(const std::string& name) { return std::string(TALVENIX_BINARY_DIR) + "/" + name; }

fs::path Fixture(const std::string& name) { return fs::path(TALVENIX_FIXTURES) / name; }

// mkdtemp makes a uniquely named directory, so parallel tests do not share one.
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tvx_interop_XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // Canonical, so paths the tool records (alias records) match what the test compares.
  path_ = fs::canonical(pattern);
}

// The error_code overload keeps the destructor from throwing if removal fails.
TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// Copies a fixture into the directory, under a new name when as is given, replacing any file
// already there.
fs::path TempDir::CopyFixture(const std::string& name, const std::string& as) const {
  fs::path to = path_ / (as.empty() ? name : as);
  fs::copy_file(Fixture(name), to, fs::copy_options::overwrite_existing);
  return to;
}

std::vector<std::string> Frames::Hashes() const {
  std::vector<std::string> hashes;
  for (const Frame& f : frames) hashes.push_back(f.md5);
  return hashes;
}

namespace {

// Hashes one stream with ffmpeg's framemd5 output: decoded frames, or packets as stored when copy
// is set. -enable_drefs lets ffmpeg follow data references into other files, and -noautorotate
// keeps hashes independent of the display matrix. everyFrame adds passthrough timing so no frame
// is duplicated or dropped.
Frames FrameMd5(const fs::path& file, const std::string& stream, bool copy,
                bool everyFrame = false) {
  Frames frames;
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                   "-enable_drefs", "1", "-noautorotate", "-i", file.string(),
                                   "-map", "0:" + stream};
  // A bare type such as "v" becomes "0:v:0", the first stream of that type; "v:1" is kept as
  // given.
  if (stream.find(':') == std::string::npos) args.back() += ":0";
  if (copy) {
    args.push_back("-c");
    args.push_back("copy");
  }
  if (everyFrame) {
    args.push_back("-fps_mode");
    args.push_back("passthrough");
  }
  for (const char* a : {"-f", "framemd5", "-"}) args.push_back(a);
  CommandResult r = Run(args);
  // ok reflects only the exit status; lines printed before a failure are still parsed.
  frames.ok = r.status == 0;
  frames.error = r.err;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    int num = 0, den = 0;
    // A header "#tb 0: 1/600" sets timeBase to 1/600; only one stream is mapped, so stream 0 is
    // the only one to match.
    if (std::sscanf(line.c_str(), "#tb 0: %d/%d", &num, &den) == 2 && den != 0)
      frames.timeBase = static_cast<double>(num) / den;
    if (line.empty() || line[0] == '#') continue;
    // stream, dts, pts, duration, size, hash
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, ',')) {
      field.erase(0, field.find_first_not_of(' '));
      fields.push_back(field);
    }
    // A packet that carries new extradata appends side-data fields after the hash.
    if (fields.size() < 6) continue;
    // Field 2 is pts, field 3 duration and field 5 the hash.
    frames.frames.push_back({std::stoll(fields[2]), std::stoll(fields[3]), fields[5]});
  }
  return frames;
}

}  // namespace

// Sums durations in ticks, then scales: 20 frames of 30 ticks at 1/600 give 600 ticks, or 1.0 s.
double Frames::Seconds() const {
  std::int64_t total = 0;
  for (const Frame& f : frames) total += f.duration;
  return total * timeBase;
}

// Keeps frames whose pts falls in [from, to), both ends shifted down by 1e-6 so a time rounded
// just below a boundary counts as on it: with from 1.0, a pts of 0.9999995 is included.
std::vector<std::string> Frames::HashesBetween(double from, double to) const {
  std::vector<std::string> hashes;
  for (const Frame& f : frames) {
    double t = f.pts * timeBase;
    if (t >= from - 1e-6 && t < to - 1e-6) hashes.push_back(f.md5);
  }
  return hashes;
}

Frames DecodeFrames(const fs::path& file, const std::string& stream) {
  return FrameMd5(file, stream, false);
}

Frames DecodeEveryFrame(const fs::path& file) {
  return FrameMd5(file, "v", false, true);
}

Frames PacketHashes(const fs::path& file, const std::string& stream) {
  return FrameMd5(file, stream, true);
}

// nw=1:nk=1 prints bare values, one per line, with no section wrappers or keys; blank lines are
// dropped, and a failed probe yields an empty vector since stderr is ignored.
std::vector<std::string> Probe(const fs::path& file, const std::string& entries,
                               const std::string& streams) {
  std::vector<std::string> args = {"ffprobe", "-v", "error", "-enable_drefs", "1"};
  if (!streams.empty()) {
    args.push_back("-select_streams");
    args.push_back(streams);
  }
  for (const char* a : {"-show_entries", entries.c_str(), "-of", "default=nw=1:nk=1"})
    args.push_back(a);
  args.push_back(file.string());
  CommandResult r = Run(args);
  std::vector<std::string> values;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) values.push_back(line);
  return values;
}

// Gives -1 when ffprobe prints nothing or "N/A"; the format's duration unless streams selects one,
// then that stream's.
double ProbeDuration(const fs::path& file, const std::string& streams) {
  std::vector<std::string> v =
      Probe(file, streams.empty() ? "format=duration" : "stream=duration", streams);
  if (v.empty() || v[0] == "N/A") return -1;
  return std::stod(v[0]);
}

double ProbeRotation(const fs::path& file) {
  CommandResult r = Run({"ffprobe", "-v", "error", "-enable_drefs", "1", "-select_streams", "v:0",
                         "-show_streams", file.string()});
  // FFmpeg 5+ prints the display matrix as side data "rotation=-90"; older ones a rotate tag.
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    // Side data is returned as printed, while the older tag is negated so both forms share one
    // sign; neither present gives 0.
    if (line.rfind("rotation=", 0) == 0) return std::stod(line.substr(9));
    if (line.rfind("TAG:rotate=", 0) == 0) return -std::stod(line.substr(11));
  }
  return 0;
}

// Mixes down to mono 16-bit little-endian at the source's sample rate; a trailing odd byte is
// dropped.
std::vector<std::int16_t> DecodePcm(const fs::path& file, const std::string& stream) {
  std::string map = "0:" + stream + (stream.find(':') == std::string::npos ? ":0" : "");
  CommandResult r = Run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                         "-enable_drefs", "1", "-i", file.string(), "-map", map, "-ac", "1",
                         "-f", "s16le", "-"});
  std::vector<std::int16_t> pcm(r.out.size() / 2);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(static_cast<unsigned char>(r.out[2 * i]) |
                                       static_cast<unsigned char>(r.out[2 * i + 1]) << 8);
  return pcm;
}

int MaxDifference(const std::vector<std::int16_t>& a, std::size_t aFrom,
                  const std::vector<std::int16_t>& b, std::size_t bFrom, std::size_t count) {
  // 65536 exceeds any real difference between two int16 values, whose largest is 65535.
  if (aFrom + count > a.size() || bFrom + count > b.size()) return 1 << 16;  // out of range
  int most = 0;
  for (std::size_t i = 0; i < count; ++i)
    most = std::max(most, std::abs(int(a[aFrom + i]) - int(b[bFrom + i])));
  return most;
}

namespace {

// start is the offset of the atom's header; size includes the header, which is 8 bytes, or 16 with
// a 64-bit size.
struct AtomSpan {
  std::string type;
  std::uint64_t start, headerSize, size;
};

std::uint64_t BigEndian(const std::string& bytes, std::uint64_t at, int count) {
  std::uint64_t v = 0;
  for (int i = 0; i < count; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Splits [begin, end) into sibling atoms. A size of 1 means a 64-bit size follows the type, and 0
// means the atom runs to end. Parsing stops at the first atom whose size is below its header or
// past end, returning those read so far.
std::vector<AtomSpan> Atoms(const std::string& bytes, std::uint64_t begin, std::uint64_t end) {
  std::vector<AtomSpan> atoms;
  std::uint64_t at = begin;
  // at never passes end, because each size was checked against end - at, so this unsigned
  // subtraction cannot wrap.
  while (end - at >= 8) {
    std::uint64_t size = BigEndian(bytes, at, 4);
    std::uint64_t header = 8;
    if (size == 1) {
      if (end - at < 16) break;
      size = BigEndian(bytes, at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = end - at;
    }
    if (size < header || size > end - at) break;
    atoms.push_back({bytes.substr(at + 4, 4), at, header, size});
    at += size;
  }
  return atoms;
}

// Depth-first search of parent's payload, read as child atoms at every level; the depth limit of
// 12 bounds the recursion.
bool ContainsType(const std::string& bytes, const AtomSpan& parent, const std::string& type,
                  int depth) {
  if (depth > 12) return false;
  for (const AtomSpan& child :
       Atoms(bytes, parent.start + parent.headerSize, parent.start + parent.size)) {
    if (child.type == type) return true;
    if (ContainsType(bytes, child, type, depth + 1)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> TopLevelAtoms(const fs::path& file) {
  std::string bytes = ReadFile(file);
  std::vector<std::string> types;
  for (const AtomSpan& a : Atoms(bytes, 0, bytes.size())) types.push_back(a.type);
  return types;
}

// True if any top-level 'moov' holds the type at any depth below it.
bool MovieAtomContains(const fs::path& file, const std::string& type) {
  std::string bytes = ReadFile(file);
  for (const AtomSpan& a : Atoms(bytes, 0, bytes.size()))
    if (a.type == "moov" && ContainsType(bytes, a, type, 0)) return true;
  return false;
}

// Decodes qtdemux's first audio pad to mono S16LE through a side file next to the input, which is
// removed afterwards; a failed pipeline yields an empty vector.
std::vector<std::int16_t> GstDecodePcm(const fs::path& file) {
  const fs::path raw = file.string() + ".gst.raw";
  CommandResult r = Run({"gst-launch-1.0", "-q", "filesrc", "location=" + file.string(), "!",
                         "qtdemux", "name=d", "d.audio_0", "!", "decodebin", "!", "audioconvert",
                         "!", "audio/x-raw,format=S16LE,channels=1", "!", "filesink",
                         "location=" + raw.string()});
  std::vector<std::int16_t> pcm;
  if (r.status == 0) {
    const std::string bytes = ReadFile(raw);
    pcm.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i)
      pcm[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  std::error_code ec;
  fs::remove(raw, ec);
  return pcm;
}

// With -v and a non-silent fakesink, GStreamer prints one "chain" line per buffer; each such line
// with a pts counts as a frame, and spanSeconds runs from the earliest pts to the latest pts plus
// duration.
GstResult GstDecodeVideo(const fs::path& file) {
  GstResult result;
  CommandResult r = Run({"gst-launch-1.0", "-v", "filesrc", "location=" + file.string(), "!",
                         "qtdemux", "name=d", "d.video_0", "!", "decodebin", "!", "fakesink",
                         "silent=false", "sync=false"});
  result.ok = r.status == 0;
  result.error = r.err;
  std::istringstream lines(r.out);
  std::string line;
  auto seconds = [](const std::string& s, std::size_t at) {
    int h = 0, m = 0;
    double sec = 0;
    // Reads "h:mm:ss.fraction"; text in any other form counts as 0 seconds.
    if (std::sscanf(s.c_str() + at, "%d:%d:%lf", &h, &m, &sec) != 3) return 0.0;
    return h * 3600.0 + m * 60.0 + sec;
  };
  double first = 0, last = 0;
  while (std::getline(lines, line)) {
    if (line.find("fakesink") == std::string::npos || line.find("chain") == std::string::npos)
      continue;
    std::size_t pts = line.find("pts: ");
    std::size_t dur = line.find("duration: ");
    if (pts == std::string::npos) continue;
    double start = seconds(line, pts + 5);
    double end = start + (dur != std::string::npos ? seconds(line, dur + 10) : 0);
    // The first frame seeds first; the min keeps it right when pts values arrive out of order.
    if (result.frames++ == 0) first = start;
    first = std::min(first, start);
    last = std::max(last, end);
  }
  result.spanSeconds = result.frames ? last - first : 0;
  return result;
}

LoadedMovie LoadMovie(const fs::path& file, SInt16 flags) {
  // EnterMovies runs once per process, on the first call, through the static's initialization.
  static bool entered = (EnterMovies() == noErr);
  (void)entered;
  LoadedMovie loaded;
  FSSpec spec{fs::absolute(file).string()};
  SInt16 refNum = 0;
  loaded.status = OpenMovieFile(&spec, &refNum, fsRdPerm);
  if (loaded.status != noErr) return loaded;
  SInt16 resId = 0;
  loaded.status = NewMovieFromFile(&loaded.movie, refNum, &resId, nullptr, flags, nullptr);
  (void)CloseMovieFile(refNum);  // the movie outlives its file; closing cannot fail here
  return loaded;
}

// start is the sum of empty edits before the first edit that shows media, duration the sum of all
// edits, both in movie seconds. With scale 600, edits {-1, 1200} then {0, 600} give start 2.0 and
// duration 3.0. A time scale of 0 is treated as 1.
std::vector<TrackSummary> Summarize(Movie movie) {
  std::vector<TrackSummary> tracks;
  if (!movie) return tracks;
  const double scale = movie->timeScale > 0 ? movie->timeScale : 1;
  for (const auto& t : movie->tracks) {
    TrackSummary s;
    OSType h = t->media.handlerType;
    // The four-char code is read high byte first, so 'vide' gives "vide".
    s.type = {char(h >> 24), char(h >> 16), char(h >> 8), char(h)};
    s.samples = t->media.samples.SampleCount();
    s.descriptions = t->media.descriptions.size();
    for (const tvx::DataRef& d : t->media.dataRefs)
      s.files.push_back(d.kind == tvx::DataRef::Kind::Self ? "" : d.resolvedPath);
    std::int64_t empty = 0, total = 0;
    bool seenMedia = false;
    for (const tvx::Edit& e : t->edits) {
      // Empty edits after the first media edit add to duration but not to start.
      if (e.mediaTime < 0 && !seenMedia) empty += e.duration;
      if (e.mediaTime >= 0) seenMedia = true;
      total += e.duration;
    }
    s.start = empty / scale;
    s.duration = total / scale;
    tracks.push_back(s);
  }
  return tracks;
}

// Keeps the order of the input.
std::vector<TrackSummary> OfType(const std::vector<TrackSummary>& tracks,
                                 const std::string& type) {
  std::vector<TrackSummary> out;
  for (const TrackSummary& t : tracks)
    if (t.type == type) out.push_back(t);
  return out;
}

// Records each entry's name, size (0 unless a regular file) and a 64-bit FNV-1a hash of its bytes,
// sorted by name because directory iteration order is unspecified.
std::vector<FolderEntry> Snapshot(const fs::path& folder) {
  std::vector<FolderEntry> entries;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    std::string bytes = ReadFile(e.path());
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char digest[17];
    // Sixteen hex digits plus the terminating NUL fill the 17 bytes.
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(h));
    entries.push_back({e.path().filename().string(), e.is_regular_file() ? e.file_size() : 0,
                       digest});
  }
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace interop
