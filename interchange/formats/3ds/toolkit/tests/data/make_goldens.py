#!/usr/bin/env python3
"""Writes the golden chunks and the golden dump of the 3DS toolkit tests from
the public 3DS chunk layout (little-endian; a chunk is a 16-bit id, a 32-bit
length counting the 6-byte header, then its body).

Run from this folder: python3 make_goldens.py
"""
import struct

POINT_ARRAY, FACE_ARRAY, N_CAMERA, POS_TRACK_TAG = 0x4110, 0x4120, 0x4700, 0xB020


def chunk(cid, body):
    return struct.pack('<HI', cid, 6 + len(body)) + body


def key_header(frame, flags, tension=0.0, continuity=0.0, bias=0.0, ease_to=0.0, ease_from=0.0):
    out = struct.pack('<IH', frame, flags)
    for bit, value in enumerate((tension, continuity, bias, ease_to, ease_from)):
        if flags & (1 << bit):
            out += struct.pack('<f', value)
    return out


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)


points = [(1.0, 2.0, 3.0), (-4.5, 0.25, 1000.0)]
write('point_array.bin', chunk(POINT_ARRAY, struct.pack('<H', len(points)) +
                               b''.join(struct.pack('<3f', *p) for p in points)))

faces = [(0, 1, 2, 7), (2, 1, 3, 0)]
write('face_array.bin', chunk(FACE_ARRAY, struct.pack('<H', len(faces)) +
                              b''.join(struct.pack('<4H', *f) for f in faces)))

# position, target, bank angle, lens
write('n_camera.bin', chunk(N_CAMERA, struct.pack('<3f3f2f', 10.0, -20.0, 30.0, 0.0, 0.0, 0.0, 5.5, 35.0)))

# Track header: flags, two reserved longs, key count; then per key its header
# (frame, flags, one float per set flag bit) and a point.
track = struct.pack('<HIII', 0, 0, 0, 2)
track += key_header(0, 0x0009, tension=0.5, ease_to=0.25) + struct.pack('<3f', 1.0, 2.0, 3.0)
track += key_header(30, 0x0011, tension=-1.0, ease_from=0.75) + struct.pack('<3f', 4.0, 5.0, 6.0)
write('pos_track.bin', chunk(POS_TRACK_TAG, track))

# The dump: chunk heads and key heads at several levels.
INDENT = '|  ' * 14


def indent(level):
    return INDENT[len(INDENT) - 3 * level:] if level else ''


def chunk_head(name, cid, length, level):
    p = indent(level)
    return '\n%sChunk %s (%04xH) \n%sLength is %d (%08xH) \n' % (p, name, cid, p, length, length)


def key_head(frame, flags, values, level):
    out = '%sFrame %d' % (indent(level), frame)
    labels = ('Tens', 'Cont', 'Bias', 'Ease to', 'Ease from')
    for bit in range(5):
        if flags & (1 << bit):
            out += ', %s %.2f' % (labels[bit], values[bit])
    return out + '\n'


dump = ''
dump += chunk_head('POINT_ARRAY', 0x4110, 42, 1)
dump += chunk_head('M3DMAGIC', 0x4D4D, 123456, 0)
dump += chunk_head('UNKNOWN_CHUNK', 0x1234, 100, 3)
trailing = [(0xCA50, 'C_DXFNAME_SRC'), (0xCA60, 'C_AUTO_WELD'), (0xCA70, 'C_AUTO_UNIFY'),
            (0xCA80, 'C_AUTO_SMOOTH'), (0xCA90, 'C_DXF_SMOOTH_ANG'), (0xCAA0, 'C_SMOOTH_ANG')]
for level, (cid, name) in enumerate(trailing):
    dump += chunk_head(name + ' ', cid, 6 + level, 14 - level)
dump += key_head(10, 0x0005, (0.5, 0.0, -1.0, 0.0, 0.0), 1)
dump += key_head(7, 0x001F, (0.125, -0.5, 1.0, 0.25, 0.75), 2)
dump += key_head(3, 0x0000, (0.0,) * 5, 0)
with open('dump.txt', 'w', newline='\n') as f:
    f.write(dump)
