#!/usr/bin/env python3
# Writes the menu-bar strip's button images, 32 x 32, in the four states its
# style sheet names: "Normal State/<name>.png", "RollOver/<name>_Rollover.png",
# "Down_State/<name>_DownState.png" and "Disable_State/<name>_DisableState.png".
# Each button gets a rounded tile in the state's colour with a 5 x 5 glyph of
# its own (mirrored, derived from the name); existing normal images are kept.
import hashlib, os

from make_toolbar_caps import png

NAMES = ["Selection", "Lasso", "menu_Create_Ref_point", "Pan", "Dolly", "Orbit", "Photo_Lock", "Export_Videos",
         "YouTube", "GenerateMesh", "Settings", "Create_Ref_point", "Create-Ref-line", "Create-Distance-Mesaure",
         "Email", "WCS", "Define-Ref-Mesure", "SynC"]

STATES = [("Normal State", "", (70, 110, 160), 255), ("RollOver", "_Rollover", (100, 145, 205), 255),
          ("Down_State", "_DownState", (40, 70, 115), 255), ("Disable_State", "_DisableState", (150, 152, 156), 140)]

def glyph(name):
    bits = hashlib.sha1(name.encode()).digest()
    cells = set()
    for row in range(5):
        for col in range(3):
            if bits[row * 3 + col] & 1:
                cells.add((row, col))
                cells.add((row, 4 - col))
    return cells

def tile(cells, colour, alpha):
    def pixel(x, y):
        r = 6
        for cx, cy in ((r, r), (31 - r, r), (r, 31 - r), (31 - r, 31 - r)):
            if (x < r or x > 31 - r) and (y < r or y > 31 - r) and (x - cx) ** 2 + (y - cy) ** 2 > r * r:
                if abs(x - cx) <= r and abs(y - cy) <= r:
                    return (0, 0, 0, 0)
        gx, gy = (x - 6) // 4, (y - 6) // 4
        if 0 <= gx < 5 and 0 <= gy < 5 and (gy, gx) in cells:
            return (255, 255, 255, alpha)
        return colour + (alpha,)
    return pixel

if __name__ == "__main__":
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui")
    for folder, suffix, colour, alpha in STATES:
        os.makedirs(os.path.join(here, folder), exist_ok=True)
        for name in NAMES:
            path = os.path.join(here, folder, name + suffix + ".png")
            if folder == "Normal State" and os.path.exists(path):
                continue
            png(path, 32, 32, tile(glyph(name), colour, alpha))
