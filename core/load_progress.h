// "Reading 53,211 of 100,000" on standard error while the inputs load: only on a terminal and
// when the run is not quiet, first drawn once loading has taken a moment, erased when loading
// ends, before any report or listing is written, and when the run is interrupted.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class LoadProgress {
 public:
  /// total: the number of inputs; fd: where to draw (standard error); firstDraw: how long
  /// loading must have taken before the line shows.
  LoadProgress(std::size_t total, bool quiet, int fd = 2,
               std::chrono::milliseconds firstDraw = std::chrono::milliseconds(300));
  LoadProgress(const LoadProgress&) = delete;
  LoadProgress& operator=(const LoadProgress&) = delete;
  ~LoadProgress();  // erases the line

  /// count inputs have been read.
  void Loaded(std::size_t count);
  bool Visible() const { return visible_; }

 private:
  std::size_t total_;
  int fd_;
  bool visible_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds firstDraw_;
  std::chrono::steady_clock::time_point lastDraw_{};
  bool drawn_ = false;
};

/// Erases the loading line if it is on the screen; whatever writes to the terminal while
/// inputs load calls this first.
void EraseLoadProgress();

/// "1,234,567": a count with its thousands marked.
std::string CountWithSeparators(std::size_t count);
