// Where an output goes: devices and FIFOs take the bytes in order, links are written through,
// permissions stay, nothing replaces a good file when nothing loaded, a cut in-place save can be
// saved again, listings that cannot be written count as errors, and nothing hangs on a FIFO.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "unit/input/tool_run.h"

namespace {

using tooltest::ReadFile;
using tooltest::ReadMovieFacts;
using tooltest::Scratch;
namespace fs = boost::filesystem;

// timedOut is set only when the deadline passed and the child was killed, so status then reads 128
// plus the kill signal. status stays -1 if the wait status shows neither an exit nor a signal.
struct Outcome {
  bool timedOut = false;
  int status = -1;  // exit status, or 128 + signal
  std::string err;
};

// Runs the tool with standard output going to stdoutPath (opened with stdoutFlags, at
// stdoutOffset), killed after timeout.
Outcome RunTool(const Scratch& scratch, const std::string& program,
                const std::vector<std::string>& args, const std::string& stdoutPath = "/dev/null",
                int timeoutSeconds = 120, int stdoutFlags = O_WRONLY, off_t stdoutOffset = 0) {
  // Each run's standard error lands in .stderr in the scratch folder, overwritten by the next run;
  // that is why the final listing in the FIFO test includes it.
  const fs::path err = scratch / ".stderr";
  const std::string binary = std::string(TALVENIX_BINARY_DIR) + "/" + program;
  // In the child, any failure before exec exits with 127, so a broken setup shows as status 127
  // rather than as the tool's own result.
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(scratch.dir().c_str()) != 0) _exit(127);
    setenv("HOME", scratch.dir().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / ".config").c_str(), 1);
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);  // the same bytes for the same movie
    // There is no O_CREAT, so the standard-output path must already exist. Opening a FIFO for
    // writing blocks until a reader opens it, so callers start Drain first.
    const int outFd = open(stdoutPath.c_str(), stdoutFlags);
    // A failed or short seek ends the child rather than letting the movie land at the wrong place.
    if (outFd >= 0 && stdoutOffset > 0 && lseek(outFd, stdoutOffset, SEEK_SET) != stdoutOffset) _exit(127);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int inFd = open("/dev/null", O_RDONLY);
    if (outFd < 0 || errFd < 0 || inFd < 0) _exit(127);
    // Standard input is /dev/null, so the tool has nothing to wait on there.
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    // argv[0] is the bare program name; the binary itself comes from the build directory.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  Outcome outcome;
  int waitStatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  // Polls every 20 ms instead of blocking, so a tool stuck on a FIFO is killed at the deadline and
  // then reaped by the blocking waitpid.
  while (waitpid(child, &waitStatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      outcome.timedOut = true;
      kill(child, SIGKILL);
      waitpid(child, &waitStatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Exit codes pass as they are; a death by signal maps to 128 plus the signal number, as shells
  // report it.
  if (WIFEXITED(waitStatus)) outcome.status = WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) outcome.status = 128 + WTERMSIG(waitStatus);
  outcome.err = ReadFile(err);
  return outcome;
}

// Reads a FIFO to its end on another thread.
std::future<std::string> Drain(const fs::path& fifo) {
  // Opening the FIFO for reading blocks until a writer appears, so the read runs on its own thread
  // while the test starts the tool.
  return std::async(std::launch::async, [fifo] { return ReadFile(fifo); });
}

// Lets a reader still waiting for a writer go (one that never came), through a second name of
// the FIFO in case the first was replaced.
void ReleaseReader(const fs::path& spareName) {
  // With O_NONBLOCK the open fails at once when no reader is waiting, so after a tool that did
  // write this does nothing. If the reader is still blocked, the open releases it and the close
  // gives it end of file, so get() returns instead of hanging.
  const int fd = open(spareName.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) close(fd);
}

struct stat StatOf(const fs::path& path) {
  struct stat st{};
  // lstat does not follow links, so the checks see a link or special file itself.
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Sorted so the listing compares equal whatever order the directory returns.
  std::sort(names.begin(), names.end());
  return names;
}

// Each destination test runs every one of these output forms; the reference form passes no option.
const std::vector<std::pair<const char*, std::vector<std::string>>> kForms = {
    {"reference", {}},
    {"self-contained, movie first", {"-self-contained"}},
    {"self-contained, movie last", {"-self-contained", "-no-fast-start"}},
    {"self-contained, uncompressed header", {"-self-contained", "-no-compress-header"}},
};

std::vector<std::string> Args(std::vector<std::string> form, const std::string& destination) {
  // Form options come first, then the inputs and the -o destination.
  form.insert(form.end(), {"a.mov", "b.mov", "-o", destination});
  return form;
}

TEST(Destinations, FifoAndDeviceTakeTheBytesInOrder) {
  Scratch scratch;
  scratch.Copy("a.mov");
  scratch.Copy("b.mov");
  const fs::path fifo = scratch / "pipe.mov";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const fs::path device = scratch / "null";
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  // Links of our own to the null device and standard output: were one ever replaced by a file,
  // the system's would be spared.
  const fs::path stdoutLink = scratch / "stdout";
  // Inside the tool's process this link resolves to that process's own standard output.
  fs::create_symlink("/proc/self/fd/1", stdoutLink);
  const fs::path spare = scratch / "pipe.spare";
  // A hard link gives the FIFO the second name ReleaseReader opens.
  ASSERT_EQ(link(fifo.c_str(), spare.c_str()), 0);
  for (const auto& [name, form] : kForms) {
    SCOPED_TRACE(name);
    // The regular-file run supplies the bytes every other destination must match.
    Outcome file = RunTool(scratch, "clipchain", Args(form, "file.mov"));
    ASSERT_EQ(file.status, 0) << file.err;
    // The reader starts before the tool so the tool's open of the FIFO can complete.
    std::future<std::string> streamed = Drain(fifo);
    Outcome piped = RunTool(scratch, "clipchain", Args(form, "pipe.mov"));
    EXPECT_EQ(piped.status, 0) << piped.err;
    ReleaseReader(spare);
    EXPECT_EQ(streamed.get(), ReadFile(scratch / "file.mov"));
    // The FIFO must still be a FIFO after the run; writing through it must not replace it with a
    // regular file.
    EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));

    // Standard output as the destination, itself a pipe. (A reference movie there names its
    // media relative to another folder, so only self-contained bytes compare.)
    std::future<std::string> out = Drain(fifo);
    // Here the FIFO is the child's standard output, so RunTool's own open waits for the reader
    // started just above.
    Outcome stdoutRun = RunTool(scratch, "clipchain", Args(form, stdoutLink.string()), fifo.string());
    EXPECT_EQ(stdoutRun.status, 0) << stdoutRun.err;
    ReleaseReader(spare);
    // An empty form is the reference form, whose bytes are not compared.
    if (!form.empty()) {
      EXPECT_EQ(out.get(), ReadFile(scratch / "file.mov"));
    }

    Outcome null = RunTool(scratch, "clipchain", Args(form, device.string()));
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_TRUE(S_ISCHR(StatOf(device).st_mode));
  }
  // Only the inputs, the file output, the special files, the links and RunTool's .stderr remain:
  // no temporary file was left beside any destination.
  EXPECT_EQ(Names(scratch.dir()),
            (std::vector<std::string>{".stderr", "a.mov", "b.mov", "file.mov", "null", "pipe.mov",
                                      "pipe.spare", "stdout"}));
}

