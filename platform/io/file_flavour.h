// The two kinds of movie file the engine writes. QuickTime's knows its own atoms (compressed
// headers, alias data references, Pascal handler names, preview and poster times, Macintosh
// language codes); MPEG-4's is ISO base media, with ISO's boxes only and ISO's spelling of the
// fields both share. Each begins with a file type atom of its own.
#pragma once

#include <cstdint>
#include <span>

namespace tvx {

enum class FileFlavour : std::uint8_t {
  kQuickTime,  // brand 'qt  '
  kMpeg4,      // brand 'mp42', compatible with 'isom'
};

/// The whole 'ftyp' atom a file of this flavour begins with.
std::span<const std::uint8_t> FileTypeAtom(FileFlavour flavour);

}  // namespace tvx
