/*
 * Draws a percentage line on a terminal while bytes are copied and erases it afterwards, or from a
 * signal handler. CopyProgress decides visibility once at construction, Advance accumulates bytes
 * and throttles redraws, and Draw records its descriptor in lineOnScreen so EraseProgressLineNow
 * can clear the line if the run is cut short.
 */
#include "progress_line.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace tvx {

namespace {
std::atomic<bool> progressEnabled{true};
// The descriptor a progress line is drawn on, -1 when none is: what a signal handler erases.
volatile sig_atomic_t lineOnScreen = -1;
// Thirty spaces cover the widest line drawn, "Copying media 100%".
const char kErase[] = "\r                              \r";
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

void WriteAll(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, text, size);
    if (n <= 0) return;  // a progress line is not worth failing the copy for
    text += n;
    size -= std::size_t(n);
  }
}
}  // namespace

void SetProgressEnabled(bool enabled) { progressEnabled = enabled; }

void EraseProgressLineNow() {
  const int fd = lineOnScreen;
  if (fd < 0) return;
  // Cleared before writing so that a second call writes nothing.
  lineOnScreen = -1;
  WriteAll(fd, kErase, sizeof kErase - 1);
}

CopyProgress::CopyProgress(std::uint64_t total, int fd)
    : total_(total), fd_(fd), visible_(progressEnabled && total > 0 && ::isatty(fd) == 1) {}

CopyProgress::~CopyProgress() {
  if (!drawn_) return;
  lineOnScreen = -1;
  WriteAll(fd_, kErase, sizeof kErase - 1);
}

void CopyProgress::Advance(std::uint64_t bytes) {
  done_ += bytes;
  if (!visible_) return;
  auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  Draw();
}

void CopyProgress::Draw() {
  // visible_ requires total > 0, so there is no division by zero; 50 of 200 bytes gives 25, and
  // more than total shows 100.
  int percent = int(done_ >= total_ ? 100 : done_ * 100 / total_);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  char line[64];
  int n = std::snprintf(line, sizeof line, "\rCopying media %3d%%", percent);
  if (n > 0) WriteAll(fd_, line, std::size_t(n));
  drawn_ = true;
  lineOnScreen = fd_;
}

}  // namespace tvx