// Standard output redirected to a regular file (">> log.mov", or a descriptor at an offset) takes
// the movie where it stands, as the shell's redirection would: what the file held stays.
TEST(Destinations, StandardOutputFileIsWrittenWhereItStands) {
  Scratch scratch;
  scratch.Copy("a.mov");
  scratch.Copy("b.mov");
  const fs::path stdoutLink = scratch / "stdout";
  fs::create_symlink("/dev/stdout", stdoutLink);
  const fs::path log = scratch / "log.mov";
  const std::string earlier = "EARLIER\n";
  const struct {
    const char* what;
    int flags;
    off_t offset;
  } opens[] = {{"appended", O_WRONLY | O_APPEND, 0}, {"at an offset", O_WRONLY, off_t(earlier.size())}};
  for (const auto& [name, form] : kForms) {
    Outcome file = RunTool(scratch, "clipchain", Args(form, "file.mov"));
    ASSERT_EQ(file.status, 0) << file.err;
    for (const auto& how : opens) {
      SCOPED_TRACE(std::string(name) + ", " + how.what);
      // Rewritten before every run, so each case starts from the same 8 bytes and records the
      // inode it must keep.
      std::ofstream(log.string(), std::ios::binary | std::ios::trunc) << earlier;
      const ino_t inode = StatOf(log).st_ino;
      Outcome run = RunTool(scratch, "clipchain", Args(form, stdoutLink.string()), log.string(), 120,
                            how.flags, how.offset);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(StatOf(log).st_ino, inode);  // the same file, not a new one renamed over it
      // The earlier text survives and the movie follows it byte for byte.
      EXPECT_EQ(ReadFile(log), earlier + ReadFile(scratch / "file.mov"));
    }
  }
}

