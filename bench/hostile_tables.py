#!/usr/bin/env python3
"""Writes movies whose tables are legal but hostile, for bench/hostile_bench.sh.

edits.mov      1,000,000 samples of 1-7 bytes in one chunk, shown through 500,000 one-sample edits
shuffled.mov   the same edits in a random order
claims.mov     a 5 KB movie whose track claims 2^32-1 one-byte samples in its own file
ref-claims.mov the same claims in a 1 KB data file it names with a 'url ' reference
"""
import random
import struct
import sys


def atom(kind, *parts):
    body = b"".join(parts)
    return struct.pack(">I4s", 8 + len(body), kind) + body


def full(kind, flags, *parts):
    return atom(kind, struct.pack(">I", flags), *parts)


def u32(*values):
    return struct.pack(">%dI" % len(values), *values)


def movie(stbl_parts, dref_entry, edits, duration, media_duration):
    mvhd = full(b"mvhd", 0, u32(0, 0, 600, duration), struct.pack(">IH", 0x10000, 0x100),
                bytes(10), u32(0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000), bytes(24), u32(2))
    tkhd = full(b"tkhd", 0xF, u32(0, 0, 1, 0, duration), bytes(8), struct.pack(">HHHH", 0, 0, 0, 0),
                u32(0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000), u32(16 << 16, 16 << 16))
    elst = full(b"elst", 0, u32(len(edits)), b"".join(u32(d, t, 0x10000) for d, t in edits))
    mdhd = full(b"mdhd", 0, u32(0, 0, 600, media_duration), struct.pack(">HH", 0, 0))
    hdlr = full(b"hdlr", 0, b"mhlrvideappl", u32(0, 0), b"\x00")
    vmhd = full(b"vmhd", 1, bytes(8))
    dref = full(b"dref", 0, u32(1), dref_entry)
    desc = struct.pack(">I4s6xH", 86, b"avc1", 1) + bytes(16) + struct.pack(">HH", 16, 16) + \
        u32(0x480000, 0x480000, 0) + struct.pack(">H", 1) + bytes(32) + struct.pack(">Hh", 24, -1)
    stsd = full(b"stsd", 0, u32(1), desc)
    stbl = atom(b"stbl", stsd, *stbl_parts)
    minf = atom(b"minf", vmhd, atom(b"dinf", dref), stbl)
    trak = atom(b"trak", tkhd, atom(b"edts", elst), atom(b"mdia", mdhd, hdlr, minf))
    return atom(b"moov", mvhd, trak)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main(folder):
    ftyp = atom(b"ftyp", b"qt  ", u32(0x200), b"qt  ")
    self_ref = full(b"alis", 1)

    # edits.mov: media first, then the movie atom with one edit per second sample.
    count = 1_000_000
    sizes = [1 + i % 7 for i in range(count)]
    media = atom(b"mdat", bytes(sum(sizes)))
    media_at = len(ftyp) + 8
    edits = [(1, 2 * i) for i in range(count // 2)]  # media time scale = movie time scale
    tables = [full(b"stts", 0, u32(1, count, 1)), full(b"stsc", 0, u32(1, 1, count, 1)),
              full(b"stsz", 0, u32(0, count), struct.pack(">%dI" % count, *sizes)),
              full(b"stco", 0, u32(1, media_at))]
    write(folder + "/edits.mov", ftyp + media + movie(tables, self_ref, edits, count // 2, count))
    random.Random(1).shuffle(edits)
    write(folder + "/shuffled.mov", ftyp + media + movie(tables, self_ref, edits, count // 2, count))

    # claims.mov and ref-claims.mov: 2^32-1 one-byte samples in one chunk.
    claims = (1 << 32) - 1
    huge = [full(b"stts", 0, u32(1, claims, 1)), full(b"stsc", 0, u32(1, 1, claims, 1)),
            full(b"stsz", 0, u32(1, claims)), full(b"stco", 0, u32(1, 0))]
    edit = [(600, 0)]
    write(folder + "/claims.mov", ftyp + movie(huge, self_ref, edit, 600, claims) + atom(b"free", bytes(4096)))
    write(folder + "/small.bin", bytes(1024))
    url = full(b"url ", 0, b"small.bin\x00")
    write(folder + "/ref-claims.mov", ftyp + movie(huge, url, edit, 600, claims))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
