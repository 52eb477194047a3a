// Tags behind the audio: an ID3v1 tag (the last 128 bytes, "TAG") and an APE tag ("APETAGEX"
// footer), in either order of appearance that writers use (APE, then ID3v1).
#pragma once

#include <cstdint>

#include "file_window.h"
#include "mp3_tags.h"

namespace tvx {

constexpr std::size_t kId3v1Size = 128;

/// Fills the fields of tags that are still empty from an ID3v1 tag (ISO-8859-1).
void ReadId3v1Tag(const std::uint8_t* p, Mp3Tags* tags);

/// Where the audio ends: end less the ID3v1 and APE tags found before it, never below start.
/// ID3v1 fields go into tags (without overriding what is set).
std::uint64_t AudioEndBeforeTags(FileWindow& file, std::uint64_t start, std::uint64_t end,
                                 Mp3Tags* tags);

}  // namespace tvx
