// The "Reading N of M" line while inputs load: only on a terminal and when not quiet, erased
// when loading ends and whenever something else is written.
#include "core/load_progress.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

/// Everything readable on fd right now.
std::string Drain(int fd) {
  std::string text;
  char buffer[256];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, std::size_t(n));
  }
  return text;
}

constexpr std::chrono::milliseconds kAtOnce{0};

/// What loading three inputs draws on fd.
std::string Load(int fd, int drainFrom, bool quiet) {
  {
    LoadProgress progress(100000, quiet, fd, kAtOnce);
    progress.Loaded(53211);
    progress.Loaded(53212);  // too soon after the first to be drawn again
  }
  return Drain(drainFrom);
}

TEST(LoadProgress, DrawsOnATerminalOnlyWhenNotQuietAndErasesItself) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
    GTEST_SKIP() << "no pseudo-terminal here";
  int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);

  const std::string drawn = Load(terminal, master, false);
  EXPECT_EQ(drawn.find("\rReading 53,211 of 100,000"), 0u) << drawn;
  EXPECT_EQ(drawn.find("53,212"), std::string::npos) << drawn;
  // Erased when done: the line ends blank with the cursor back at its start.
  EXPECT_EQ(drawn.substr(drawn.size() - 2), " \r") << drawn;

  EXPECT_EQ(Load(pipeEnds[1], pipeEnds[0], false), "");  // not a terminal
  EXPECT_EQ(Load(terminal, master, true), "");           // quiet

  {  // A short load draws nothing.
    LoadProgress progress(3, false, terminal);
    progress.Loaded(1);
    progress.Loaded(2);
  }
  EXPECT_EQ(Drain(master), "");

  {  // A report written while the line is up erases it first; the next input draws it again.
    LoadProgress progress(10, false, terminal, kAtOnce);
    progress.Loaded(4);
    EXPECT_NE(Drain(master).find("Reading 4 of 10"), std::string::npos);
    EraseLoadProgress();
    EXPECT_EQ(Drain(master).substr(0, 1), "\r");
    EraseLoadProgress();  // nothing left to erase
    EXPECT_EQ(Drain(master), "");
  }
  EXPECT_EQ(Drain(master), "");  // erased already

  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  ::close(terminal);
  ::close(master);
}

TEST(LoadProgress, CountsWithThousandsMarked) {
  const struct {
    std::size_t count;
    const char* text;
  } cases[] = {{0, "0"},           {999, "999"},         {1000, "1,000"},
               {53211, "53,211"},  {100000, "100,000"},  {1234567, "1,234,567"}};
  for (const auto& c : cases) EXPECT_EQ(CountWithSeparators(c.count), c.text) << c.count;
}

}  // namespace
