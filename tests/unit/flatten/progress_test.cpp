#include "platform/system/progress_line.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "unit/terminal_helpers.h"

namespace tvx {
namespace {

using terminal_helpers::Drain;

/// What a copy of 100 bytes in two steps draws on fd.
void Copy(int fd) {
  CopyProgress progress(100, fd);
  progress.Advance(40);
  progress.Advance(60);
}

TEST(CopyProgress, DrawsOnlyOnATerminalAndOnlyWhenEnabled) {
  terminal_helpers::PseudoTerminal tty;
  if (!tty.Open()) GTEST_SKIP() << "no pseudo-terminal here";
  const int master = tty.master;
  const int terminal = tty.terminal;
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);

  Copy(terminal);
  const std::string drawn = Drain(master);
  EXPECT_NE(drawn.find("Copying media"), std::string::npos) << drawn;
  // Erased when done: the line ends blank with the cursor back at its start.
  EXPECT_EQ(drawn.substr(drawn.size() - 2), " \r") << drawn;

  Copy(pipeEnds[1]);
  EXPECT_EQ(Drain(pipeEnds[0]), "");  // not a terminal

  SetProgressEnabled(false);  // a quiet run
  Copy(terminal);
  EXPECT_EQ(Drain(master), "");
  SetProgressEnabled(true);

  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

}  // namespace
}  // namespace tvx
