// SetMovieProgressProc: the switch of the copy's progress line.
#include "../Movies.h"
#include "../system/progress_line.h"

void SetMovieProgressProc(Movie /*theMovie*/, MovieProgressUPP p, long /*refcon*/) {
  // Only the built-in line exists; a caller's own procedure is taken as asking for it.
  tvx::SetProgressEnabled(p != nullptr);
}
