#!/usr/bin/env python3
# Writes the wizard's icons under ../ (prefix ":/ui/" of wizard.qrc): the
# start page's three big buttons (createIcon, openIcon, emptyIcon, 32 x 32),
# the recent-file placeholder (noIcon, 64 x 48), the window icon
# ("logoSmall .png", 32 x 32), the four tutorial thumbnails (96 x 54), the
# photo page's buttons (compute, organize, add_photos, 32 x 32) and the zoom
# buttons (minus, plus, 16 x 16).
import os, sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "editor", "resources", "tools"))
from raster import disc, frame, gradient, line, paint, polygon, rect, ring  # noqa: E402

out = os.path.join(here, "..")
BLUE = (0, 153, 255)
WHITE = (255, 255, 255)
DARK = (30, 40, 60)


def save(name, width, height, layers):
    paint(os.path.join(out, name), width, height, layers)


save("createIcon.png", 32, 32, [(disc(16, 16, 15), BLUE), (rect(14, 7, 18, 25), WHITE), (rect(7, 14, 25, 18), WHITE)])
save("openIcon.png", 32, 32, [
    (polygon([(2, 7), (12, 7), (15, 10), (30, 10), (30, 27), (2, 27)]), (230, 170, 40)),
    (polygon([(6, 14), (31, 14), (27, 27), (2, 27)]), (250, 205, 90)),
])
save("emptyIcon.png", 32, 32, [
    (polygon([(7, 3), (20, 3), (26, 9), (26, 29), (7, 29)]), (235, 238, 242)),
    (polygon([(20, 3), (26, 9), (20, 9)]), (170, 178, 190)),
    (frame(7, 3, 26, 29, 1), (120, 130, 145)),
])
# The same picture as the editor's noIcon.png: both bundles hold ":/ui/noIcon.png".
save("noIcon.png", 64, 48,
     [(rect(0, 0, 64, 48), (78, 78, 78)), (polygon([(6, 40), (22, 20), (32, 31), (41, 23), (58, 40)]), (110, 110, 110)),
      (disc(46, 13, 5), (110, 110, 110)), (frame(0, 0, 64, 48, 1.5), (110, 110, 110))])
save("logoSmall .png", 32, 32, [
    (disc(16, 16, 15), gradient((40, 120, 220), (10, 50, 120), 32)),
    (polygon([(16, 6), (26, 24), (6, 24)]), WHITE),
    (polygon([(16, 12), (21, 21), (11, 21)]), (40, 120, 220)),
])
for name, top, bottom in [("Shooting_Tips.png", (60, 140, 90), (20, 60, 40)),
                          ("1_firstProject_thumb.png", (60, 110, 200), (20, 40, 90)),
                          ("2_navigation_thumb.png", (190, 110, 50), (90, 40, 20)),
                          ("4_animations_thumb.png", (140, 80, 180), (60, 30, 90))]:
    save(name, 96, 54, [
        (rect(0, 0, 96, 54), gradient(top, bottom, 54)),
        (disc(48, 27, 14), (255, 255, 255, 210)),
        (polygon([(43, 19), (57, 27), (43, 35)]), bottom),
    ])
save("compute.png", 32, 32, [
    (disc(16, 16, 15), BLUE),
    (rect(7, 13, 18, 19), WHITE),
    (polygon([(17, 8), (26, 16), (17, 24)]), WHITE),
])
save("organize.png", 32, 32, [
    (rect(3, 3, 14, 14), BLUE), (rect(18, 3, 29, 14), BLUE), (rect(3, 18, 14, 29), BLUE), (rect(18, 18, 29, 29), BLUE),
])
save("add_photos.png", 32, 32, [
    (rect(2, 6, 25, 25), (235, 238, 242)),
    (polygon([(4, 23), (11, 13), (16, 19), (19, 16), (23, 23)]), (60, 140, 90)),
    (disc(19, 11, 2.5), (250, 200, 60)),
    (frame(2, 6, 25, 25, 1.5), (120, 130, 145)),
    (disc(24, 24, 7.5), BLUE), (rect(23, 19.5, 25, 28.5), WHITE), (rect(19.5, 23, 28.5, 25), WHITE),
])
save("minus.png", 16, 16, [(rect(3, 7, 13, 9), DARK)])
save("plus.png", 16, 16, [(rect(3, 7, 13, 9), DARK), (rect(7, 3, 9, 13), DARK)])
