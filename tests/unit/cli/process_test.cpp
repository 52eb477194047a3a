// Runs the built program under its three names and checks status, stdout and stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "cli/driver.h"
#include "cli/usage.h"
#include "env_helpers.h"

namespace {

// Result of one run. The status stays -1 unless the child exited normally, so a failed fork, a
// failed wait or a death by signal all leave it at -1.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Streams the whole file into a string as bytes. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each run gets its own HOME and config folder, so it never touches the user's Desktop or
// preferences; programPath is what the program sees as argv[0].
class Tool {
 public:
  // Makes bin for the program links, the config folder under the fake HOME that SetPreferences
  // writes into, and work, which becomes the child's current directory, so relative outputs such
  // as out.mov land there.
  Tool() {
    std::filesystem::create_directories(dir_.path() / "bin");
    std::filesystem::create_directories(dir_.path() / "home/.config/talvenix");
    std::filesystem::create_directories(dir_.path() / "work");
  }

  // A second call with the same name reuses the existing symlink. This lets a test call it after
  // Start to get the same path for its expected usage text. Every name links to the one clipchain
  // binary, so only argv[0] differs between names.
  std::filesystem::path Link(const std::string& name) {
    auto link = dir_.path() / "bin" / name;
    if (!std::filesystem::is_symlink(link))
      std::filesystem::create_symlink(std::filesystem::path(TALVENIX_BINARY_DIR) / "clipchain",
                                      link);
    return link;
  }

  void SetPreferences(const std::string& text) {
    dir_.Write("home/.config/talvenix/preferences", text);
  }
  std::filesystem::path Work() const { return dir_.path() / "work"; }
  // Standard output of the runs that follow goes to `path` (a device, say) instead of a file.
  void SendStdoutTo(const std::filesystem::path& path) { stdoutTo_ = path; }

  // Writes stdinText to a file first, so the child reads it and then meets end of file. When
  // programPath is given, it replaces only argv[0]; the link is still what gets executed.
  ToolRun Start(const std::string& name, const std::vector<std::string>& args,
            const std::string& stdinText = "", const std::string& programPath = "") {
    auto executable = Link(name);
    dir_.Write("stdin", stdinText);
    auto out = stdoutTo_.empty() ? dir_.path() / "stdout" : stdoutTo_;
    auto err = dir_.path() / "stderr";
    std::string home = (dir_.path() / "home").string();
    std::string work = Work().string();
    std::string in = (dir_.path() / "stdin").string();
    std::vector<std::string> argvText{programPath.empty() ? executable.string() : programPath};
    argvText.insert(argvText.end(), args.begin(), args.end());
    // These pointers point into the strings of argvText, so argvText must stay alive and unchanged
    // until execv.
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
      setenv("HOME", home.c_str(), 1);
      // Dropped so that a value inherited from the test runner cannot point the program at another
      // config folder than the one under the fake HOME.
      unsetenv("XDG_CONFIG_HOME");
      // Any setup failure in the child exits with 127, the same as a failed execv, so the test
      // sees 127 instead of the status it expected.
      if (chdir(work.c_str()) != 0) _exit(127);
      int fdIn = open(in.c_str(), O_RDONLY);
      int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(127);
      dup2(fdIn, 0), dup2(fdOut, 1), dup2(fdErr, 2);
      execv(executable.c_str(), argv.data());
      _exit(127);
    }
    ToolRun run;
    int status = 0;
    // The status is set only on a normal exit, and then holds the exit code.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
      run.status = WEXITSTATUS(status);
    // When stdout is a device such as /dev/full, there is no file to read back, so out stays
    // empty.
    if (stdoutTo_.empty()) run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
  }

 private:
  // Root of bin, home, work and the stdin, stdout and stderr files; every path above comes from
  // it.
  TempDir dir_;
  // Empty means stdout goes to the stdout file inside dir_.
  std::filesystem::path stdoutTo_;
};

// Renders the expected usage text for a program path, function and name, for comparison with
// captured output.
std::string Usage(const std::string& path, functionType function, const std::string& name) {
  std::ostringstream text;
  usage(path, function, name, text);
  return text.str();
}

