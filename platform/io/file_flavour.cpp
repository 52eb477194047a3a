#include "file_flavour.h"

namespace tvx {
namespace {

// QuickTime File Format: major brand 'qt  ', minor version 0x20050300, compatible 'qt  '.
constexpr std::uint8_t kQuickTimeFileType[20] = {0,    0,    0,   20,  'f', 't',  'y',
                                                 'p',  'q',  't', ' ', ' ', 0x20, 0x05,
                                                 0x03, 0x00, 'q', 't', ' ', ' '};

// MPEG-4: major brand 'mp42', minor version 0, compatible 'mp42' and 'isom'.
constexpr std::uint8_t kMpeg4FileType[24] = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'm', 'p', '4', '2',
                                             0, 0, 0, 0,  'm', 'p', '4', '2', 'i', 's', 'o', 'm'};

}  // namespace

std::span<const std::uint8_t> FileTypeAtom(FileFlavour flavour) {
  if (flavour == FileFlavour::kMpeg4) return kMpeg4FileType;
  return kQuickTimeFileType;
}

}  // namespace tvx
