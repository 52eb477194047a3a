// ID3v2 tags (versions 2.2, 2.3 and 2.4) in front of MPEG audio: their size, and their text frames.
#pragma once

#include <cstdint>
#include <vector>

#include "mp3_tags.h"

namespace tvx {

constexpr std::size_t kId3v2HeaderSize = 10;

/// When the ten bytes at p are an ID3v2 header, the whole tag's size (header, body and the
/// footer of a 2.4 tag) and true; false otherwise.
[[nodiscard]] bool Id3v2TagSize(const std::uint8_t* p, std::uint64_t* size);

/// Reads the text frames of a whole tag (header included) into tags; fields already set are
/// kept. Frames that run past the tag, compressed or encrypted frames and binary frames are
/// passed over.
void ReadId3v2Tag(const std::vector<std::uint8_t>& tag, Mp3Tags* tags);

/// Applies a "(17)", "(17)Rock", "17" or "Rock" genre to tags (numbered genres as codes).
void SetId3Genre(const std::string& text, Mp3Tags* tags);

}  // namespace tvx
