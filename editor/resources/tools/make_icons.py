#!/usr/bin/env python3
# Writes the editor's plain icons: the thumbnail strip's pending icon
# (ui/ui_pending.png, 16 x 16: a blue disc with white clock hands) and the
# About box's banner (ui/banniere_finale.png, 400 x 90: a dark blue band
# fading to a lighter blue, with a thin light line near its bottom).
import math, os

from make_toolbar_caps import png

def pending(x, y):
    cx = cy = 7.5
    d = math.hypot(x - cx, y - cy)
    if d > 7.5:
        return (0, 0, 0, 0)
    if d > 6.5:
        return (255, 255, 255, 255)
    # Hands: twelve o'clock and three o'clock.
    if (abs(x - 7.5) < 1 and 3 <= y <= 8) or (abs(y - 7.5) < 1 and 7 <= x <= 11):
        return (255, 255, 255, 255)
    return (40, 110, 200, 255)

def banner(x, y):
    if y == 80:
        return (200, 220, 240, 255)
    t = x / 399.0
    return (int(20 + 40 * t), int(40 + 70 * t), int(90 + 110 * t), 255)

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui")
png(os.path.join(here, "ui_pending.png"), 16, 16, pending)
png(os.path.join(here, "banniere_finale.png"), 400, 90, banner)
