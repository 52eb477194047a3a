#!/usr/bin/env python3
"""Writes a movie with many tracks for bench/many_tracks_bench.sh: the one track of a small
QuickTime movie (movie atom after the media) repeated COUNT times, each copy with its own track
ID and all of them pointing at the same samples.

Usage: many_tracks.py <one-track .mov> <count> <output .mov>
"""
import struct
import sys


def atoms(data, start=0, end=None):
    end = len(data) if end is None else end
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if size < 8 or at + size > end:
            raise SystemExit("unexpected atom layout at %d" % at)
        yield kind, data[at:at + size]
        at += size


def main(source, count, output):
    data = open(source, "rb").read()
    top = list(atoms(data))
    moov = next(body for kind, body in top if kind == b"moov")
    children = list(atoms(moov, 8))
    traks = [body for kind, body in children if kind == b"trak"]
    if len(traks) != 1:
        raise SystemExit("the source must have exactly one track")
    trak = traks[0]
    tkhd_at = trak.index(b"tkhd") - 4
    version = trak[tkhd_at + 8]
    id_at = tkhd_at + 8 + 4 + (16 if version == 1 else 8)
    copies = []
    for track_id in range(1, count + 1):
        t = bytearray(trak)
        t[id_at:id_at + 4] = struct.pack(">I", track_id)
        copies.append(bytes(t))
    parts = []
    for kind, body in children:
        if kind == b"mvhd":
            body = body[:-4] + struct.pack(">I", count + 1)  # next track ID
            parts.append(body)
            parts.extend(copies)
        elif kind != b"trak":
            parts.append(body)
    new_moov = b"".join(parts)
    new_moov = struct.pack(">I4s", 8 + len(new_moov), b"moov") + new_moov
    with open(output, "wb") as f:
        for kind, body in top:
            f.write(new_moov if kind == b"moov" else body)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3])