// Expected closing note: plural wording when several errors were reported, singular otherwise.
std::string Note(bool several) {
  return several ? std::string("(Yes, we know these error messages stink. Email us at <") +
                       SupportAddress() + ">\nif you can't figure out what they mean.)\n"
                 : std::string("(Yes, we know this error message stinks. Email us at <") +
                       SupportAddress() + ">\nif you can't figure out what it means.)\n";
}

// Expects status 1 for an unknown option and 2 when no movies are given, with an empty stdout and
// stderr holding the one message line followed by the usage of the chosen function.
TEST(Process, EarlyExitsPrintUsageOfTheFunctionChosenByName) {
  Tool tool;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* stdinText;
    int status;
    const char* firstLine;
    functionType function;
  };
  // "ClipStack" and "clipstack2" both get the concatenate usage, so a name must match exactly to
  // choose another function.
  const Case cases[] = {
      {"clipstack", {"-Q"}, "", 1, "Unrecognized option -Q\n", multiplexFunction},
      {"cliptweak", {}, "", 2, "No movies found\n", modifyFunction},
      {"clipchain", {"-names-from-stdin"}, "", 2, "No movies found\n", concatenateFunction},
      {"clipchain", {"-scale", "a.mov"}, "", 1, "Unrecognized option -scale\n",
       concatenateFunction},
      {"ClipStack", {"-scale"}, "", 1, "Unrecognized option -scale\n", concatenateFunction},
      {"clipstack2", {}, "", 2, "No movies found\n", concatenateFunction},
      {"cliptweak", {"-no-compressed-header", "a.mov"}, "", 1,
       "Unrecognized option -no-compressed-header\n", modifyFunction},
  };
  for (const Case& c : cases) {
    // One Tool serves every case, so links made by earlier cases stay in place.
    ToolRun run = tool.Start(c.name, c.args, c.stdinText);
    std::string path = tool.Link(c.name).string();
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, c.firstLine + Usage(path, c.function, c.name)) << c.name;
  }
}

// Help goes to standard output so that it can be paged; the version names the program.
TEST(Process, HelpAndVersionGoToStandardOutputWithStatusZero) {
  Tool tool;
  const std::string version = SuiteVersion();
  struct Expect {
    const char* name;
    std::vector<std::string> args;
    std::function<std::string(const std::string&)> out;
  };
  // In the cliptweak case, --help after a movie name and before a bare -o still prints help and
  // exits with status 0.
  const Expect cases[] = {
      {"clipchain", {"--help"},
       [](const std::string& path) { return Usage(path, concatenateFunction, "clipchain"); }},
      {"clipstack", {"-h"},
       [](const std::string& path) { return Usage(path, multiplexFunction, "clipstack"); }},
      {"cliptweak", {"a.mov", "--help", "-o"},
       [](const std::string& path) { return Usage(path, modifyFunction, "cliptweak"); }},
      {"cliptweak", {"--version"},
       [&](const std::string&) { return "cliptweak (Talvenix) " + version + "\n"; }},
  };
  for (const Expect& c : cases) {
    ToolRun run = tool.Start(c.name, c.args);
    // The trace names only the first argument.
    SCOPED_TRACE(c.name + (" " + c.args[0]));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out(tool.Link(c.name).string()));
    EXPECT_EQ(run.err, "");
  }
  // None of these runs may leave out.mov behind in the work folder.
  EXPECT_FALSE(std::filesystem::exists(tool.Work() / "out.mov"));
}

// A text that could not be written is a failure, as in coreutils: "write error" and status 1.
TEST(Process, HelpAndVersionThatCannotBeWrittenFail) {
  // /dev/full opens, but every write to it fails with ENOSPC, which is the text the expected
  // message quotes.
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Tool tool;
  tool.SendStdoutTo("/dev/full");
  // Nine runs share one Tool, all sending stdout to /dev/full; run.out is not checked, since
  // nothing is read back.
  for (const char* name : {"clipchain", "clipstack", "cliptweak"}) {
    for (const char* option : {"--version", "--help", "-h"}) {
      ToolRun run = tool.Start(name, {option});
      SCOPED_TRACE(std::string(name) + " " + option);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, std::string(name) + ": write error: " + std::strerror(ENOSPC) + "\n");
    }
  }
}

TEST(Process, UsageShowsTheProgramPathAsGiven) {
  Tool tool;
  // argv[0] is a relative path that does not exist from work. The link is still executed, and the
  // usage echoes the given path while keeping clipstack's function.
  ToolRun run = tool.Start("clipstack", {"-Q"}, "", "./tools/clipstack");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Unrecognized option -Q\n" +
                         Usage("./tools/clipstack", multiplexFunction, "clipstack"));
}

