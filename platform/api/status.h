// The last status of the movie toolbox, for GetMoviesError(), and the guard that keeps the
// engine's exceptions from crossing the API.
#pragma once

#include <new>
#include <stdexcept>

#include "../MacTypes.h"

namespace tvx {
/// Records status as the result of the current call and returns it.
OSErr SetMoviesError(OSErr status);

/// Runs an engine call that returns a status. Tables sized by a file's numbers can ask for more
/// memory than there is: that becomes memFullErr instead of ending the process.
template <typename Call>
[[nodiscard]] OSErr Guarded(Call&& call) noexcept {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return memFullErr;
  } catch (const std::length_error&) {
    return memFullErr;
  }
}
}  // namespace tvx
