#!/usr/bin/env python3
"""Walks an IFF file of the 2-, 4- and 8-byte families and prints its tree.

One line per chunk, indented two blanks a level: groups as "TAG TYPE", data
chunks as "TAG SIZE". Unknown sizes (0x80000002, streams) are delimited by a
GEND chunk (groups) or the EOVC 80000000 words after the padding (data).
Exits 1 with a message on a malformed file.
"""
import struct
import sys

GROUPS = {b"FORM": 2, b"CAT ": 2, b"LIST": 2, b"PROP": 2,
          b"FOR4": 4, b"CAT4": 4, b"LIS4": 4, b"PRO4": 4,
          b"FOR8": 8, b"CAT8": 8, b"LIS8": 8, b"PRO8": 8}
STREAM = 0x80000002


def pad(n, align):
    return (n + align - 1) // align * align


class Malformed(Exception):
    pass


def walk(data, pos, end, align, depth, out):
    """Reads chunks from pos up to end (None: up to a GEND); returns the end."""
    while True:
        if end is not None and pos >= end:
            return pos
        if end is None and pos >= len(data):
            raise Malformed("stream group without GEND")
        if pos + 8 > len(data):
            if end is None and depth == 0:
                return pos
            raise Malformed("truncated header at %d" % pos)
        tag = data[pos:pos + 8][:4]
        (size,) = struct.unpack(">I", data[pos + 4:pos + 8])
        pos += 8
        if tag == b"GEND":
            if end is not None:
                raise Malformed("GEND in a group of known size")
            return pos
        if tag in GROUPS:
            own = max(align, GROUPS[tag])
            (gtype,) = struct.unpack(">4s", data[pos:pos + 4])
            out.append("  " * depth + "%s %s" % (tag.decode(), gtype.decode()))
            if size == STREAM:
                stop = walk(data, pos + 4, None, own, depth + 1, out)
                pos += pad(stop - pos, own)
            else:
                if size & 0x80000000 or pos + size > len(data):
                    raise Malformed("bad group size %#x" % size)
                walk(data, pos + 4, pos + size, own, depth + 1, out)
                pos += pad(size, own)
            continue
        if depth == 0:
            raise Malformed("data chunk at the top level")
        if size == STREAM:
            # Data up to the terminator, which follows the padding.
            t = data.find(b"EOVC\x80\x00\x00\x00", pos)
            if t < 0:
                raise Malformed("EOVC missing")
            out.append("  " * depth + "%s ?" % tag.decode())
            pos = t + 8
            continue
        if size & 0x80000000 or pos + size > len(data):
            raise Malformed("bad chunk size %#x" % size)
        out.append("  " * depth + "%s %d" % (tag.decode(), size))
        pos += pad(size, align)


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    out = []
    try:
        walk_top(data, out)
    except Malformed as e:
        print("malformed: %s" % e, file=sys.stderr)
        return 1
    print("\n".join(out))
    return 0


def walk_top(data, out):
    pos = 0
    while pos + 8 <= len(data):
        tag = data[pos:pos + 4]
        if tag not in GROUPS or tag[:3] == b"PRO":
            raise Malformed("%r at the top level" % tag)
        (size,) = struct.unpack(">I", data[pos + 4:pos + 8])
        own = GROUPS[tag]
        (gtype,) = struct.unpack(">4s", data[pos + 8:pos + 12])
        out.append("%s %s" % (tag.decode(), gtype.decode()))
        if size == STREAM:
            stop = walk(data, pos + 12, None, own, 1, out)
            pos += 8 + pad(stop - (pos + 8), own)
        else:
            if size & 0x80000000 or pos + 8 + size > len(data):
                raise Malformed("bad group size %#x" % size)
            walk(data, pos + 12, pos + 8 + size, own, 1, out)
            pos += 8 + pad(size, own)
    if pos != len(data):
        raise Malformed("%d stray bytes at the end" % (len(data) - pos))
    return pos


if __name__ == "__main__":
    sys.exit(main())
