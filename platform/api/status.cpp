#include "status.h"

#include "../Movies.h"
#include "../system/interrupt_cleanup.h"

namespace {
OSErr lastStatus = noErr;
}

namespace tvx {
OSErr SetMoviesError(OSErr status) {
  lastStatus = status;
  return status;
}
}  // namespace tvx

OSErr EnterMovies() {
  // A run cut short by a signal leaves no temporary and no progress line behind.
  tvx::InstallInterruptCleanup();
  return tvx::SetMoviesError(noErr);
}

OSErr GetMoviesError() { return lastStatus; }
