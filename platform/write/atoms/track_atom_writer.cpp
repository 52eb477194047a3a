/*
 * Writes one track's 'trak' atom: track header, extra atoms and user data for QuickTime only, edit
 * list, track references, and the media atom with its header, handler and media information. The
 * context supplies the options (file flavour, chunk offsets), the movie time scale, the write time
 * and each track's ID. A track missing from the ID map cannot be written, and references to such
 * tracks are dropped. WrittenTrackDuration sums the same edits that WriteTrackAtom writes, so the
 * movie header can carry the total before any track is written. TrackAtomSizeBound gives an
 * approximate size for sizing the buffer once.
 */
#include "track_atom_writer.h"

#include <algorithm>
#include <limits>

#include "../../io/atom_types.h"
#include "../../io/full_atom.h"
#include "../../model/language.h"
#include "data_ref_table.h"
#include "edit_list_writer.h"
#include "sample_table_writer.h"

namespace tvx {
namespace {

// A zero creation time counts as unset and becomes the write time.
std::uint64_t CreationOr(std::uint64_t created, std::uint64_t now) { return created != 0 ? created : now; }

void WriteTrackHeader(ByteWriter& w, const Track& t, const TrackWriteContext& c, std::uint32_t id,
                      std::int64_t duration) {
  const std::uint64_t created = CreationOr(t.creationTime, c.now);
  // One version is chosen for all three time fields, since the box version sets the width of each
  // of them.
  const std::uint8_t version = VersionToHold({created, c.now, std::uint64_t(duration)});
  std::size_t box = w.BeginBox(atom::kTkhd);
  // QuickTime's 8 (in poster) means in ISO files that width and height are an aspect ratio.
  w.VersionFlags(version, t.flags & (c.options->flavour == FileFlavour::kMpeg4 ? 0x7 : 0xF));
  WriteVersioned(w, version, created);
  WriteVersioned(w, version, c.now);
  w.U32(id);
  // This zero and the eight zero bytes after the duration are reserved fields.
  w.U32(0);
  // The total of the edits as written, in movie time units.
  WriteVersioned(w, version, std::uint64_t(duration));
  w.Zeros(8);
  w.U16(std::uint16_t(t.layer));
  w.U16(std::uint16_t(t.alternateGroup));
  w.U16(std::uint16_t(t.volume));
  w.U16(0);
  WriteMatrix(w, t.matrix);
  w.U32(std::uint32_t(t.width));
  w.U32(std::uint32_t(t.height));
  w.EndBox(box);
}

void WriteTrackReferences(ByteWriter& w, const Track& t, const TrackWriteContext& c) {
  // Child references go to a side buffer, so the 'tref' parent is opened only when at least one of
  // them survives.
  std::vector<std::uint8_t> body;
  ByteWriter refs(&body);
  for (const TrackReference& r : t.references) {
    std::vector<std::uint32_t> ids;
    for (const Track* target : r.tracks)
      if (auto it = c.ids.find(target); it != c.ids.end()) ids.push_back(it->second);
    if (ids.empty()) continue;  // every target is gone
    std::size_t box = refs.BeginBox(r.type);
    for (std::uint32_t id : ids) refs.U32(id);
    refs.EndBox(box);
  }
  // No target of any reference had an ID, so no empty 'tref' is written.
  if (body.empty()) return;
  std::size_t box = w.BeginBox(atom::kTref);
  w.Bytes(body);
  w.EndBox(box);
}

void WriteMediaHeader(ByteWriter& w, const Media& m, const TrackWriteContext& c) {
  const std::uint64_t created = CreationOr(m.creationTime, c.now);
  // In the media's own time scale, unlike the track header's movie-time duration.
  const auto duration = std::uint64_t(m.Duration());
  const std::uint8_t version = VersionToHold({created, c.now, duration});
  std::size_t box = w.BeginBox(atom::kMdhd);
  w.VersionFlags(version, 0);
  WriteVersioned(w, version, created);
  WriteVersioned(w, version, c.now);
  w.U32(std::uint32_t(m.timeScale));
  WriteVersioned(w, version, duration);
  // QuickTime keeps Macintosh codes; ISO files know only the packed ISO 639-2/T kind.
  const bool iso = c.options->flavour == FileFlavour::kMpeg4;
  w.U16(iso ? IsoLanguageCode(m.language) : m.language);
  // ISO files have a zero field where QuickTime keeps the quality.
  w.U16(iso ? 0 : m.quality);
  w.EndBox(box);
}

// 'hdlr': QuickTime names the component type and writes a Pascal name; ISO a C string.
void WriteHandler(ByteWriter& w, OSType componentType, OSType subtype, const std::string& name,
                  FileFlavour flavour) {
  const bool iso = flavour == FileFlavour::kMpeg4;
  std::size_t box = w.BeginBox(atom::kHdlr);
  w.VersionFlags(0, 0);
  w.U32(iso ? 0 : componentType);
  w.U32(subtype);
  w.Zeros(12);  // manufacturer, flags, flags mask
  if (iso) {
    // The ISO name stops at the first NUL; find returns npos when there is none, so min keeps the
    // whole string. "Sound\0x" writes "Sound" and one terminating zero.
    std::string text = name.substr(0, std::min(name.find('\0'), name.size()));
    w.Bytes(text.data(), text.size());
    w.U8(0);
  } else {
    w.PascalString(name);
  }
  w.EndBox(box);
}

void WriteDefaultMediaInfoHeader(ByteWriter& w, const Media& m, FileFlavour flavour) {
  const bool iso = flavour == FileFlavour::kMpeg4;
  if (m.handlerType == FOUR_CHAR_CODE("vide")) {
    std::size_t box = w.BeginBox(atom::kVmhd);
    // Flags 1 is the value the ISO 'vmhd' layout requires.
    w.VersionFlags(0, 1);
    w.U16(iso ? 0 : 0x40);  // graphics mode: copy (ditherCopy in QuickTime)
    for (int i = 0; i < 3; ++i) w.U16(iso ? 0 : 0x8000);
    w.EndBox(box);
  } else if (m.handlerType == FOUR_CHAR_CODE("soun")) {
    std::size_t box = w.BeginBox(atom::kSmhd);
    w.VersionFlags(0, 0);
    w.U16(0);  // balance
    w.U16(0);
    w.EndBox(box);
  } else if (iso) {
    std::size_t box = w.BeginBox(atom::kNmhd);
    w.VersionFlags(0, 0);
    w.EndBox(box);
  } else {
    std::size_t gmhd = w.BeginBox(atom::kGmhd);
    std::size_t gmin = w.BeginBox(atom::kGmin);
    w.VersionFlags(0, 0);
    w.U16(0x40);
    for (int i = 0; i < 3; ++i) w.U16(0x8000);
    w.U16(0);  // balance
    w.U16(0);
    w.EndBox(gmin);
    w.EndBox(gmhd);
  }
}

OSErr WriteMediaInformation(ByteWriter& w, const Media& m, const TrackWriteContext& c) {
  const FileFlavour flavour = c.options->flavour;
  WrittenDataRefs refs;
  // References are planned before 'minf' is opened, so a failure here returns before any bytes are
  // written.
  if (OSErr err = PlanDataRefs(m, *c.options, &refs); err != noErr) return err;
  std::size_t minf = w.BeginBox(atom::kMinf);
  // A QuickTime source's header may be 'gmhd', which ISO files do not know.
  if (flavour == FileFlavour::kQuickTime && IsWholeAtom(m.mediaInfoHeader)) {
    // The source's header is copied as is only when its size field matches its length.
    w.Bytes(m.mediaInfoHeader);
  } else {
    WriteDefaultMediaInfoHeader(w, m, flavour);
  }
  if (flavour == FileFlavour::kQuickTime)
    WriteHandler(w, FOUR_CHAR_CODE("dhlr"), FOUR_CHAR_CODE("alis"), "", FileFlavour::kQuickTime);
  std::size_t dinf = w.BeginBox(atom::kDinf);
  std::size_t dref = w.BeginBox(atom::kDref);
  w.VersionFlags(0, 0);
  // The count comes first; each entry is already a complete atom.
  w.U32(std::uint32_t(refs.entries.size()));
  for (const auto& entry : refs.entries) w.Bytes(entry);
  w.EndBox(dref);
  w.EndBox(dinf);
  // The sample table gets the same planned references whose entries were just written.
  WriteSampleTable(w, m, refs, c.options->chunkOffsets);
  w.EndBox(minf);
  return noErr;
}

OSErr SumDurations(const std::vector<Edit>& edits, std::int64_t* total) {
  *total = 0;
  for (const Edit& e : edits) {
    // Checked before adding, so the sum cannot wrap: with total at max - 5, a duration of 10
    // returns invalidDuration.
    if (e.duration > std::numeric_limits<std::int64_t>::max() - *total) return invalidDuration;
    *total += e.duration;
  }
  return noErr;
}

}  // namespace

OSErr WrittenTrackDuration(const Track& track, const TrackWriteContext& context,
                           std::int64_t* duration) {
  // Rejected as in WriteTrackAtom, so both calls report the same error for the same track.
  if (track.media.timeScale <= 0) return invalidMedia;
  return SumDurations(EditsToWrite(track.edits, context.movieTimeScale, track.media.timeScale),
                      duration);
}

bool IsWholeAtom(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 8) return false;
  // The size field must equal the length exactly: 12 bytes starting 00 00 00 0C pass, and a size
  // field of 1 (64-bit size) fails.
  return LoadBigEndian32(bytes.data()) == bytes.size();
}

