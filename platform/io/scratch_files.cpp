/*
 * Makes scratch files through the file system and keeps each open, so its returned path stays
 * usable.
 */
#include "scratch_files.h"

namespace tvx {

OSErr ScratchFiles::Create(File** file, std::string* path) {
  *file = nullptr;
  std::unique_ptr<File> made;
  if (OSErr err = system_.CreateScratch(&made, path); err != noErr) return err;
  files_.push_back(std::move(made));
  *file = files_.back().get();
  return noErr;
}

}  // namespace tvx
