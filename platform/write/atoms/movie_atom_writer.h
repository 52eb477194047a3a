// Serialises a movie into a 'moov' atom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../../MacTypes.h"
#include "../../io/file_flavour.h"
#include "../../model/movie_model.h"

namespace tvx {

/// Where one track's chunk offsets lie in a written (not compressed) movie atom.
struct ChunkOffsetTable {
  std::size_t at = 0;       // the first entry's position
  std::uint32_t count = 0;  // entries
  bool wide = false;        // co64: 64-bit entries; else stco: 32-bit
};

struct MovieAtomOptions {
  /// Absolute path of the file the atom is written into: data references that resolve to it are
  /// written as self references, every other resolved one as an alias record relative to it.
  std::string outputPath;
  bool compress = false;  // moov{cmov{dcom 'zlib', cmvd}}, QuickTime's only
  FileFlavour flavour = FileFlavour::kQuickTime;
  /// Written in place of the movie's own user data when set (see RefreshChapterList).
  const UserData* userData = nullptr;
  /// When set (and not compressing), receives where each track's chunk offsets went, so that a
  /// writer that only moves the media can move them in place instead of writing the atom again.
  std::vector<ChunkOffsetTable>* chunkOffsets = nullptr;
};

/// The whole 'moov' atom (header included). Track IDs are renumbered 1..n, stco or co64 chosen
/// per track from its largest chunk offset.
[[nodiscard]] OSErr BuildMovieAtom(const Movie& movie, const MovieAtomOptions& options,
                                   std::vector<std::uint8_t>* out);

/// Adds by to every chunk offset of a movie atom written with options.chunkOffsets: the atom
/// BuildMovieAtom writes once the media have moved that far on. False, with moov unchanged, when
/// an offset would outgrow its table (a 32-bit one past 4 GiB): then write the atom again.
[[nodiscard]] bool ShiftChunkOffsets(const std::vector<ChunkOffsetTable>& tables, std::uint64_t by,
                                     std::vector<std::uint8_t>* moov);

/// The compressed form (moov{cmov{dcom 'zlib', cmvd}}) of a whole plain movie atom.
[[nodiscard]] OSErr CompressMovieAtom(const std::vector<std::uint8_t>& moov,
                                      std::vector<std::uint8_t>* out);

}  // namespace tvx
