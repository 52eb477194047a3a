// File Manager and Folder Manager calls over POSIX paths.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "../Files.h"
#include "../io/file_system.h"
#include "../system/folders.h"
#include "file_system_choice.h"

namespace {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
void FillUnicodeName(const std::string& name, HFSUniStr255* out) {
  out->length = 0;
  std::size_t i = 0;
  while (i < name.size() && out->length < 255) {
    const auto c = static_cast<unsigned char>(name[i]);
    UInt32 cp = 0xFFFD;
    // extra is the number of continuation bytes the lead calls for, and -1 marks a byte that
    // cannot lead.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // The whole sequence must fit in the name; a truncated one yields one U+FFFD and moves on by a
    // single byte.
    if (extra >= 0 && i + std::size_t(extra) < name.size()) {
      // 0x3F >> extra keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for the two-, three- and
      // four-byte forms.
      cp = extra == 0 ? c : c & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(name[i + std::size_t(k)]);
        if ((b & 0xC0) != 0x80) {
          cp = 0xFFFD;
          // The byte that broke the sequence is not consumed, so it is read again as the next
          // lead.
          extra = k - 1;
          break;
        }
        cp = (cp << 6) | (b & 0x3F);
      }
    } else {
      extra = 0;
    }
    i += std::size_t(extra) + 1;
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // A pair that would not fit within 255 units ends the name rather than being split.
      if (out->length + 2 > 255) break;
      cp -= 0x10000;
      out->unicode[out->length++] = UInt16(0xD800 + (cp >> 10));
      out->unicode[out->length++] = UInt16(0xDC00 + (cp & 0x3FF));
    } else {
      // Values past 0x10FFFF, which four-byte leads F5 to F7 can give, become U+FFFD.
      out->unicode[out->length++] = UInt16(cp > 0xFFFF ? 0xFFFD : cp);
    }
  }
}

}  // namespace

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap /*whichInfo*/,
                       FSCatalogInfo* catalogInfo, HFSUniStr255* outName, FSSpec* fsSpec,
                       FSRef* parentRef) {
  if (!ref || ref->path.empty()) return fnfErr;
  tvx::FileStatus st;
  if (OSErr err = tvx::ToolboxFileSystem().Stat(ref->path, &st); err != noErr) return err;
  if (st.kind == tvx::FileKind::kMissing) return fnfErr;
  const std::string path = ref->path;  // ref may alias parentRef
  std::string::size_type slash = path.rfind('/');
  if (catalogInfo) catalogInfo->dataLogicalSize = UInt64(st.size);
  if (outName) FillUnicodeName(slash == std::string::npos ? path : path.substr(slash + 1), outName);
  if (fsSpec) fsSpec->path = path;
  if (parentRef)
    parentRef->path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return noErr;
}

OSErr FSFindFolder(SInt16 /*vRefNum*/, OSType folderType, Boolean createFolder, FSRef* foundRef) {
  if (!foundRef) return paramErr;
  if (folderType != kDesktopFolderType) return fnfErr;
  const std::string desktop = tvx::DesktopFolder();
  struct stat st{};
  // A missing desktop folder is made only when createFolder is set, while one that exists but is
  // not a directory gives notAFileErr.
  if (::stat(desktop.c_str(), &st) != 0) {
    if (!createFolder) return fnfErr;
    if (OSErr err = tvx::MakeFolders(desktop)) return err;
  } else if (!S_ISDIR(st.st_mode)) {
    return notAFileErr;
  }
  foundRef->path = desktop;
  return noErr;
}

OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (!ref || !path || maxPathSize == 0) return paramErr;
  // Emptied first, so any failure after this leaves an empty string; the + 1 below is room for the
  // terminating zero.
  path[0] = 0;
  if (ref->path.empty()) return fnfErr;
  if (ref->path.size() + 1 > maxPathSize) return pathTooLongErr;
  std::memcpy(path, ref->path.c_str(), ref->path.size() + 1);
  return noErr;
}
