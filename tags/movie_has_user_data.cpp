#include "tags/tag_conversion.h"

bool MovieHasUserData(Movie movie) {
  UserData userData = GetMovieUserData(movie);
  if (userData == nullptr) return false;
  for (long type = GetNextUserDataType(userData, 0); type != 0;
       type = GetNextUserDataType(userData, OSType(type))) {
    // The window location is no annotation, and the chapter list goes into the file.
    if (OSType(type) != FOUR_CHAR_CODE("WLOC") && OSType(type) != FOUR_CHAR_CODE("chpl")) return true;
  }
  return false;
}
