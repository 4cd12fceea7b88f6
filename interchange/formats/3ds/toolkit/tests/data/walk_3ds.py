#!/usr/bin/env python3
"""Walks a 3DS file by the public chunk layout (a 16-bit id, a 32-bit length
counting the 6-byte header, the chunk's own data, then its sub-chunks) and
prints one line per chunk in file order: depth, id (hex), length and a digest
of the chunk's own data.

Usage: python3 walk_3ds.py FILE
"""
import hashlib
import struct
import sys

# Chunks holding sub-chunks: id -> size of their own data before the first
# sub-chunk ('s' a zero-terminated string, 'f' FACE_ARRAY's counted faces).
CONTAINERS = {
    0x4D4D: 0, 0x3D3D: 0, 0xC23D: 0, 0x3DAA: 0, 0x4100: 0, 0xAFFF: 0, 0xB000: 0,
    0x2100: 0, 0x1200: 0, 0x8000: 0, 0x8001: 0,
    0xA010: 0, 0xA020: 0, 0xA030: 0,
    0xA040: 0, 0xA041: 0, 0xA042: 0, 0xA050: 0, 0xA052: 0, 0xA053: 0, 0xA084: 0,
    0xA200: 0, 0xA204: 0, 0xA210: 0, 0xA220: 0, 0xA230: 0, 0xA33A: 0, 0xA33C: 0, 0xA33D: 0,
    0xA33E: 0, 0xA340: 0, 0xA342: 0, 0xA344: 0, 0xA346: 0, 0xA348: 0, 0xA34A: 0, 0xA34C: 0,
    0x4000: 's', 0x4120: 'f', 0x4600: 12, 0x4610: 20, 0x4700: 32,
}
for node in range(0xB001, 0xB008):
    CONTAINERS[node] = 0


def own_size(cid, data, start, end):
    kind = CONTAINERS.get(cid)
    if kind is None:
        return end - start
    if kind == 's':
        zero = data.find(b'\0', start, end)
        return (zero + 1 - start) if zero >= 0 else end - start
    if kind == 'f':
        count = struct.unpack_from('<H', data, start)[0]
        return 2 + 8 * count
    return kind


def walk(data, start, end, depth, out):
    at = start
    while at + 6 <= end:
        cid, length = struct.unpack_from('<HI', data, at)
        if length < 6 or at + length > end:
            raise SystemExit('bad chunk %04x at %d' % (cid, at))
        body = at + 6
        own = min(own_size(cid, data, body, at + length), at + length - body)
        digest = hashlib.md5(data[body:body + own]).hexdigest()[:12]
        out.append('%d %04x %d %s' % (depth, cid, length, digest))
        if cid in CONTAINERS:
            walk(data, body + own, at + length, depth + 1, out)
        at += length


def main():
    with open(sys.argv[1], 'rb') as f:
        data = f.read()
    out = []
    walk(data, 0, len(data), 0, out)
    print('\n'.join(out))


if __name__ == '__main__':
    main()