TEST(Destinations, DirectorySocketAndBlockDeviceAreRefusedAndLeftAlone) {
  Scratch scratch;
  scratch.Copy("a.mov");
  scratch.Copy("b.mov");
  const fs::path dir = scratch / "dir.mov";
  fs::create_directory(dir);
  const fs::path socketPath = scratch / "socket.mov";
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Binding gives the socket a name in the scratch folder; snprintf bounds the copy to sun_path.
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::vector<fs::path> targets = {dir, socketPath};
  const fs::path block = scratch / "block.mov";
  // The block device joins the targets only when mknod succeeds, so without that permission only
  // the directory and the socket are tried.
  if (mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 200)) == 0) targets.push_back(block);
  for (const fs::path& target : targets) {
    const struct stat before = StatOf(target);
    for (const auto& [name, form] : kForms) {
      SCOPED_TRACE(target.filename().string() + ", " + name);
      Outcome run = RunTool(scratch, "clipchain", Args(form, target.string()));
      EXPECT_EQ(run.status, 1) << run.err;
      // Every form must exit with 1 and name -1302 in its error text.
      EXPECT_NE(run.err.find("-1302"), std::string::npos) << run.err;
      const struct stat after = StatOf(target);
      // Unchanged type, inode and device number show the target was neither replaced nor
      // recreated.
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
  }
  close(sock);
}

TEST(Destinations, LinksAreWrittenThroughAndPermissionsKept) {
  Scratch scratch;
  scratch.Copy("a.mov");
  fs::create_directory(scratch / "real");
  const fs::path target = scratch / "real" / "target.mov";
  struct Case {
    const char* name;
    bool targetExists;
  };
  // Run once with an existing target that has its own mode and owner, and once with a link that
  // dangles until the first write.
  for (const Case c : {Case{"link to a file", true}, Case{"link to no file yet", false}}) {
    SCOPED_TRACE(c.name);
    fs::remove(target);
    if (c.targetExists) {
      std::ofstream(target.string()) << "old";
      ASSERT_EQ(chmod(target.c_str(), 0640), 0);
      // Mode 0640 and owner 1234:2345 are the values writing through the link must keep.
      ASSERT_EQ(chown(target.c_str(), 1234, 2345), 0);
    }
    const fs::path link = scratch / "link.mov";
    fs::remove(link);
    // A relative link, resolved against the scratch folder where the link sits.
    fs::create_symlink("real/target.mov", link);
    for (const auto& [name, form] : kForms) {
      SCOPED_TRACE(name);
      std::vector<std::string> args = form;
      args.insert(args.end(), {"a.mov", "-o", "link.mov"});
      Outcome run = RunTool(scratch, "clipchain", args);
      ASSERT_EQ(run.status, 0) << run.err;
      // The link stays a link; the movie lands in its target.
      EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
      EXPECT_EQ(ReadMovieFacts(target).tracks, 2);
      const struct stat st = StatOf(target);
      if (c.targetExists) {
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 2345u);
      }
      // The target's folder holds only the target, so no temporary file was left there.
      EXPECT_EQ(Names(scratch / "real"), std::vector<std::string>{"target.mov"});
    }
  }
}

