#!/usr/bin/env python3
"""Transcodes a binary FBX 7 file field by field, independently of the kit.

  fbx_binary_transcode.py ascii IN OUT    the same fields as an ASCII file
  fbx_binary_transcode.py narrow IN OUT   a file with 64-bit records (7500 and
                                          above) rewritten with 32-bit records as
                                          version 7400, its signature kept
  fbx_binary_transcode.py codes IN        the value type codes the file uses
"""
import base64
import struct
import sys
import zlib

SCALARS = {'C': '<B', 'Z': '<b', 'Y': '<h', 'I': '<i', 'L': '<q', 'F': '<f', 'D': '<d'}
ARRAYS = {'f': '<f', 'd': '<d', 'l': '<q', 'i': '<i', 'b': '<B', 'c': '<B'}


def parse(data):
    version = struct.unpack_from('<I', data, 23)[0]
    wide = version >= 7500
    head = '<QQQB' if wide else '<IIIB'
    head_size = struct.calcsize(head)

    # A list ends with a null record, or, as some writers leave it, at the
    # end of its parent.
    def read_list(pos, limit):
        nodes = []
        while pos < limit:
            end, count, _, name_length = struct.unpack_from(head, data, pos)
            if end == 0:
                return nodes, pos + head_size
            if end <= pos or end > limit:
                raise ValueError('record at %d ends at %d' % (pos, end))
            p = pos + head_size
            name = data[p:p + name_length]
            p += name_length
            values = []
            for _ in range(count):
                code = chr(data[p])
                p += 1
                if code in SCALARS:
                    size = struct.calcsize(SCALARS[code])
                    values.append((code, struct.unpack_from(SCALARS[code], data, p)[0], data[p:p + size]))
                    p += size
                elif code in 'SR':
                    length = struct.unpack_from('<I', data, p)[0]
                    values.append((code, data[p + 4:p + 4 + length], None))
                    p += 4 + length
                elif code in ARRAYS:
                    n, encoding, stored = struct.unpack_from('<III', data, p)
                    payload = data[p + 12:p + 12 + stored]
                    if encoding == 1:
                        payload = zlib.decompress(payload)
                    item = struct.calcsize(ARRAYS[code])
                    items = [struct.unpack_from(ARRAYS[code], payload, k * item)[0] for k in range(n)]
                    values.append((code, items, payload))
                    p += 12 + stored
                else:
                    raise ValueError('unknown value type %r at %d' % (code, p - 1))
            children = None
            if p < end:
                children, _ = read_list(p, end)
            nodes.append((name, values, children))
            pos = end
        return nodes, pos

    nodes, after = read_list(27, len(data))
    return version, nodes, data[after:]


def number(code, value):
    if code in 'FDfd':
        return repr(float(value))
    return str(int(value))


def text(raw):
    if b'\x00\x01' in raw:
        name, kind = raw.split(b'\x00\x01', 1)
        raw = kind + b'::' + name
    return raw.replace(b'"', b'&quot;').replace(b'\n', b'&lf;').replace(b'\r', b'&cr;').decode('latin-1')


def write_ascii(version, nodes, out):
    lines = ['; FBX %d.%d.%d project file' % (version // 1000, version % 1000 // 100, version % 100),
             '; ----------------------------------------------------', '']

    def emit(node, depth):
        name, values, children = node
        pad = '\t' * depth
        parts = []
        for code, value, _ in values:
            if code == 'S':
                parts.append('"' + text(value) + '"')
            elif code == 'R':
                parts.append('"' + base64.b64encode(value).decode('ascii') + '"')
            elif code == 'C':
                parts.append(text(bytes([value])))
            elif code in ARRAYS:
                parts.append('*%d {\n%s\ta: %s\n%s}' % (len(value), pad, ','.join(number(code, v) for v in value), pad))
            else:
                parts.append(number(code, value))
        line = pad + name.decode('latin-1') + ': ' + ', '.join(parts)
        if children is None:
            lines.append(line)
            return
        lines.append(line + ' {')
        for child in children:
            emit(child, depth + 1)
        lines.append(pad + '}')

    for node in nodes:
        # The section identity belongs to the binary form only.
        if node[0] in (b'FileId', b'CreationTime', b'Creator'):
            continue
        emit(node, 0)
    with open(out, 'w', encoding='latin-1', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')


def write_narrow(data, nodes, tail, out):
    result = bytearray(data[:23]) + struct.pack('<I', 7400)

    def body(name, values):
        if name == b'FBXVersion':
            return b'I' + struct.pack('<i', 7400)
        packed = bytearray()
        for code, value, payload in values:
            packed += code.encode('ascii')
            if code in SCALARS:
                packed += payload
            elif code in 'SR':
                packed += struct.pack('<I', len(value)) + value
            else:
                deflated = zlib.compress(payload)
                packed += struct.pack('<III', len(value), 1, len(deflated)) + deflated
        return packed

    # Records carry absolute end offsets: each is patched once its nested
    # records are placed.
    def place(node):
        name, values, children = node
        start = len(result)
        values_bytes = body(name, values)
        result.extend(struct.pack('<IIIB', 0, len(values), len(values_bytes), len(name)) + name + values_bytes)
        if children is not None:
            for child in children:
                place(child)
            result.extend(b'\0' * 13)
        struct.pack_into('<I', result, start, len(result))

    for node in nodes:
        place(node)
    result.extend(b'\0' * 13)
    # The footer: its identity bytes, padding to 16, the version block, the magic.
    result.extend(tail[:16])
    result.extend(b'\0' * (16 - len(result) % 16))
    result.extend(struct.pack('<II', 0, 7400) + b'\0' * 120)
    result.extend(tail[-16:])
    with open(out, 'wb') as f:
        f.write(result)


def main():
    mode, source = sys.argv[1], sys.argv[2]
    data = open(source, 'rb').read()
    version, nodes, tail = parse(data)
    if mode == 'ascii':
        write_ascii(version, nodes, sys.argv[3])
    elif mode == 'narrow':
        write_narrow(data, nodes, tail, sys.argv[3])
    elif mode == 'codes':
        codes = {}

        def walk(list_):
            for name, values, children in list_:
                for code, _, _ in values:
                    codes.setdefault(code, set()).add(name.decode('latin-1'))
                walk(children or [])
        walk(nodes)
        for code in sorted(codes):
            print(code, ' '.join(sorted(codes[code])))
    else:
        sys.exit('unknown mode ' + mode)


if __name__ == '__main__':
    main()
