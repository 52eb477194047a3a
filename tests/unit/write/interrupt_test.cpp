// A run ended while it writes leaves no file: a nameless temporary vanishes with the process, a
// named one is removed by the signal handler, after which the signal ends the process, so that
// its parent (a shell loop) sees the signal and not an exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <string>
#include <vector>

#include "platform/system/atomic_file.h"
#include "platform/system/interrupt_cleanup.h"

namespace {

namespace fs = boost::filesystem;

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// A child that starts writing dir/out.mov, says so, and waits to be ended.
pid_t StartWriter(const fs::path& dir, tvx::FileSystem& system) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    const struct rlimit noCore = {0, 0};  // SIGXFSZ would leave a core file
    setrlimit(RLIMIT_CORE, &noCore);
    tvx::InstallInterruptCleanup();
    tvx::AtomicFile file(system);
    const std::vector<char> block(1 << 20, 'x');
    if (file.Create((dir / "out.mov").string()) != noErr || file.Write(block.data(), block.size()) != noErr)
      _exit(99);
    if (write(ready[1], "r", 1) != 1) _exit(98);
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  const bool started = read(ready[0], &c, 1) == 1;
  close(ready[0]);
  return started ? child : -1;
}

TEST(Interrupts, AWriteEndedBySignalOrKillLeavesNoFile) {
  struct Case {
    const char* name;
    bool named;
    int signal;
  };
  const Case cases[] = {
      {"nameless, SIGKILL", false, SIGKILL},     {"nameless, SIGTERM", false, SIGTERM},
      {"named, SIGINT", true, SIGINT},           {"named, SIGTERM", true, SIGTERM},
      {"named, SIGHUP", true, SIGHUP},           {"named, SIGXFSZ", true, SIGXFSZ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("talvenix-%%%%-%%%%");
    fs::create_directories(dir);
    tvx::FileSystem& system =
        c.named ? tvx::RealFileSystemWithNamedTemporaries() : tvx::RealFileSystem();
    const pid_t child = StartWriter(dir, system);
    ASSERT_GT(child, 0);
    EXPECT_EQ(Names(dir).size(), c.named ? 1u : 0u);  // the named one is there while it writes
    kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(Names(dir), std::vector<std::string>{});
    fs::remove_all(dir);
  }
}

TEST(Interrupts, NamedAndNamelessTemporariesCommitAlike) {
  const fs::path dir = fs::temp_directory_path() / fs::unique_path("talvenix-%%%%-%%%%");
  fs::create_directories(dir);
  for (tvx::FileSystem* system : {&tvx::RealFileSystem(), &tvx::RealFileSystemWithNamedTemporaries()}) {
    tvx::AtomicFile file(*system);
    ASSERT_EQ(file.Create((dir / "out.mov").string()), noErr);
    ASSERT_EQ(file.Write("data", 4), noErr);
    ASSERT_EQ(file.Commit(), noErr);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.mov"});
    EXPECT_EQ(fs::file_size(dir / "out.mov"), 4u);
  }
  fs::remove_all(dir);
}

}  // namespace