// Inputs that fail to load make the loading step report errors (a text file: one; a missing
// file: several); the closing note and the status follow the count, and quiet (from -q or the
// preference) only hides the note.
TEST(Process, ClosingNoteAndStatusFollowTheErrorCount) {
  const std::string a = std::string(TALVENIX_FIXTURES) + "/a.mov";
  struct Case {
    std::vector<std::string> args;
    const char* preferences;
    int status;
    int reported;  // -1: several
    bool note;
  };
  // The fixture loads cleanly: status 0 and no note. The text file gives one error and the two
  // missing files more than one. Both -q and "quiet = yes" hide the note but keep status 1, while
  // "quiet = false" keeps it.
  const Case cases[] = {
      {{a, "-o", "out.mov"}, "", 0, 0, false},
      {{"not-a-movie.txt", "-o", "out.mov"}, "", 1, 1, true},
      {{"missing1.mov", "missing2.mov", "-o", "out.mov"}, "", 1, -1, true},
      {{"-q", "not-a-movie.txt", "-o", "out.mov"}, "", 1, 1, false},
      {{"missing1.mov", "missing2.mov", "-o", "out.mov"}, "quiet = yes\n", 1, -1, false},
      {{"not-a-movie.txt", "-o", "out.mov"}, "quiet = false\n", 1, 1, true},
  };
  for (const Case& c : cases) {
    // A fresh Tool for each case, so preferences and work files do not carry over between cases.
    Tool tool;
    tool.SetPreferences(c.preferences);
    std::ofstream(tool.Work() / "not-a-movie.txt") << "hello\n";
    ToolRun run = tool.Start("clipchain", c.args);
    SCOPED_TRACE(run.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    int reported = 0;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Error", 0) == 0 && line.find(" at line ") != std::string::npos) ++reported;
    if (c.reported >= 0) {
      EXPECT_EQ(reported, c.reported);
    } else {
      EXPECT_GT(reported, 1);
    }
    // The wording follows the measured count, so cases marked -1 get the plural note.
    std::string note = c.note ? Note(reported > 1) : "";
    // Guards substr from throwing when stderr is shorter than the note. An empty note matches any
    // tail, hence the separate find check below.
    ASSERT_GE(run.err.size(), note.size());
    EXPECT_EQ(run.err.substr(run.err.size() - note.size()), note);
    if (!c.note) {
      EXPECT_EQ(run.err.find("(Yes, we know"), std::string::npos);
    }
  }
}

// FFmpeg reports a display rotation counterclockwise, so 90 degrees clockwise reads as -90.
TEST(Process, RotatedTracksReadBackInFFmpeg) {
  // Skipped when ffprobe cannot be run.
  if (std::system("ffprobe -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ffprobe";
  const std::string a = std::string(TALVENIX_FIXTURES) + "/a.mov";
  struct Case {
    std::vector<std::string> args;
    const char* rotation;
  };
  // Rotations add up: 90 twice reads as -180. 270 clockwise about a point reads as 90.
  const Case cases[] = {
      {{"-rotate", "90", a}, "-90"},
      {{"-rotate", "90", a, "-rotate", "90"}, "-180"},
      {{a, "-rotate", "-90"}, "90"},
      {{a, "-rotate", "270", "-about", "80", "60"}, "90"},
  };
  for (const Case& c : cases) {
    Tool tool;
    std::vector<std::string> args{"-self-contained", "-o", "out.mov"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun run = tool.Start("clipchain", args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Prints only the rotation value of the first video stream's side data, on one line without
    // its key.
    std::string command = "ffprobe -v error -select_streams v:0 -show_entries "
                          "stream_side_data=rotation -of default=nw=1:nk=1 '" +
                          (tool.Work() / "out.mov").string() + "'";
    std::string rotation;
    // If popen fails, rotation stays empty and the expectation fails instead of crashing.
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[64];
      while (fgets(buffer, sizeof buffer, pipe)) rotation += buffer;
      pclose(pipe);
    }
    EXPECT_EQ(rotation, std::string(c.rotation) + "\n") << c.args.front();
  }
}

}  // namespace
