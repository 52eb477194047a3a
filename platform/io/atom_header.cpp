/*
 * Decodes an atom header within a byte limit and uses it to cut the next child out of a container
 * reader.
 */
#include "atom_header.h"

#include "atom_types.h"

namespace tvx {

OSErr DecodeAtomHeader(const std::uint8_t* p, std::size_t available, std::uint64_t remaining,
                       AtomHeader* out) {
  if (available < 8 || remaining < 8) return badPublicMovieAtom;
  AtomHeader h;
  h.size = LoadBigEndian32(p);
  h.type = LoadBigEndian32(p + 4);
  h.headerSize = 8;
  // Size 1 means a 64-bit size follows at offset 8 in a 16-byte header. Size 0 means the atom runs
  // to the container's end.
  if (h.size == 1) {
    if (available < 16 || remaining < 16) return badPublicMovieAtom;
    h.size = LoadBigEndian64(p + 8);
    h.headerSize = 16;
  } else if (h.size == 0) {
    h.size = remaining;
  }
  if (h.type == atom::kUuid) h.headerSize += 16;
  if (h.size < h.headerSize || h.size > remaining) return badPublicMovieAtom;
  *out = h;
  return noErr;
}

OSErr ReadChildAtom(ByteReader& container, AtomHeader* header, ByteReader* payload,
                    ByteReader* whole) {
  const std::size_t remaining = container.Remaining();
  AtomHeader h;
  // The container's unread bytes serve as both the readable and the allowed extent. The outputs
  // are set only on success, and a null payload or whole is skipped.
  if (OSErr err = DecodeAtomHeader(container.Current(), remaining, remaining, &h)) return err;
  ByteReader atom;
  if (!container.Sub(std::size_t(h.size), atom)) return badPublicMovieAtom;
  const ByteReader body(atom.Data() + h.headerSize, std::size_t(h.size - h.headerSize));
  *header = h;
  if (payload) *payload = body;
  if (whole) *whole = atom;
  return noErr;
}

}  // namespace tvx
