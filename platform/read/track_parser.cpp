#include "track_parser.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "../io/atom_header.h"
#include "../io/child_walker.h"
#include "../io/full_atom.h"
#include "../model/composition_span.h"
#include "../model/language.h"
#include "../model/time_scale.h"
#include "data_ref_parser.h"
#include "sample_table_parser.h"
#include "user_data_parser.h"

namespace tvx {

namespace {

constexpr OSType kDataHandler = FOUR_CHAR_CODE("dhlr");

// 'tkhd' (ISO/IEC 14496-12 8.3.2); the duration is derived from the edits instead.
OSErr ParseTrackHeader(ByteReader r, Track* t) {
  std::uint8_t version = 0;
  std::uint64_t duration = 0;
  std::uint32_t reserved32 = 0;
  std::uint16_t reserved16 = 0;
  std::uint64_t reserved64 = 0;
  if (!ReadVersionAndFlags(r, &version, &t->flags) ||
      !r.ReadVersioned(version, t->creationTime) ||
      !r.ReadVersioned(version, t->modificationTime) || !r.Read(t->id, reserved32) ||
      !r.ReadVersioned(version, duration) ||
      !r.Read(reserved64, t->layer, t->alternateGroup, t->volume, reserved16) ||
      !ReadMatrix(r, &t->matrix) || !r.Read(t->width, t->height))
    return badPublicMovieAtom;
  return noErr;
}

// 'elst' (8.6.6). A negative media time other than -1 is read as an empty edit. Rate 0 is a dwell
// (the frame at the media time held for the edit's duration) and kept; a negative rate, which
// no player honours, is read as 1.
OSErr ParseEditList(ByteReader r, Track* t) {
  std::uint8_t version = 0;
  std::uint32_t flags = 0, count = 0;
  if (!ReadVersionAndFlags(r, &version, &flags) || !r.Read(count)) return badPublicMovieAtom;
  if (count > r.Remaining() / (version == 1 ? 20 : 12)) return badPublicMovieAtom;
  t->edits.clear();
  t->edits.reserve(count);
  std::int64_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint64_t duration = 0;
    std::int64_t mediaTime = 0;
    Fixed rate = 0;
    if (version == 1) {
      if (!r.Read(duration, mediaTime, rate)) return badPublicMovieAtom;
    } else {
      std::uint32_t d = 0;
      std::int32_t m = 0;
      if (!r.Read(d, m, rate)) return badPublicMovieAtom;
      duration = d;
      mediaTime = m;
    }
    const auto max = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (duration > max - std::uint64_t(total)) return badPublicMovieAtom;
    total += std::int64_t(duration);
    Edit e;
    e.duration = std::int64_t(duration);
    e.mediaTime = mediaTime < 0 ? -1 : mediaTime;
    e.rate = rate >= 0 ? rate : fixed1;
    t->edits.push_back(e);
  }
  return noErr;
}

OSErr ParseTrackReferences(ByteReader tref, int depth, Track* t, ReadContext* ctx) {
  return ForEachChildAtom(tref, depth, [&](const AtomHeader& h, ByteReader payload,
                                           ByteReader) -> OSErr {
    PendingReference ref;
    ref.from = t;
    ref.type = h.type;
    ref.ids.reserve(payload.Remaining() / 4);
    std::uint32_t id = 0;
    while (payload.Read(id)) ref.ids.push_back(id);
    ctx->references.push_back(std::move(ref));
    return noErr;
  });
}

// 'mdhd' (8.4.2). A time scale that is not positive is read as 1, as players do. The language is
// normalised, so 'und' and the Macintosh "unspecified" code are one value in the model.
OSErr ParseMediaHeader(ByteReader r, Media* m) {
  std::uint8_t version = 0;
  std::uint32_t flags = 0, timeScale = 0;
  std::uint64_t duration = 0;
  if (!ReadVersionAndFlags(r, &version, &flags) || !r.ReadVersioned(version, m->creationTime) ||
      !r.ReadVersioned(version, m->modificationTime) || !r.Read(timeScale) ||
      !r.ReadVersioned(version, duration) || !r.Read(m->language, m->quality))
    return badPublicMovieAtom;
  m->timeScale = TimeScale(timeScale) > 0 ? TimeScale(timeScale) : 1;
  m->language = NormalizedLanguage(m->language);
  return noErr;
}

// 'hdlr' (8.4.3; QuickTime File Format "Handler reference atom"). QuickTime names are Pascal
// strings, ISO names C strings: a length byte that matches the bytes left tells a Pascal string.
OSErr ParseHandler(ByteReader r, bool quickTimeFile, Media* m) {
  std::uint8_t version = 0;
  std::uint32_t flags = 0, componentType = 0, manufacturer = 0, componentFlags = 0, mask = 0;
  if (!ReadVersionAndFlags(r, &version, &flags) ||
      !r.Read(componentType, m->handlerType, manufacturer, componentFlags, mask))
    return badPublicMovieAtom;
  const std::uint8_t* name = r.Current();
  const std::size_t size = r.Remaining();
  if (size == 0) {
    m->handlerName.clear();
    m->handlerNamePascal = quickTimeFile;
    return noErr;
  }
  const std::size_t length = name[0];
  if (length + 1 == size || (quickTimeFile && length + 1 <= size)) {
    m->handlerName.assign(reinterpret_cast<const char*>(name + 1), length);
    m->handlerNamePascal = true;
  } else {
    const void* nul = std::memchr(name, 0, size);
    const std::size_t end = nul ? std::size_t(static_cast<const std::uint8_t*>(nul) - name) : size;
    m->handlerName.assign(reinterpret_cast<const char*>(name), end);
    m->handlerNamePascal = false;
  }
  return noErr;
}

OSErr ParseMediaInfo(ByteReader minf, int depth, Media* m) {
  return ChildWalker(atom::kMinf, depth).Walk(minf, [&](const AtomHeader& h, ByteReader payload,
                                                         ByteReader whole) -> OSErr {
    switch (h.type) {
      case atom::kVmhd:
      case atom::kSmhd:
      case atom::kGmhd:
      case atom::kNmhd:
      case atom::kSthd:
      case atom::kHmhd:
        m->mediaInfoHeader.assign(whole.Data(), whole.Data() + whole.Size());
        return noErr;
      case atom::kDinf:
        return ChildWalker(atom::kDinf, depth + 1)
            .Walk(payload, [&](const AtomHeader& c, ByteReader dref, ByteReader) -> OSErr {
              return c.type == atom::kDref ? ParseDataRefs(dref, m) : OSErr(noErr);
            });
      case atom::kStbl:
        return ParseSampleTable(payload, depth + 1, m);
      default:
        return noErr;
    }
  });
}

/// *hasHeader tells whether an 'mdhd' was read.
OSErr ParseMedia(ByteReader mdia, const ReadContext& ctx, int depth, Media* m, bool* hasHeader) {
  bool haveHandler = false;  // the first 'hdlr' that is not a data handler's
  ChildWalker walker(atom::kMdia, depth);
  const OSErr err = walker.Walk(mdia, [&](const AtomHeader& h, ByteReader payload,
                                          ByteReader) -> OSErr {
    switch (h.type) {
      case atom::kMdhd:
        return ParseMediaHeader(payload, m);
      case atom::kHdlr: {
        if (haveHandler) return noErr;
        // Some writers put the data handler's 'hdlr' here too: the media handler is the other.
        ByteReader peek = payload;
        std::uint32_t versionAndFlags = 0, componentType = 0;
        if (peek.Read(versionAndFlags, componentType) && componentType == kDataHandler)
          return noErr;
        haveHandler = true;
        return ParseHandler(payload, ctx.quickTimeFile, m);
      }
      case atom::kMinf:
        return ParseMediaInfo(payload, depth + 1, m);
      default:
        return noErr;
    }
  });
  *hasHeader = walker.Took(atom::kMdhd);
  return err;
}

/// *hasEditList tells whether an 'elst' was read.
OSErr ParseEdits(ByteReader edts, int depth, Track* t, bool* hasEditList) {
  ChildWalker walker(atom::kEdts, depth);
  const OSErr err = walker.Walk(edts, [&](const AtomHeader& h, ByteReader elst, ByteReader) -> OSErr {
    return h.type == atom::kElst ? ParseEditList(elst, t) : OSErr(noErr);
  });
  *hasEditList = walker.Took(atom::kElst);
  return err;
}

}  // namespace

