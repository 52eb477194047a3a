/*
 * Reads a movie atom's children into a Movie and its ReadContext. ParseMovieChildren first looks
 * for a 'cmov'. If it finds one, it inflates the compressed movie and parses the inner 'moov' in
 * place of everything else, one level deep at most. Otherwise it dispatches header, tracks, user
 * data, metadata and track extends, and requires an 'mvhd'. It then turns the track references
 * that track parsing left in the context into track pointers.
 */
#include "movie_atom_parser.h"

#include <algorithm>

#include "../io/atom_header.h"
#include "../io/child_walker.h"
#include "../io/full_atom.h"
#include "compressed_movie.h"
#include "track_parser.h"
#include "user_data_parser.h"

namespace tvx {

namespace {

// 'mvhd' (ISO/IEC 14496-12 8.2.2; QuickTime's preview, poster, selection and current times sit
// where ISO has pre_defined zeros). A time scale that is not positive is read as 1, as players do.
OSErr ParseMovieHeader(ByteReader r, Movie* m) {
  std::uint8_t version = 0;
  std::uint32_t flags = 0, timeScale = 0, nextTrackId = 0;
  std::uint64_t duration = 0;
  std::uint8_t reserved[10];
  std::int32_t times[6];
  // The version selects the width of the times and the duration.
  if (!ReadVersionAndFlags(r, &version, &flags) || !r.ReadVersioned(version, m->creationTime) ||
      !r.ReadVersioned(version, m->modificationTime) || !r.Read(timeScale) ||
      !r.ReadVersioned(version, duration) || !r.Read(m->preferredRate, m->preferredVolume))
    return badPublicMovieAtom;
  // These ten bytes are read only to step past them.
  for (std::uint8_t& b : reserved)
    if (!r.Read(b)) return badPublicMovieAtom;
  if (!ReadMatrix(r, &m->matrix) ||
      !r.Read(times[0], times[1], times[2], times[3], times[4], times[5], nextTrackId))
    return badPublicMovieAtom;
  // The cast to the signed TimeScale makes 0x80000000 negative, so a value such as 0x80000000
  // falls back to 1 just like 0.
  m->timeScale = TimeScale(timeScale) > 0 ? TimeScale(timeScale) : 1;
  m->previewTime = times[0];
  m->previewDuration = times[1];
  m->posterTime = times[2];
  m->selectionTime = times[3];
  m->selectionDuration = times[4];
  m->currentTime = times[5];
  return noErr;
}

// 'mvex'/'trex' (8.8.3): sample defaults of fragmented files.
OSErr ParseMovieExtends(ByteReader mvex, int depth, ReadContext* ctx) {
  return ChildWalker(atom::kMvex, depth).Walk(mvex, [&](const AtomHeader& h, ByteReader r,
                                                         ByteReader) -> OSErr {
    if (h.type != atom::kTrex) return noErr;
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
    TrackExtends e;
    if (!ReadVersionAndFlags(r, &version, &flags) ||
        !r.Read(e.trackId, e.descIndex, e.duration, e.size, e.flags))
      return badPublicMovieAtom;
    // Every 'trex' is kept, duplicates included. The fragment parser uses the last one for a
    // track.
    ctx->trackExtends.push_back(e);
    return noErr;
  });
}

void ResolveTrackReferences(ReadContext* ctx, Movie* movie) {
  for (const PendingReference& pending : ctx->references) {
    TrackReference resolved;
    resolved.type = pending.type;
    for (std::uint32_t id : pending.ids) {
      for (const auto& t : movie->tracks) {
        // An ID of 0 never matches a track.
        if (id != 0 && t->id == id) {
          resolved.tracks.push_back(t.get());
          break;
        }
      }
    }
    // A reference whose IDs all name unknown tracks is dropped.
    if (resolved.tracks.empty()) continue;
    Track* from = pending.from;
    auto same = std::find_if(from->references.begin(), from->references.end(),
                             [&](const TrackReference& r) { return r.type == resolved.type; });
    // References of the same type are merged: two entries of one type naming tracks 1 and 2 end up
    // as one reference listing both.
    if (same == from->references.end())
      from->references.push_back(std::move(resolved));
    else
      same->tracks.insert(same->tracks.end(), resolved.tracks.begin(), resolved.tracks.end());
  }
  // Cleared, so a later call does not add these references again.
  ctx->references.clear();
}

OSErr ParseMovieChildren(ByteReader moov, ReadContext* ctx, Movie* movie, bool inflated);

// A compressed movie holds one plain movie atom; a compressed one inside it is refused.
OSErr ParseCompressed(ByteReader cmov, ReadContext* ctx, Movie* movie, bool inflated) {
  // Refusing a 'cmov' inside an inflated movie stops the compression from nesting.
  if (inflated) return badPublicMovieAtom;
  std::vector<std::uint8_t> bytes;
  if (OSErr err = InflateCompressedMovie(cmov, &bytes)) return err;
  ByteReader all(bytes.data(), bytes.size());
  AtomHeader h;
  ByteReader payload;
  // Only the first atom of the inflated bytes is read; anything after it is ignored.
  if (OSErr err = ReadChildAtom(all, &h, &payload, nullptr)) return err;
  if (h.type != atom::kMoov) return badPublicMovieAtom;
  return ParseMovieChildren(payload, ctx, movie, true);
}

OSErr ParseMovieChildren(ByteReader moov, ReadContext* ctx, Movie* movie, bool inflated) {
  // A compressed movie replaces whatever else the atom holds.
  ChildWalker compressed(atom::kMoov, ctx->depth + 1);
  ByteReader cmov;
  OSErr err = compressed.Walk(moov, [&](const AtomHeader& h, ByteReader payload, ByteReader) -> OSErr {
    if (h.type == atom::kCmov) cmov = payload;
    return noErr;
  });
  if (err) return err;
  if (compressed.Took(atom::kCmov)) return ParseCompressed(cmov, ctx, movie, inflated);

  ChildWalker walker(atom::kMoov, ctx->depth + 1);
  err = walker.Walk(moov, [&](const AtomHeader& h, ByteReader payload, ByteReader) -> OSErr {
    switch (h.type) {
      case atom::kMvhd:
        return ParseMovieHeader(payload, movie);
      case atom::kTrak:
        return ParseTrack(payload, ctx, movie);
      case atom::kUdta:
        return ParseUserData(payload, &movie->userData);
      case atom::kMeta:
        AddUserDataItem(atom::kMeta, payload, &movie->userData);
        return noErr;
      case atom::kMvex:
        // The children of 'mvex' sit one level below those of 'moov'.
        return ParseMovieExtends(payload, ctx->depth + 2, ctx);
      default:
        return noErr;
    }
  });
  if (err) return err;
  // Took reports whether the walk met an 'mvhd'.
  if (!walker.Took(atom::kMvhd)) return invalidMovie;
  // References are resolved only after every 'trak' has been parsed, so they can name tracks that
  // come later in the atom.
  ResolveTrackReferences(ctx, movie);
  return noErr;
}

}  // namespace

OSErr ParseMovieAtom(ByteReader moov, ReadContext* ctx, Movie* movie) {
  return ParseMovieChildren(moov, ctx, movie, false);
}

}  // namespace tvx
