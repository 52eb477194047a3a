// libFuzzer target for the tag conversion: any bytes, taken as a movie's 'meta' user data item
// and as a tag list, are converted without reading outside them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/MacMemory.h"
#include "platform/Movies.h"
#include "platform/model/movie_model.h"
#include "tags/tag_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Movies are never freed, so one movie serves every input. Its user data is emptied in one
  // step each time: what an input finds there is its own doing, so a finding reproduces from
  // the input alone.
  static Movie movie = NewMovie(0);
  UserData userData = GetMovieUserData(movie);
  userData->items.clear();

  Handle meta = nullptr;
  if (PtrToHand(data, &meta, long(size)) != noErr) return 0;
  // result not tested: without the item the conversion finds nothing, which is an input too.
  (void)AddUserData(userData, meta, FOUR_CHAR_CODE("meta"));
  DisposeHandle(meta);
  FixUserData(movie);

  // The same bytes as the content of a tag list, in an exactly sized copy so that any read past
  // the end is caught.
  std::vector<char> list(data, data + size);
  IterateOrCopyAtomContainer(userData, list.data(), SInt32(list.size()), true);
  (void)MovieHasUserData(movie);
  return 0;
}