OSErr ParseTrack(ByteReader trak, ReadContext* ctx, Movie* movie) {
  auto track = std::make_unique<Track>();
  Track* t = track.get();
  t->movie = movie;
  t->media.track = t;
  t->matrix = IdentityMatrix();
  bool haveElst = false, haveMdhd = false;
  const std::size_t firstReference = ctx->references.size();
  const int depth = ctx->depth + 1;
  ChildWalker walker(atom::kTrak, depth);
  OSErr err = walker.Walk(trak, [&](const AtomHeader& h, ByteReader payload,
                                    ByteReader whole) -> OSErr {
    switch (h.type) {
      case atom::kTkhd:
        return ParseTrackHeader(payload, t);
      case atom::kEdts:
        return ParseEdits(payload, depth + 1, t, &haveElst);
      case atom::kTref:
        return ParseTrackReferences(payload, depth + 1, t, ctx);
      case atom::kUdta:
        return ParseUserData(payload, &t->userData);
      case atom::kMdia:
        return ParseMedia(payload, *ctx, depth + 1, &t->media, &haveMdhd);
      default:
        // Atoms the engine does not interpret ('tapt', 'load', 'clip', 'meta', ...) go back
        // unchanged.
        t->extraAtoms.emplace_back(whole.Data(), whole.Data() + whole.Size());
        return noErr;
    }
  });
  if (err || !walker.Took(atom::kTkhd) || !haveMdhd) {
    ctx->references.resize(firstReference);
    return err;
  }
  if (!haveElst) ctx->withoutEditList.push_back(t);
  // Named explicitly, the movie's own file stays the samples' file wherever the track goes: a
  // reference movie made from it must point here, not into itself.
  if (t->media.dataRefs.empty()) t->media.dataRefs.push_back(OwnFileDataRef(ctx->quickTimeFile));
  movie->tracks.push_back(std::move(track));
  return noErr;
}