TEST(Destinations, NothingLoadedNothingWritten) {
  Scratch scratch;
  scratch.Copy("a.mov");
  // An input that does not load as a movie.
  std::ofstream((scratch / "random.bin").string()) << "\x01\x02\x03 not a movie at all";
  const std::string precious = "a good file that must stay";
  std::ofstream((scratch / "keep.mov").string()) << precious;
  for (const auto& [name, form] : kForms) {
    SCOPED_TRACE(name);
    std::vector<std::string> args = form;
    args.insert(args.end(), {"random.bin", "-o", "keep.mov"});
    Outcome run = RunTool(scratch, "clipchain", args);
    // Every form fails with 1, and keep.mov keeps its bytes.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(ReadFile(scratch / "keep.mov"), precious);
  }
  // A join that lost one of its inputs is still written (and still fails).
  Outcome partial = RunTool(scratch, "clipchain", {"a.mov", "random.bin", "-o", "keep.mov"});
  EXPECT_EQ(partial.status, 1) << partial.err;
  // keep.mov now holds the two-track movie made from a.mov.
  EXPECT_EQ(ReadMovieFacts(scratch / "keep.mov").tracks, 2);
}

TEST(Destinations, AnInterruptedInPlaceSaveCanBeSavedAgain) {
  Scratch scratch;
  const fs::path movie = scratch.Copy("a.mov");
  // The size before the cut atom is appended.
  const std::uintmax_t whole = fs::file_size(movie);
  // What a save killed in the middle of its append leaves: an atom cut short.
  std::string tail = std::string("\0\0\x10\0moov", 8) + std::string(100, 'x');
  std::ofstream(movie.string(), std::ios::app | std::ios::binary) << tail;
  // Two in-place saves in a row on the same damaged file; after each, the file must load with both
  // tracks.
  for (const char* rate : {"2", "1/2"}) {
    SCOPED_TRACE(rate);
    Outcome run = RunTool(scratch, "cliptweak", {"a.mov", "-rate", rate, "-save-in-place"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadMovieFacts(movie).tracks, 2);
  }
  // The file ends larger than the undamaged original.
  EXPECT_GT(fs::file_size(movie), whole);
}

TEST(Destinations, ListingsThatCannotBeWrittenAreErrors) {
  Scratch scratch;
  scratch.Copy("a.mov");
  scratch.Copy("chapters.mov");
  for (const char* list : {"-list", "-chaplist"}) {
    SCOPED_TRACE(list);
    // /dev/full fails every write, so a listing sent to standard output must end with status 1 and
    // an error naming standard output.
    Outcome run = RunTool(scratch, "cliptweak", {list, "chapters.mov", "-o", "x.mov"}, "/dev/full");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("standard output"), std::string::npos) << run.err;
    // The same run with standard output on /dev/null succeeds, so the failure comes from the write
    // alone.
    Outcome fine = RunTool(scratch, "cliptweak", {list, "chapters.mov", "-o", "x.mov"});
    EXPECT_EQ(fine.status, 0) << fine.err;
  }
}

TEST(Destinations, AFifoWhereAFileShouldBeDoesNotHang) {
  Scratch scratch;
  scratch.Copy("a.mov", "media.mov");
  // ref.mov refers to media.mov. That file is then swapped for a FIFO with no writer, so any open
  // that reads it would block.
  ASSERT_EQ(RunTool(scratch, "clipchain", {"media.mov", "-o", "ref.mov"}).status, 0);
  fs::remove(scratch / "media.mov");
  ASSERT_EQ(mkfifo((scratch / "media.mov").c_str(), 0644), 0);
  const std::vector<std::pair<const char*, std::vector<std::string>>> runs = {
      {"clipchain", {"-self-contained", "ref.mov", "-o", "out.mov"}},
      {"cliptweak", {"-chaplist", "ref.mov", "-o", "/dev/null"}},
      {"clipchain", {"media.mov", "-o", "out.mov"}},  // named as an input
      {"cliptweak", {"media.mov", "-save-in-place"}},
  };
  for (const auto& [program, args] : runs) {
    SCOPED_TRACE(args.front() + " " + args[1]);
    // A 30-second limit: a run that blocks on the FIFO is killed and reported as timedOut.
    Outcome run = RunTool(scratch, program, args, "/dev/null", 30);
    EXPECT_FALSE(run.timedOut);
    // After each run, media.mov must still be a FIFO.
    EXPECT_TRUE(S_ISFIFO(StatOf(scratch / "media.mov").st_mode));
  }
}

}  // namespace
