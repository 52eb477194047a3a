// The atoms the engine reads and writes, by name, and where each may stand: one table that the
// readers' child walk (child_walker.h) follows and the writers name their atoms from
// (QuickTime File Format, "Movie atoms"; ISO/IEC 14496-12 8, table 1).
#pragma once

#include <cstddef>

#include "../MacTypes.h"

namespace tvx {

namespace atom {

/// The parent of top-level atoms: the file itself.
inline constexpr OSType kFile = 0;

// Top level.
inline constexpr OSType kFtyp = FOUR_CHAR_CODE("ftyp");
inline constexpr OSType kMoov = FOUR_CHAR_CODE("moov");
inline constexpr OSType kMdat = FOUR_CHAR_CODE("mdat");
inline constexpr OSType kFree = FOUR_CHAR_CODE("free");
inline constexpr OSType kWide = FOUR_CHAR_CODE("wide");
inline constexpr OSType kMoof = FOUR_CHAR_CODE("moof");
inline constexpr OSType kMfra = FOUR_CHAR_CODE("mfra");
inline constexpr OSType kUuid = FOUR_CHAR_CODE("uuid");
// The movie.
inline constexpr OSType kMvhd = FOUR_CHAR_CODE("mvhd");
inline constexpr OSType kIods = FOUR_CHAR_CODE("iods");
inline constexpr OSType kTrak = FOUR_CHAR_CODE("trak");
inline constexpr OSType kUdta = FOUR_CHAR_CODE("udta");
inline constexpr OSType kMeta = FOUR_CHAR_CODE("meta");
inline constexpr OSType kMvex = FOUR_CHAR_CODE("mvex");
inline constexpr OSType kTrex = FOUR_CHAR_CODE("trex");
inline constexpr OSType kCmov = FOUR_CHAR_CODE("cmov");
inline constexpr OSType kDcom = FOUR_CHAR_CODE("dcom");
inline constexpr OSType kCmvd = FOUR_CHAR_CODE("cmvd");
// A track and its media.
inline constexpr OSType kTkhd = FOUR_CHAR_CODE("tkhd");
inline constexpr OSType kEdts = FOUR_CHAR_CODE("edts");
inline constexpr OSType kElst = FOUR_CHAR_CODE("elst");
inline constexpr OSType kTref = FOUR_CHAR_CODE("tref");
inline constexpr OSType kMdia = FOUR_CHAR_CODE("mdia");
inline constexpr OSType kMdhd = FOUR_CHAR_CODE("mdhd");
inline constexpr OSType kHdlr = FOUR_CHAR_CODE("hdlr");
inline constexpr OSType kMinf = FOUR_CHAR_CODE("minf");
inline constexpr OSType kVmhd = FOUR_CHAR_CODE("vmhd");
inline constexpr OSType kSmhd = FOUR_CHAR_CODE("smhd");
inline constexpr OSType kGmhd = FOUR_CHAR_CODE("gmhd");
inline constexpr OSType kGmin = FOUR_CHAR_CODE("gmin");
inline constexpr OSType kNmhd = FOUR_CHAR_CODE("nmhd");
inline constexpr OSType kSthd = FOUR_CHAR_CODE("sthd");
inline constexpr OSType kHmhd = FOUR_CHAR_CODE("hmhd");
inline constexpr OSType kDinf = FOUR_CHAR_CODE("dinf");
inline constexpr OSType kDref = FOUR_CHAR_CODE("dref");
inline constexpr OSType kAlis = FOUR_CHAR_CODE("alis");  // a data reference by alias record
inline constexpr OSType kUrl = FOUR_CHAR_CODE("url ");   // a data reference by URL
// The sample table.
inline constexpr OSType kStbl = FOUR_CHAR_CODE("stbl");
inline constexpr OSType kStsd = FOUR_CHAR_CODE("stsd");
inline constexpr OSType kStts = FOUR_CHAR_CODE("stts");
inline constexpr OSType kCtts = FOUR_CHAR_CODE("ctts");
inline constexpr OSType kStss = FOUR_CHAR_CODE("stss");
inline constexpr OSType kStsc = FOUR_CHAR_CODE("stsc");
inline constexpr OSType kStsz = FOUR_CHAR_CODE("stsz");
inline constexpr OSType kStz2 = FOUR_CHAR_CODE("stz2");
inline constexpr OSType kStco = FOUR_CHAR_CODE("stco");
inline constexpr OSType kCo64 = FOUR_CHAR_CODE("co64");
// Fragments.
inline constexpr OSType kTraf = FOUR_CHAR_CODE("traf");
inline constexpr OSType kTfhd = FOUR_CHAR_CODE("tfhd");
inline constexpr OSType kTrun = FOUR_CHAR_CODE("trun");
// Inside sample descriptions (their own lenient walk: see sound_description.h).
inline constexpr OSType kEsds = FOUR_CHAR_CODE("esds");
inline constexpr OSType kWave = FOUR_CHAR_CODE("wave");
inline constexpr OSType kBtrt = FOUR_CHAR_CODE("btrt");
inline constexpr OSType kAvcC = FOUR_CHAR_CODE("avcC");
inline constexpr OSType kHvcC = FOUR_CHAR_CODE("hvcC");

}  // namespace atom

/// Where an atom may stand, and whether only the first of its kind there counts. Atoms that
/// stand for one another (the two sample size tables, the two chunk offset tables, the media
/// information headers) share a kind: only the first of them counts.
struct AtomRule {
  OSType type;
  OSType parent;
  bool firstOnly;
  OSType kind;  // the type of the first row of the kind
};

inline constexpr AtomRule kAtomRules[] = {
    {atom::kFtyp, atom::kFile, true, atom::kFtyp},
    {atom::kMoov, atom::kFile, true, atom::kMoov},  // players read the first movie
    {atom::kMoof, atom::kFile, false, atom::kMoof},
    {atom::kMdat, atom::kFile, false, atom::kMdat},
    {atom::kMfra, atom::kFile, true, atom::kMfra},

    {atom::kCmov, atom::kMoov, true, atom::kCmov},
    {atom::kMvhd, atom::kMoov, true, atom::kMvhd},
    {atom::kIods, atom::kMoov, true, atom::kIods},
    {atom::kTrak, atom::kMoov, false, atom::kTrak},
    {atom::kUdta, atom::kMoov, true, atom::kUdta},
    {atom::kMeta, atom::kMoov, false, atom::kMeta},  // each kept as a user data item
    {atom::kMvex, atom::kMoov, true, atom::kMvex},
    {atom::kTrex, atom::kMvex, false, atom::kTrex},  // one per track
    {atom::kDcom, atom::kCmov, true, atom::kDcom},
    {atom::kCmvd, atom::kCmov, true, atom::kCmvd},

    {atom::kTkhd, atom::kTrak, true, atom::kTkhd},
    {atom::kEdts, atom::kTrak, true, atom::kEdts},
    {atom::kTref, atom::kTrak, true, atom::kTref},
    {atom::kUdta, atom::kTrak, true, atom::kUdta},
    {atom::kMeta, atom::kTrak, false, atom::kMeta},  // kept as it is, with the atoms not read
    {atom::kMdia, atom::kTrak, true, atom::kMdia},
    {atom::kElst, atom::kEdts, true, atom::kElst},

    {atom::kMdhd, atom::kMdia, true, atom::kMdhd},
    // The media handler is the first 'hdlr' that is not a data handler's: the reader tells.
    {atom::kHdlr, atom::kMdia, false, atom::kHdlr},
    {atom::kMinf, atom::kMdia, true, atom::kMinf},
    {atom::kVmhd, atom::kMinf, true, atom::kVmhd},
    {atom::kSmhd, atom::kMinf, true, atom::kVmhd},
    {atom::kGmhd, atom::kMinf, true, atom::kVmhd},
    {atom::kNmhd, atom::kMinf, true, atom::kVmhd},
    {atom::kSthd, atom::kMinf, true, atom::kVmhd},
    {atom::kHmhd, atom::kMinf, true, atom::kVmhd},
    {atom::kHdlr, atom::kMinf, true, atom::kHdlr},  // QuickTime's data handler
    {atom::kDinf, atom::kMinf, true, atom::kDinf},
    {atom::kStbl, atom::kMinf, true, atom::kStbl},
    {atom::kDref, atom::kDinf, true, atom::kDref},
    {atom::kAlis, atom::kDref, false, atom::kAlis},  // entries, counted by the 'dref'
    {atom::kUrl, atom::kDref, false, atom::kUrl},
    {atom::kGmin, atom::kGmhd, true, atom::kGmin},

    {atom::kStsd, atom::kStbl, true, atom::kStsd},
    {atom::kStts, atom::kStbl, true, atom::kStts},
    {atom::kCtts, atom::kStbl, true, atom::kCtts},
    {atom::kStss, atom::kStbl, true, atom::kStss},
    {atom::kStsc, atom::kStbl, true, atom::kStsc},
    {atom::kStsz, atom::kStbl, true, atom::kStsz},
    {atom::kStz2, atom::kStbl, true, atom::kStsz},
    {atom::kStco, atom::kStbl, true, atom::kStco},
    {atom::kCo64, atom::kStbl, true, atom::kStco},

    {atom::kTraf, atom::kMoof, false, atom::kTraf},
    {atom::kTfhd, atom::kTraf, true, atom::kTfhd},
    {atom::kTrun, atom::kTraf, false, atom::kTrun},
};

}  // namespace tvx
