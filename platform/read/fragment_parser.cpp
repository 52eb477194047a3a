/*
 * Appends the samples of a movie fragment's track runs to the tracks that the fragments name.
 * ParseMovieFragment walks each 'traf'. Its 'tfhd' fills FragmentDefaults from the matching 'trex'
 * defaults and its own overrides. Each 'trun' after it reads per-sample fields over those defaults
 * into a per-track SampleTableBuilder held in the ReadContext. Builders stay open across fragments
 * until the caller finishes them. The data position and previousEnd carry from run to run, so a
 * run without an offset starts where the last one ended.
 */
#include "fragment_parser.h"

#include <algorithm>

#include "../io/child_walker.h"
#include "../io/full_atom.h"

namespace tvx {

namespace {

// tfhd flags
constexpr std::uint32_t kBaseDataOffset = 0x1;
constexpr std::uint32_t kDescriptionIndex = 0x2;
constexpr std::uint32_t kDefaultDuration = 0x8;
constexpr std::uint32_t kDefaultSize = 0x10;
constexpr std::uint32_t kDefaultFlags = 0x20;
constexpr std::uint32_t kBaseIsMoof = 0x20000;
// trun flags
constexpr std::uint32_t kDataOffset = 0x1;
constexpr std::uint32_t kFirstSampleFlags = 0x4;
constexpr std::uint32_t kSampleDuration = 0x100;
constexpr std::uint32_t kSampleSize = 0x200;
constexpr std::uint32_t kSampleFlags = 0x400;
constexpr std::uint32_t kSampleCompositionOffset = 0x800;
// sample flags: sample_is_non_sync_sample
constexpr std::uint32_t kNonSync = 0x10000;

constexpr std::uint64_t kMaxMediaDuration = std::uint64_t(1) << 62;

// Per-'traf' state: track stays null until the 'tfhd' names a known track, and runs are skipped
// while it is null.
struct FragmentDefaults {
  Track* track = nullptr;
  std::uint64_t base = 0;
  std::uint32_t descIndex = 1, duration = 0, size = 0, flags = 0;
};

OSErr ParseFragmentHeader(ByteReader r, std::uint64_t moofOffset, std::uint64_t previousEnd,
                          const ReadContext& ctx, Movie* movie, FragmentDefaults* d) {
  std::uint8_t version = 0;
  std::uint32_t flags = 0, trackId = 0;
  if (!ReadVersionAndFlags(r, &version, &flags) || !r.Read(trackId)) return badPublicMovieAtom;
  for (const auto& t : movie->tracks)
    if (t->id == trackId) d->track = t.get();
  // A later 'trex' for the same track overwrites an earlier one, and the header fields read below
  // override both.
  for (const TrackExtends& e : ctx.trackExtends) {
    if (e.trackId != trackId) continue;
    d->descIndex = e.descIndex;
    d->duration = e.duration;
    d->size = e.size;
    d->flags = e.flags;
  }
  // Without an explicit base, the first fragment's data is counted from the 'moof' and each
  // later one's from the end of the previous one's data.
  d->base = (flags & kBaseIsMoof) ? moofOffset : previousEnd;
  if ((flags & kBaseDataOffset) && !r.Read(d->base)) return badPublicMovieAtom;
  if ((flags & kDescriptionIndex) && !r.Read(d->descIndex)) return badPublicMovieAtom;
  if ((flags & kDefaultDuration) && !r.Read(d->duration)) return badPublicMovieAtom;
  if ((flags & kDefaultSize) && !r.Read(d->size)) return badPublicMovieAtom;
  if ((flags & kDefaultFlags) && !r.Read(d->flags)) return badPublicMovieAtom;
  return noErr;
}

OSErr ParseTrackRun(ByteReader r, const FragmentDefaults& d, std::uint64_t fileSize,
                    std::uint64_t* dataPosition, ReadContext* ctx) {
  std::uint8_t version = 0;
  std::uint32_t flags = 0, count = 0, firstFlags = 0;
  std::int32_t dataOffset = 0;
  if (!ReadVersionAndFlags(r, &version, &flags) || !r.Read(count)) return badPublicMovieAtom;
  if ((flags & kDataOffset) && !r.Read(dataOffset)) return badPublicMovieAtom;
  if ((flags & kFirstSampleFlags) && !r.Read(firstFlags)) return badPublicMovieAtom;
  // Each flagged per-sample field takes 4 bytes: duration and size give 8-byte entries, so a count
  // of 100 needs 800 remaining bytes.
  const std::size_t entrySize = 4 * (((flags & kSampleDuration) != 0) + ((flags & kSampleSize) != 0) +
                                     ((flags & kSampleFlags) != 0) +
                                     ((flags & kSampleCompositionOffset) != 0));
  if (entrySize != 0 && count > r.Remaining() / entrySize) return badPublicMovieAtom;
  // Runs of default-sized samples take no table bytes: their data must fit in the file.
  if (entrySize == 0 && std::uint64_t(count) * std::max<std::uint32_t>(d.size, 1) > fileSize)
    return badPublicMovieAtom;

  Media& media = d.track->media;
  if (d.descIndex == 0 || d.descIndex > media.descriptions.size()) return invalidSampleTable;
  // The signed offset is widened through int64 so that it can reach before the base: base 1000
  // with offset -8 gives 992.
  std::uint64_t position = (flags & kDataOffset) ? d.base + std::uint64_t(std::int64_t(dataOffset))
                                                 : *dataPosition;
  // The track's table stays open across fragments; it is finished once they are all read.
  auto open = std::find_if(ctx->fragmentSamples.begin(), ctx->fragmentSamples.end(),
                           [&](const auto& e) { return e.track == d.track; });
  if (open == ctx->fragmentSamples.end()) {
    const auto duration = std::uint64_t(media.samples.Duration());
    // Reopen moves the track's existing samples into the builder, and the running duration starts
    // from theirs, so the cap below covers the whole media.
    ctx->fragmentSamples.push_back({d.track, duration, std::move(media.samples).Reopen()});
    open = ctx->fragmentSamples.end() - 1;
  }
  SampleTableBuilder& t = open->samples;
  // Keeps the track's total sample count within 32 bits.
  if (count > UINT32_MAX - t.SampleCount()) return invalidSampleTable;
  // The builder's duration would cost a walk over the runs added so far; keep a running one.
  std::uint64_t& duration = open->duration;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t sampleDuration = d.duration, size = d.size, sampleFlags = d.flags;
    std::int32_t compositionOffset = 0;
    // The first-sample flags apply to sample 0 only, and a per-sample flags field read next still
    // overrides them.
    if (i == 0 && (flags & kFirstSampleFlags)) sampleFlags = firstFlags;
    if ((flags & kSampleDuration) && !r.Read(sampleDuration)) return badPublicMovieAtom;
    if ((flags & kSampleSize) && !r.Read(size)) return badPublicMovieAtom;
    if ((flags & kSampleFlags) && !r.Read(sampleFlags)) return badPublicMovieAtom;
    if ((flags & kSampleCompositionOffset) && !r.Read(compositionOffset)) return badPublicMovieAtom;
    duration += sampleDuration;
    if (duration > kMaxMediaDuration) return invalidSampleTable;
    // A sample is sync when its non-sync bit is clear; i == 0 is passed for the first sample of
    // each run.
    t.AppendSample(position, size, sampleDuration, compositionOffset, !(sampleFlags & kNonSync),
                   d.descIndex, i == 0);
    // The samples of a run lie back to back, each starting where the previous one ended.
    position += size;
  }
  *dataPosition = position;
  return noErr;
}

}  // namespace

