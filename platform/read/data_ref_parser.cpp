/*
 * Reads each entry of a data reference atom into a DataRef on the media, keeping its payload bytes
 * for later resolution. It also builds the self reference for a media that names no file. The self
 * flag outranks the entry's atom type.
 */
#include "data_ref_parser.h"

#include "../io/atom_header.h"
#include "../io/atom_types.h"
#include "../io/full_atom.h"

namespace tvx {

namespace {
constexpr std::uint32_t kSelfReference = 1;  // the media data is in the movie's own file
}  // namespace

OSErr ParseDataRefs(ByteReader dref, Media* media) {
  std::uint8_t version = 0;
  std::uint32_t flags = 0, count = 0;
  if (!ReadVersionAndFlags(dref, &version, &flags) || !dref.Read(count)) return badPublicMovieAtom;
  // Each entry is at least 12 bytes (an 8-byte atom header plus version and flags), so a larger
  // count is refused before anything is reserved.
  if (count > dref.Remaining() / 12) return badPublicMovieAtom;
  media->dataRefs.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    AtomHeader h;
    ByteReader payload;
    if (OSErr err = ReadChildAtom(dref, &h, &payload, nullptr)) return err;
    DataRef ref;
    ref.type = h.type;
    std::uint8_t entryVersion = 0;
    if (!ReadVersionAndFlags(payload, &entryVersion, &ref.flags)) return badPublicMovieAtom;
    // The entry's version byte goes into bits 24–31, so version 1 with flags 1 is kept as
    // 0x01000001.
    ref.flags |= std::uint32_t(entryVersion) << 24;
    if (ref.flags & kSelfReference)
      ref.kind = DataRef::Kind::Self;
    else if (h.type == atom::kAlis)
      ref.kind = DataRef::Kind::Alias;
    else if (h.type == atom::kUrl)
      ref.kind = DataRef::Kind::Url;
    else
      ref.kind = DataRef::Kind::Other;
    ref.raw.assign(payload.Current(), payload.Current() + payload.Remaining());
    media->dataRefs.push_back(std::move(ref));
  }
  return noErr;
}

DataRef OwnFileDataRef(bool quickTimeFile) {
  DataRef ref;
  ref.kind = DataRef::Kind::Self;
  ref.type = quickTimeFile ? atom::kAlis : atom::kUrl;
  ref.flags = kSelfReference;
  return ref;
}

}  // namespace tvx
