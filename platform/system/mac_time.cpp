/*
 * Gives times in Mac epoch seconds by adding kMacEpochOffset to Unix seconds taken from the clock,
 * SOURCE_DATE_EPOCH, or a file's modification time.
 */
#include "mac_time.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace tvx {

std::uint64_t MacTimeNow() {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(epoch, &end, 10);
    // Trailing text, overflow or a leading minus (which strtoull would wrap) fall back to the
    // clock.
    if (errno == 0 && end != nullptr && *end == '\0' && *epoch != '-') return value + kMacEpochOffset;
  }
  std::time_t now = std::time(nullptr);
  return now < 0 ? 0 : std::uint64_t(now) + kMacEpochOffset;
}

std::uint32_t MacDateOfFile(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtime < 0) return 0;
  std::uint64_t t = std::uint64_t(st.st_mtime) + kMacEpochOffset;
  return t > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(t);
}

}  // namespace tvx