std::size_t UserDataSize(const UserData& userData) {
  if (userData.items.empty()) return 0;
  // 8 bytes of 'udta' header plus an 8-byte header per item: items of 10 and 4 bytes give 8 + 18 +
  // 12 = 38.
  std::size_t bytes = 8;
  for (const UserDataItem& item : userData.items) bytes += 8 + item.data.size();
  return bytes;
}

std::size_t TrackAtomSizeBound(const Track& track) {
  // The fixed atoms, edits and data references are small; the sample table is the bulk.
  std::size_t bytes = 16384 + track.edits.size() * 24 + track.media.mediaInfoHeader.size() +
                      track.media.handlerName.size() + UserDataSize(track.userData);
  // Extra atoms count even though ISO files leave them out; the bound only has to be large enough.
  for (const auto& atom : track.extraAtoms) bytes += atom.size();
  for (const TrackReference& r : track.references) bytes += 8 + 4 * r.tracks.size();
  return bytes + SampleTableSizeBound(track.media);
}

void WriteUserData(ByteWriter& w, const UserData& userData) {
  if (userData.items.empty()) return;
  std::size_t box = w.BeginBox(atom::kUdta);
  // iTunes tags ('meta') go after the annotations: a reader that keeps the last value it sees
  // for a key (FFmpeg) then shows the tags' own UTF-8 text, not an annotation's copy in a Mac
  // encoding, which may be cut short where that encoding lacks a character.
  for (bool itunesTags : {false, true}) {
    for (const UserDataItem& item : userData.items) {
      // The first pass writes every item but 'meta' and the second writes only 'meta', each pass
      // in stored order.
      if ((item.type == atom::kMeta) != itunesTags) continue;
      std::size_t at = w.BeginBox(item.type);
      w.Bytes(item.data);
      w.EndBox(at);
    }
  }
  w.EndBox(box);
}

