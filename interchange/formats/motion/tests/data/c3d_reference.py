"""C3D files written and read from the public description of the format,
independently of the library: a 512-byte header block, a parameter section of
groups and parameters, and 3D point frames (integer words with a scale, or
floats) in one of three processor kinds (84 Intel, 85 DEC, 86 MIPS).

  c3d_reference.py write KIND FORMAT PATH   KIND intel|dec|mips, FORMAT int|float
  c3d_reference.py read PATH                prints rate, labels and every point
"""
import struct
import sys

KINDS = {"intel": 84, "dec": 85, "mips": 86}
LABELS = ["LHIP", "RHIP", "HEAD"]
RATE = 60.0
FIRST = 1
FRAMES = 4


def point(frame, marker):
    """The reference point (mm) of a frame, or None for a gap."""
    if marker == 1 and frame == 2:
        return None
    return (100.0 * marker + 12.5 * frame, -40.0 + 2.5 * frame, 300.0 - 7.5 * marker)


def pack_float(kind, value):
    if kind == "mips":
        return struct.pack(">f", value)
    if kind == "dec":
        # VAX F-float: four times the IEEE value with its 16-bit halves swapped.
        raw = struct.pack("<f", value * 4.0)
        return raw[2:4] + raw[0:2]
    return struct.pack("<f", value)


def unpack_float(kind, raw):
    if kind == "mips":
        return struct.unpack(">f", raw)[0]
    if kind == "dec":
        return struct.unpack("<f", raw[2:4] + raw[0:2])[0] / 4.0
    return struct.unpack("<f", raw)[0]


def pack_word(kind, value):
    return struct.pack(">h" if kind == "mips" else "<h", value)


def unpack_word(kind, raw):
    return struct.unpack(">h" if kind == "mips" else "<h", raw)[0]


def entry(kind, name, ident, body):
    name = name.encode()
    return bytes([len(name), ident & 0xFF]) + name + pack_word(kind, 2 + len(body)) + body


def parameter(kind, group, name, kind_code, dims, data):
    return entry(kind, name, group, bytes([kind_code & 0xFF, len(dims)]) + bytes(dims) + data + b"\0")


