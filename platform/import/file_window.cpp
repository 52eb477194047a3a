/*
 * Serves small reads from one cached window of the file, refilled from the requested offset on a
 * miss. Read bypasses the window for spans of any length. Failures are kept in status_ so a caller
 * can check once after a walk.
 */
#include "file_window.h"

#include <algorithm>

namespace tvx {

const std::uint8_t* FileWindow::At(std::uint64_t offset, std::size_t size) {
  // The bounds compare size against the bytes left instead of adding to offset, so huge values
  // cannot wrap.
  if (offset > fileSize_ || size > fileSize_ - offset || size > windowSize_) return nullptr;
  if (offset >= start_ && offset + size <= start_ + buffer_.size()) return buffer_.data() + (offset - start_);
  // On a miss the window restarts at offset and is shortened near the end of the file.
  const std::size_t want = std::size_t(std::min<std::uint64_t>(windowSize_, fileSize_ - offset));
  buffer_.resize(want);
  std::size_t got = 0;
  if (OSErr err = file_.ReadAt(offset, buffer_.data(), want, &got); err != noErr) {
    status_ = err;
    buffer_.clear();
    return nullptr;
  }
  // A short read keeps what arrived and moves start_, so later hits inside it still work.
  buffer_.resize(got);
  start_ = offset;
  if (got < size) {
    status_ = eofErr;  // the file shrank under us
    return nullptr;
  }
  return buffer_.data();
}

bool FileWindow::Read(std::uint64_t offset, std::size_t size, std::vector<std::uint8_t>* out) {
  out->clear();
  if (offset > fileSize_ || size > fileSize_ - offset) return false;
  out->resize(size);
  std::size_t got = 0;
  const OSErr err = file_.ReadAt(offset, out->data(), size, &got);
  if (err != noErr || got != size) {
    status_ = err != noErr ? err : OSErr(eofErr);
    out->clear();
    return false;
  }
  return true;
}

}  // namespace tvx
