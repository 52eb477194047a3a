#include "core/load_progress.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const char kErase[] = "\r" "                                                                " "\r";

// The descriptor the line is drawn on, -1 when it is not on the screen.
volatile sig_atomic_t lineOnScreen = -1;
struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];
bool chained = false;

void WriteAll(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, text, size);
    if (n <= 0) return;  // a progress line is not worth failing the run for
    text += n;
    size -= std::size_t(n);
  }
}

void EraseNow() {
  const int fd = lineOnScreen;
  if (fd < 0) return;
  lineOnScreen = -1;
  WriteAll(fd, kErase, sizeof kErase - 1);
}

// An interruption erases the line, then goes on as it would have: to the handler that was there
// before (the toolbox's, which removes temporaries and exits), or to the default action.
void OnInterrupt(int signal) {
  EraseNow();
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    if (kSignals[i] != signal) continue;
    if (!(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler != SIG_DFL &&
        previous[i].sa_handler != SIG_IGN) {
      previous[i].sa_handler(signal);
      return;
    }
    ::sigaction(signal, &previous[i], nullptr);
    ::raise(signal);
    return;
  }
}

void ChainInterrupts() {
  if (chained) return;
  chained = true;
  struct sigaction action{};
  action.sa_handler = OnInterrupt;
  sigfillset(&action.sa_mask);
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    ::sigaction(kSignals[i], nullptr, &previous[i]);
    // A signal ignored by whoever started us stays ignored.
    if (!(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kSignals[i], &action, nullptr);
  }
}

void RestoreInterrupts() {
  if (!chained) return;
  chained = false;
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    ::sigaction(kSignals[i], &previous[i], nullptr);
}

}  // namespace

std::string CountWithSeparators(std::size_t count) {
  std::string digits = std::to_string(count);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void EraseLoadProgress() { EraseNow(); }

LoadProgress::LoadProgress(std::size_t total, bool quiet, int fd,
                           std::chrono::milliseconds firstDraw)
    : total_(total),
      fd_(fd),
      visible_(!quiet && total > 1 && ::isatty(fd) == 1),
      start_(std::chrono::steady_clock::now()),
      firstDraw_(firstDraw) {}

LoadProgress::~LoadProgress() {
  if (!drawn_) return;
  EraseNow();
  RestoreInterrupts();
}

void LoadProgress::Loaded(std::size_t count) {
  if (!visible_ || count >= total_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < firstDraw_ || (drawn_ && now - lastDraw_ < kRedrawInterval)) return;
  lastDraw_ = now;
  if (!drawn_) ChainInterrupts();
  drawn_ = true;
  const std::string line =
      "\rReading " + CountWithSeparators(count) + " of " + CountWithSeparators(total_);
  WriteAll(fd_, line.data(), line.size());
  lineOnScreen = fd_;
}
