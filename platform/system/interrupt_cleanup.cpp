#include "interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include "../io/temporary_names.h"
#include "progress_line.h"

namespace tvx {
namespace {

// SIGXFSZ: a file size limit reached while writing ends the run as the others do.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};

// Only async-signal-safe calls from here on: unlink, write, sigaction, sigprocmask, raise,
// _exit.
void OnInterrupt(int signal) {
  RemoveTemporaryNames();
  EraseProgressLineNow();
  // Ended by the signal itself, not by an exit: a shell loop around the tool sees the signal
  // and stops instead of going on to the next file (shells show 128 + its number all the same).
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signal);
  ::sigprocmask(SIG_UNBLOCK, &pending, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: every handled signal ends the process by default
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
