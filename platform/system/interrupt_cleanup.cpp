#include "interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include "../io/temporary_names.h"
#include "../write/progress.h"

namespace tvx {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Only async-signal-safe calls from here on: unlink, write, _exit.
void OnInterrupt(int signal) {
  RemoveTemporaryNames();
  EraseProgressLineNow();
  ::_exit(128 + signal);
}

}  // namespace

void InstallInterruptCleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action{};
  action.sa_handler = OnInterrupt;
  sigfillset(&action.sa_mask);  // one handler at a time
  for (int s : kSignals) {
    struct sigaction old{};
    // A signal ignored by whoever started us (nohup, a background job's SIGINT) stays ignored.
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

}  // namespace tvx
