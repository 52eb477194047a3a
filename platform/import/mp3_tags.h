// The text tags an MP3 file carries in ID3v2 and ID3v1, as UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace tvx {

struct Mp3Tags {
  std::string title, artist, album, year, comment, composer, encoder;
  std::string genre;        // genre as text, when it is not one of the numbered genres
  int genreCode = 0;        // 1-based position in the ID3v1 genre list; 0: none
  std::uint16_t track = 0;  // 0: none
  std::uint16_t trackCount = 0;

  bool Empty() const {
    return title.empty() && artist.empty() && album.empty() && year.empty() && comment.empty() &&
           composer.empty() && encoder.empty() && genre.empty() && genreCode == 0 && track == 0;
  }
};

}  // namespace tvx
