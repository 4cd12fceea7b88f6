#!/usr/bin/env python3
# Writes the menu-bar strip's images: the end caps (ui/toolbar_left.png
# 94 x 50 and ui/toolbar_right.png 34 x 50, grey, their outer corners rounded
# with a radius of 12 pixels and fully transparent outside), the centre
# (ui/toolbar_center.png 1 x 50) and the separator (ui/Bar_Separator.png
# 4 x 50, a darker line in its middle).
import os, struct, zlib

def png(path, width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))

def cap(width, height, rounded_left, radius=12):
    def pixel(x, y):
        cx = radius if rounded_left else width - 1 - radius
        inside_x = x < radius if rounded_left else x > width - 1 - radius
        for cy in (radius, height - 1 - radius):
            if inside_x and ((y < radius and cy == radius) or (y > height - 1 - radius and cy != radius)):
                if (x - cx) ** 2 + (y - cy) ** 2 > radius * radius:
                    return (0, 0, 0, 0)
        return (214, 216, 219, 255)
    return pixel

if __name__ == "__main__":
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui")
    png(os.path.join(here, "toolbar_left.png"), 94, 50, cap(94, 50, True))
    png(os.path.join(here, "toolbar_right.png"), 34, 50, cap(34, 50, False))
    png(os.path.join(here, "toolbar_center.png"), 1, 50, lambda x, y: (214, 216, 219, 255))
    png(os.path.join(here, "Bar_Separator.png"), 4, 50,
        lambda x, y: (160, 162, 166, 255) if x in (1, 2) and 6 <= y < 44 else (214, 216, 219, 255))