OSErr WriteTrackAtom(ByteWriter& w, const Track& track, const TrackWriteContext& c,
                     std::int64_t* duration) {
  const Media& m = track.media;
  // The sample table is checked against the description count before anything is written.
  if (!m.samples.DescriptionsFit(std::uint32_t(m.descriptions.size()))) return invalidSampleTable;
  if (m.timeScale <= 0) return invalidMedia;
  auto id = c.ids.find(&track);
  if (id == c.ids.end()) return invalidTrack;
  const FileFlavour flavour = c.options->flavour;

  std::vector<Edit> edits = EditsToWrite(track.edits, c.movieTimeScale, m.timeScale);
  std::int64_t total = 0;
  // *duration is set only once the edit durations sum without overflow.
  if (OSErr err = SumDurations(edits, &total); err != noErr) return err;
  *duration = total;

  std::size_t trak = w.BeginBox(atom::kTrak);
  WriteTrackHeader(w, track, c, id->second, total);
  // Only QuickTime files keep the source's extra atoms, and only those that are whole atoms.
  if (flavour == FileFlavour::kQuickTime)
    for (const auto& atom : track.extraAtoms)
      if (IsWholeAtom(atom)) w.Bytes(atom);
  WriteEditList(w, edits);
  WriteTrackReferences(w, track, c);

  std::size_t mdia = w.BeginBox(atom::kMdia);
  WriteMediaHeader(w, m, c);
  WriteHandler(w, FOUR_CHAR_CODE("mhlr"), m.handlerType, m.handlerName, flavour);
  if (OSErr err = WriteMediaInformation(w, m, c); err != noErr) return err;
  w.EndBox(mdia);
  // ISO files get no track user data.
  if (flavour == FileFlavour::kQuickTime) WriteUserData(w, track.userData);
  w.EndBox(trak);
  return noErr;
}

}  // namespace tvx
