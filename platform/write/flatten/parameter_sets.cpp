/*
 * Finds the samples a copy takes where the track switches to a description whose 'avc3' or 'hev1'
 * configuration holds parameter sets, and rewrites each of them into a scratch file with those
 * sets in front. InBandParameterSets turns a description's 'avcC' or 'hvcC' into length-prefixed
 * NAL units through FindBox and AppendUnit. CarryParameterSetsOverSeams first runs Seams on every
 * track of the original movie. Only if some track has seams does it clone the movie and run
 * RewriteSeams on the matching tracks of the clone. The clone gets new descriptions, a new data
 * reference and a rebuilt sample table.
 */
#include "parameter_sets.h"

#include <algorithm>
#include <string>

#include "../../MPEG4Formats.h"
#include "../../io/atom_types.h"
#include "../../io/big_endian.h"
#include "../../io/file_system.h"
#include "../../model/sample_table_builder.h"
#include "../../read/data_file.h"
#include "flatten_plan.h"

namespace tvx {
namespace {

constexpr std::size_t kVisualEntryFixed = 86;  // a VisualSampleEntry's fields before its boxes

/// The payload [begin, end) of the first box of that type among a description's boxes.
bool FindBox(const std::vector<std::uint8_t>& b, OSType type, std::size_t* begin, std::size_t* end) {
  std::size_t at = kVisualEntryFixed;
  while (at + 8 <= b.size()) {
    const std::uint64_t size = LoadBigEndian32(b.data() + at);
    // A size of 0 or 1 (box to end, 64-bit size) is rejected here, which also keeps at moving
    // forward.
    if (size < 8 || size > b.size() - at) return false;
    const OSType boxType = LoadBigEndian32(b.data() + at + 4);
    if (boxType == type) {
      *begin = at + 8;
      *end = at + std::size_t(size);
      return true;
    }
    at += std::size_t(size);
  }
  return false;
}

/// Appends one NAL unit of config[at + 2, ...) (after its 16-bit length) behind a length field;
/// false when it runs past end or does not fit the field.
bool AppendUnit(const std::vector<std::uint8_t>& config, std::size_t* at, std::size_t end,
                unsigned lengthSize, std::vector<std::uint8_t>* out) {
  if (*at + 2 > end) return false;
  const std::uint32_t length = LoadBigEndian16(config.data() + *at);
  if (length == 0 || *at + 2 + length > end) return false;
  // The field must hold the unit's length: with lengthSize 1 a 300-byte unit fails. With 2 or more
  // any 16-bit length fits.
  if (lengthSize < 4 && length >= (1u << (8 * lengthSize))) return false;
  // The length is written big-endian in lengthSize bytes: 300 with lengthSize 4 gives 00 00 01 2C.
  for (unsigned i = lengthSize; i-- > 0;) out->push_back(std::uint8_t(length >> (8 * i)));
  out->insert(out->end(), config.begin() + std::ptrdiff_t(*at + 2),
              config.begin() + std::ptrdiff_t(*at + 2 + length));
  *at += 2 + length;
  return true;
}

/// 'avcC' (ISO/IEC 14496-15 5.3.3.1): 5 bytes, the SPS count and SPSs, the PPS count and PPSs.
std::vector<std::uint8_t> AvcSets(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t end) {
  std::vector<std::uint8_t> out;
  // Five fixed bytes plus the SPS count byte.
  if (at + 6 > end) return {};
  // lengthSizeMinusOne is in the low two bits of byte 4, so lengthSize is 1 to 4.
  const unsigned lengthSize = (b[at + 4] & 3) + 1;
  std::size_t p = at + 5;
  for (int list = 0; list < 2; ++list) {
    if (p >= end) return {};
    // The SPS count uses only the low five bits of its byte. The PPS count uses the whole byte.
    const unsigned count = list == 0 ? b[p] & 0x1F : b[p];
    ++p;
    for (unsigned i = 0; i < count; ++i)
      if (!AppendUnit(b, &p, end, lengthSize, &out)) return {};
  }
  return out;
}

/// 'hvcC' (ISO/IEC 14496-15 8.3.3.1): 22 bytes, the array count, then per array a type byte, a
/// 16-bit count and the NAL units.
std::vector<std::uint8_t> HevcSets(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t end) {
  std::vector<std::uint8_t> out;
  // 22 fixed bytes plus the array count byte.
  if (at + 23 > end) return {};
  const unsigned lengthSize = (b[at + 21] & 3) + 1;
  const unsigned arrays = b[at + 22];
  std::size_t p = at + 23;
  for (unsigned a = 0; a < arrays; ++a) {
    if (p + 3 > end) return {};
    // The array's type byte at p is skipped, so the units of every array are copied whatever their
    // type.
    const std::uint32_t count = LoadBigEndian16(b.data() + p + 1);
    p += 3;
    for (std::uint32_t i = 0; i < count; ++i)
      if (!AppendUnit(b, &p, end, lengthSize, &out)) return {};
  }
  return out;
}

/// The samples a copy of the track takes that start on a description other than the one before
/// them, one whose parameter sets may change in band and that holds some: where one clip
/// follows another.
OSErr Seams(const Track& track, TimeScale movieTimeScale, std::vector<std::uint32_t>* seams) {
  const std::vector<SampleDescription>& descriptions = track.media.descriptions;
  // Indexed by the 1-based description index; slot 0 stays false.
  std::vector<bool> carries(descriptions.size() + 1, false);
  bool any = false;
  for (std::size_t d = 0; d < descriptions.size(); ++d) {
    carries[d + 1] = !InBandParameterSets(descriptions[d]).empty();
    any = any || carries[d + 1];
  }
  if (!any) return noErr;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> used;
  if (OSErr err = UsedSampleRanges(track, movieTimeScale, &used); err != noErr) return err;
  const SampleTable& table = track.media.samples;
  // 0 means no sample seen yet, so the first sample taken is never a seam.
  std::uint32_t previous = 0;
  for (const auto& [first, last] : used) {
    for (std::uint32_t s = first; s <= last; ++s) {
      const std::uint32_t d = table.DescriptionIndex(s);
      // previous carries over between used ranges. With ranges [1,10] on description 1 and [50,60]
      // on description 2, which holds sets, sample 50 is a seam. A switch to a description without
      // sets is not one.
      if (previous != 0 && d != previous && d < carries.size() && carries[d]) seams->push_back(s);
      previous = d;
    }
  }
  return noErr;
}

/// Rewrites the seam samples of a track into scratch, each behind its description's sets, and
/// points the table at them (a description per seam description, naming the scratch file).
OSErr RewriteSeams(Track* track, const std::vector<std::uint32_t>& seams, FileSystem& system,
                   ScratchFiles* scratch) {
  Media& media = track->media;
  const SampleTable& table = media.samples;
  File* out = nullptr;
  std::string outPath;
  if (OSErr err = scratch->Create(&out, &outPath); err != noErr) return err;
  DataRef scratchRef;
  scratchRef.kind = DataRef::Kind::Alias;
  scratchRef.type = FOUR_CHAR_CODE("alis");
  scratchRef.resolvedPath = outPath;
  media.dataRefs.push_back(scratchRef);
  // The new reference's 1-based index, which the scratch descriptions name.
  const auto scratchIndex = std::uint32_t(media.dataRefs.size());

  struct Rewritten {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t descIndex = 0;
  };
  std::vector<Rewritten> rewritten;
  // Maps an original description index to its scratch twin (0: none yet). Each original gets at
  // most one twin, made at its first seam.
  std::vector<std::uint32_t> scratchDescription(media.descriptions.size() + 1, 0);
  std::uint64_t at = 0;
  for (std::uint32_t s : seams) {
    const std::uint32_t d = table.DescriptionIndex(s);
    const SampleDescription& description = media.descriptions[d - 1];
    const std::vector<std::uint8_t> sets = InBandParameterSets(description);
    const std::uint32_t ref = description.DataRefIndex();
    if (ref == 0 || ref > media.dataRefs.size() || media.dataRefs[ref - 1].resolvedPath.empty())
      return couldNotResolveDataRef;
    DataFile in;
    if (OSErr err = OpenReferencedFile(system, media.dataRefs[ref - 1], &in); err != noErr)
      return err;
    if (!in.Holds(table.SampleOffset(s), table.SampleSize(s)))
      return OutsideMediaStatus(media.dataRefs[ref - 1]);
    // The sets come first, then the sample's own bytes. 40 bytes of sets and a 1000-byte sample
    // give 1040 bytes, written at at.
    std::vector<std::uint8_t> sample(sets.size() + std::size_t(table.SampleSize(s)));
    std::copy(sets.begin(), sets.end(), sample.begin());
    if (OSErr err = in.file->ReadExactly(table.SampleOffset(s), sample.data() + sets.size(), table.SampleSize(s));
        err != noErr)
      return err;
    // The table stores sample sizes in 32 bits.
    if (sample.size() > UINT32_MAX) return invalidSampleTable;
    if (OSErr err = out->WriteAt(at, sample.data(), sample.size()); err != noErr) return err;
    if (scratchDescription[d] == 0) {
      SampleDescription copy = description;
      copy.SetDataRefIndex(scratchIndex);
      media.descriptions.push_back(copy);
      scratchDescription[d] = std::uint32_t(media.descriptions.size());
    }
    rewritten.push_back({at, std::uint32_t(sample.size()), scratchDescription[d]});
    at += sample.size();
  }

  // The table again, sample by sample, with the seams taken from scratch in chunks of their own.
  SampleTableBuilder builder;
  std::size_t next = 0;
  std::uint32_t chunk = 0;
  bool afterSeam = false;
  for (std::uint32_t s = 0; s < table.SampleCount(); ++s) {
    while (chunk + 1 < table.Chunks().size() && table.Chunks()[chunk + 1].firstSample <= s) ++chunk;
    // chunk is the original chunk holding s, advanced as s passes each chunk's first sample.
    const bool chunkStart = table.Chunks()[chunk].firstSample == s;
    const bool seam = next < seams.size() && seams[next] == s;
    if (seam) {
      const Rewritten& r = rewritten[next++];
      builder.AppendSample(r.offset, r.size, table.SampleDuration(s), table.CompositionOffset(s),
                           table.IsSync(s), r.descIndex, true);
    } else {
      builder.AppendSample(table.SampleOffset(s), table.SampleSize(s), table.SampleDuration(s),
                           table.CompositionOffset(s), table.IsSync(s), table.DescriptionIndex(s),
                           chunkStart || afterSeam);
    }
    afterSeam = seam;
  }
  // Finish writes over media.samples, which table refers to, so it runs only after the loop has
  // read every sample. The count includes the twins just added.
  return std::move(builder).Finish(std::uint32_t(media.descriptions.size()), &media.samples);
}

}  // namespace

std::vector<std::uint8_t> InBandParameterSets(const SampleDescription& description) {
  const std::vector<std::uint8_t>& b = description.bytes;
  std::size_t begin = 0, end = 0;
  // Only these two formats carry sets that may change in band; any other format gives nothing.
  switch (description.Format()) {
    case FOUR_CHAR_CODE("avc3"):
      return FindBox(b, atom::kAvcC, &begin, &end) ? AvcSets(b, begin, end)
                                                               : std::vector<std::uint8_t>{};
    case FOUR_CHAR_CODE("hev1"):
      return FindBox(b, atom::kHvcC, &begin, &end) ? HevcSets(b, begin, end)
                                                               : std::vector<std::uint8_t>{};
    default:
      return {};
  }
}

OSErr CarryParameterSetsOverSeams(const Movie& movie, FileSystem& system, ScratchFiles* scratch,
                                  std::unique_ptr<Movie>* withSets) {
  // Cleared first, so *withSets is empty after every early return, errors included.
  withSets->reset();
  std::vector<std::vector<std::uint32_t>> seams(movie.tracks.size());
  bool any = false;
  for (std::size_t i = 0; i < movie.tracks.size(); ++i) {
    // Seams come from the original movie and are applied to the clone's track of the same index.
    if (OSErr err = Seams(*movie.tracks[i], movie.timeScale, &seams[i]); err != noErr) return err;
    any = any || !seams[i].empty();
  }
  if (!any) return noErr;
  std::unique_ptr<Movie> copy;
  if (OSErr err = CloneMovie(system, movie, &copy); err != noErr) return err;
  for (std::size_t i = 0; i < copy->tracks.size(); ++i)
    if (!seams[i].empty())
      if (OSErr err = RewriteSeams(copy->tracks[i].get(), seams[i], system, scratch); err != noErr) return err;
  *withSets = std::move(copy);
  return noErr;
}

}  // namespace tvx
