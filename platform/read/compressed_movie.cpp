/*
 * Inflates the zlib stream held in a compressed movie atom. A child walk over the cmov payload
 * keeps the dcom compressor code and the cmvd payload. The cmvd's leading 32-bit size is checked
 * against the compressed length and a fixed cap before the output is sized to it. The stream is
 * then fed to zlib and must end within that buffer.
 */
#include "compressed_movie.h"

#include <zlib.h>

#include <algorithm>

#include "../io/child_walker.h"

namespace tvx {

namespace {
constexpr OSType kZlib = FOUR_CHAR_CODE("zlib");
}  // namespace

OSErr InflateCompressedMovie(ByteReader cmov, std::vector<std::uint8_t>* out) {
  OSType compressor = 0;
  ByteReader data;
  ChildWalker walker(atom::kCmov, 0);
  OSErr err = walker.Walk(cmov, [&](const AtomHeader& h, ByteReader payload, ByteReader) -> OSErr {
    if (h.type == atom::kDcom && !payload.Read(compressor)) return badPublicMovieAtom;
    if (h.type == atom::kCmvd) data = payload;
    return noErr;
  });
  if (err) return err;
  if (!walker.Took(atom::kDcom) || !walker.Took(atom::kCmvd)) return badPublicMovieAtom;
  if (compressor != kZlib) return featureUnsupported;

  std::uint32_t declared = 0;
  if (!data.Read(declared)) return badPublicMovieAtom;
  const std::uint64_t compressed = data.Remaining();
  if (declared < 8 || declared > compressed * kMaxInflateRatio || declared > kMaxInflatedMovieSize)
    return badPublicMovieAtom;

  out->assign(declared, 0);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return memFullErr;
  z.next_in = const_cast<Bytef*>(data.Current());
  z.next_out = out->data();
  z.avail_out = declared;
  std::uint64_t left = compressed;
  int status = Z_OK;
  while (status == Z_OK) {
    if (z.avail_in == 0) {
      if (left == 0) break;  // the stream is cut short
      // zlib's avail_in is a uInt, so input goes in pieces of at most 2^30 bytes.
      z.avail_in = uInt(std::min<std::uint64_t>(left, 1u << 30));
      left -= z.avail_in;
    }
    status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_BUF_ERROR && z.avail_out == 0) break;  // longer than declared
  }
  const std::uint64_t produced = z.total_out;
  inflateEnd(&z);
  if (status != Z_STREAM_END) return badPublicMovieAtom;
  // A stream that ends before filling the buffer leaves fewer bytes than declared, so the output
  // shrinks to what inflated.
  out->resize(produced);
  return noErr;
}

}  // namespace tvx