OSErr ParseMovieFragment(ByteReader moof, std::uint64_t moofOffset, std::uint64_t fileSize,
                         ReadContext* ctx, Movie* movie) {
  // Starts at the 'moof' and moves to the end of each run, so a later 'traf' without an explicit
  // base follows on.
  std::uint64_t previousEnd = moofOffset;
  return ChildWalker(atom::kMoof, 1).Walk(moof, [&](const AtomHeader& h, ByteReader traf, ByteReader) {
    if (h.type != atom::kTraf) return OSErr(noErr);
    FragmentDefaults d;
    std::uint64_t dataPosition = 0;
    return ChildWalker(atom::kTraf, 2).Walk(traf, [&](const AtomHeader& c, ByteReader payload, ByteReader) {
      if (c.type == atom::kTfhd) {
        if (OSErr err = ParseFragmentHeader(payload, moofOffset, previousEnd, *ctx, movie, &d))
          return err;
        // A run without its own data offset starts at the base.
        dataPosition = d.base;
        return OSErr(noErr);
      }
      // A run that comes before any 'tfhd', or that belongs to an unknown track, is skipped.
      if (c.type != atom::kTrun || !d.track) return OSErr(noErr);
      OSErr err = ParseTrackRun(payload, d, fileSize, &dataPosition, ctx);
      previousEnd = dataPosition;
      return err;
    });
  });
}

}  // namespace tvx
