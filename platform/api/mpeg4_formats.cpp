// The track shape of MPEG4Formats.h, read through the engine's one sound description layout.
#include "../MPEG4Formats.h"

#include "../io/big_endian.h"
#include "../io/sound_description.h"

namespace tvx {

MPEG4TrackShape MPEG4ShapeOf(OSType mediaType, const std::uint8_t* bytes, std::size_t size) {
  MPEG4TrackShape shape;
  if (bytes == nullptr || size < 8) return shape;
  shape.format = LoadBigEndian32(bytes + 4);
  if (mediaType != FOUR_CHAR_CODE("soun")) return shape;
  SoundDescriptionLayout layout;
  if (!ReadSoundDescriptionLayout(bytes, size, &layout)) return shape;
  shape.rate = layout.rate;
  shape.channels = layout.channels;
  return shape;
}

}  // namespace tvx