def write(kind, fmt, path):
    scale = 0.1 if fmt == "int" else -0.1
    width = max(len(label) for label in LABELS)
    labels = b"".join(label.ljust(width).encode() for label in LABELS)
    entries = [
        entry(kind, "POINT", -1, b"\0"),
        entry(kind, "ANALOG", -2, b"\0"),
        parameter(kind, 1, "USED", 2, [], pack_word(kind, len(LABELS))),
        parameter(kind, 1, "SCALE", 4, [], pack_float(kind, scale)),
        parameter(kind, 1, "RATE", 4, [], pack_float(kind, RATE)),
        parameter(kind, 1, "FRAMES", 2, [], pack_word(kind, FRAMES)),
        parameter(kind, 1, "UNITS", -1, [2], b"mm"),
        parameter(kind, 1, "LABELS", -1, [width, len(LABELS)], labels),
        parameter(kind, 2, "USED", 2, [], pack_word(kind, 0)),
    ]
    section = b"".join(entries)
    blocks = (4 + len(section) + 2 + 511) // 512
    data_start = 2 + blocks
    entries.insert(2, parameter(kind, 1, "DATA_START", 2, [], pack_word(kind, data_start)))
    section = b"".join(entries)
    # The last entry's offset of 0 ends the section.
    last = len(section) - len(entries[-1])
    name_length = section[last]
    at = last + 2 + name_length
    section = section[:at] + b"\0\0" + section[at + 2:]
    section = bytes([1, 0x50, blocks, KINDS[kind]]) + section
    section = section.ljust(blocks * 512, b"\0")

    header = bytes([2, 0x50])
    for value in (len(LABELS), 0, FIRST, FIRST + FRAMES - 1, 10):
        header += pack_word(kind, value)
    header += pack_float(kind, scale) + pack_word(kind, data_start) + pack_word(kind, 0)
    header += pack_float(kind, RATE)
    header = header.ljust(512, b"\0")

    data = b""
    for frame in range(FRAMES):
        for marker in range(len(LABELS)):
            p = point(frame, marker)
            if fmt == "float":
                values = p if p else (0.0, 0.0, 0.0)
                data += b"".join(pack_float(kind, v) for v in values)
                data += pack_float(kind, 0.0 if p else -1.0)
            else:
                values = p if p else (0.0, 0.0, 0.0)
                data += b"".join(pack_word(kind, int(round(v / scale))) for v in values)
                data += pack_word(kind, 0 if p else -1)
    data = data.ljust((len(data) + 511) // 512 * 512, b"\0")
    with open(path, "wb") as out:
        out.write(header + section + data)


def read(path):
    with open(path, "rb") as f:
        raw = f.read()
    start = (raw[0] - 1) * 512
    kind = {84: "intel", 85: "dec", 86: "mips"}[raw[start + 3]]
    groups, params = {}, {}
    at = start + 4
    while at + 2 <= len(raw):
        length = struct.unpack("b", raw[at:at + 1])[0]
        ident = struct.unpack("b", raw[at + 1:at + 2])[0]
        if length == 0:
            break
        name = raw[at + 2:at + 2 + abs(length)].decode()
        offset_at = at + 2 + abs(length)
        offset = unpack_word(kind, raw[offset_at:offset_at + 2])
        if ident < 0:
            groups[-ident] = name
        else:
            body = offset_at + 2
            code = struct.unpack("b", raw[body:body + 1])[0]
            dims = list(raw[body + 2:body + 2 + raw[body + 1]])
            data_at = body + 2 + len(dims)
            params[(ident, name)] = (code, dims, data_at)
        if offset == 0:
            break
        at = offset_at + offset

    def lookup(group, name):
        ident = [i for i, n in groups.items() if n == group][0]
        return params[(ident, name)]

    def number(group, name):
        code, dims, at = lookup(group, name)
        if code == 4:
            return unpack_float(kind, raw[at:at + 4])
        return unpack_word(kind, raw[at:at + 2])

    def text(group, name):
        code, dims, at = lookup(group, name)
        width = dims[0]
        count = dims[1] if len(dims) > 1 else 1
        return [raw[at + i * width:at + (i + 1) * width].decode().strip() for i in range(count)]

    used = number("POINT", "USED")
    scale = number("POINT", "SCALE")
    rate = number("POINT", "RATE")
    data_start = number("POINT", "DATA_START")
    labels = text("POINT", "LABELS")[:used]
    try:
        units = text("POINT", "UNITS")[0].lower()
    except (IndexError, KeyError):
        units = "mm"
    to_mm = {"mm": 1.0, "cm": 10.0, "m": 1000.0}.get(units, 1.0)
    first = unpack_word(kind, raw[6:8])
    last = unpack_word(kind, raw[8:10])
    print("rate %g" % rate)
    print("labels " + " ".join(labels))
    at = (data_start - 1) * 512
    for frame in range(last - first + 1):
        for marker in range(used):
            if scale < 0:
                values = [unpack_float(kind, raw[at + 4 * i:at + 4 * i + 4]) for i in range(4)]
                at += 16
                valid = values[3] >= 0
                xyz = values[:3]
            else:
                words = [unpack_word(kind, raw[at + 2 * i:at + 2 * i + 2]) for i in range(4)]
                at += 8
                valid = words[3] >= 0
                xyz = [w * scale for w in words[:3]]
            if valid:
                print("%d %s %.2f %.2f %.2f" % ((frame, labels[marker]) + tuple(v * to_mm for v in xyz)))
            else:
                print("%d %s gap" % (frame, labels[marker]))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        read(sys.argv[2])