void AddImplicitEdit(Track* track, TimeScale movieTimeScale, std::int64_t startMediaTime) {
  const Media& media = track->media;
  // Frames show at their composition times, which for reordered frames run past the decode
  // times: the edit lasts until the last of them has shown.
  const CompositionSpan content = MediaContentSpan(media.samples);
  const std::int64_t end = content.end;
  if (media.samples.SampleCount() == 0 || startMediaTime < 0 || startMediaTime >= end) return;
  // Media duration in movie time, rounded to nearest; both scales are positive.
  const EditScales scales{movieTimeScale, media.timeScale};
  Edit e;
  e.mediaTime = startMediaTime;
  e.rate = fixed1;
  e.duration =
      Rescale(end - startMediaTime, ScaleRatio(scales.media, scales.movie), Rounding::kNearest)
          .Saturated();
  // Before the first frame shows there is nothing: an empty edit says so in a way every reader
  // follows (FFmpeg moves a track's first frame to the start of an edit that begins earlier).
  // The end stays rounded to nearest; joins cut it where they must.
  std::vector<Edit> implicit{e};
  ClipEditsToContent(implicit, {content.start, std::numeric_limits<std::int64_t>::max()}, scales);
  track->edits.insert(track->edits.end(), implicit.begin(), implicit.end());
}

}  // namespace tvx
