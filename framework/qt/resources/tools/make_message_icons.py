#!/usr/bin/env python3
# Writes the message boxes' icons under ../ (prefix ":/dnQMessageIcons/" of
# framework_qt.qrc), 32 x 32: a shaded disc with its symbol, white on the
# blue of info.png (an i), the red of error.png (a cross) and the green of
# interrogation.png (a question mark), dark on the amber of warning.png (an
# exclamation mark). Uses the editor's rasteriser; run from any folder.
import math
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "..", "editor", "resources", "tools"))
from raster import disc, gradient, line, paint, ring  # noqa: E402

out = os.path.join(here, "..")
WHITE = (255, 255, 255)
INK = (45, 35, 10)


def arc(cx, cy, r, width, start, end):
    """The stroke of a circle's arc from angle start to end (degrees, counter-clockwise, y up), round ends."""
    a0, a1 = math.radians(start), math.radians(end)
    caps = [disc(cx + r * math.cos(a), cy - r * math.sin(a), width / 2.0) for a in (a0, a1)]
    band = ring(cx, cy, r + width / 2.0, width)

    def inside(x, y):
        if any(cap(x, y) for cap in caps):
            return True
        if not band(x, y):
            return False
        a = math.atan2(cy - y, x - cx)
        lo, hi = min(a0, a1), max(a0, a1)
        return any(lo <= a + k * 2 * math.pi <= hi for k in (-1, 0, 1))

    return inside


def save(name, top, bottom, symbol, colour):
    layers = [(disc(16, 16, 15), gradient(top, bottom, 32)), (ring(16, 16, 15, 1), tuple(c * 3 // 4 for c in bottom))]
    layers += [(shape, colour) for shape in symbol]
    paint(os.path.join(out, name), 32, 32, layers)


save("info.png", (70, 150, 235), (20, 80, 180),
     [disc(16, 8.5, 2.6), line(16, 14, 16, 24, 4.2), line(12.5, 24.5, 19.5, 24.5, 2.2)], WHITE)
save("warning.png", (255, 200, 60), (235, 140, 10),
     [line(16, 7, 16, 18.5, 4.4), disc(16, 24.5, 2.6)], INK)
save("error.png", (240, 80, 70), (180, 20, 20),
     [line(10.5, 10.5, 21.5, 21.5, 4.2), line(21.5, 10.5, 10.5, 21.5, 4.2)], WHITE)
save("interrogation.png", (80, 185, 95), (20, 120, 45),
     [arc(16, 11.5, 5, 3.8, -60, 180), line(18.5, 15.8, 16, 18.5, 3.8), line(16, 18.5, 16, 20, 3.8),
      disc(16, 25.5, 2.5)], WHITE)
