/*
 * Writes one line per reported failure to standard error, first erasing any loading progress line
 * so the two do not mix, and counts each report. Both entry points share the tail formatting and
 * the counting.
 */
#include "core/report.h"

#include "core/load_progress.h"

#include <cstring>
#include <limits>
#include <iostream>

// Raised by one per report, stopping at the int32 maximum.
std::int32_t errors = 0;

namespace {

// "/a/b/x.cpp" gives "x.cpp"; a name with no slash is returned whole, and null gives an empty
// string.
const char* Leaf(const char* file) {
  if (file == nullptr) return "";
  const char* slash = std::strrchr(file, '/');
  return slash ? slash + 1 : file;
}

// std::endl flushes, so each line appears at once.
void PrintTail(const char* operation, OSErr status, int line, const char* file) {
  std::cerr << " in " << (operation ? operation : "") << " at line " << line << " of "
            << Leaf(file) << ": " << static_cast<int>(status) << std::endl;
}

// Saturates instead of wrapping; nothing reports two billion errors, but the count must not lie.
void Count() {
  if (errors < std::numeric_limits<std::int32_t>::max()) ++errors;
}

}  // namespace

void reportError(const char* operation, OSErr status, int line, const char* file) {
  EraseLoadProgress();
  std::cerr << "Error";
  PrintTail(operation, status, line, file);
  Count();
}

void reportErrorGetting(const std::string& fileName, const char* operation, OSErr status,
                        int line, const char* file) {
  EraseLoadProgress();
  std::cerr << "Error getting " << fileName;
  PrintTail(operation, status, line, file);
  Count();
}
