#!/usr/bin/env python3
# Writes the 24 x 24 icons of the display options, the shortcut table and
# the manual-stitch window under ../ui/ (ui_*.png): dark glyphs on a
# transparent ground, blue where a glyph has an accent.
import os

from raster import disc, frame, line, paint, polygon, rect, ring

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui")
INK = (45, 50, 60)
BLUE = (0, 120, 215)
RED = (200, 40, 40)
GREEN = (40, 150, 70)
PAPER = (240, 242, 245)


def save(name, layers):
    paint(os.path.join(here, name), 24, 24, layers)


def grid_lines(x0, y0, x1, y1, n, width):
    shapes = []
    for i in range(n + 1):
        t = i / n
        shapes.append(line(x0 + (x1 - x0) * t, y0, x0 + (x1 - x0) * t, y1, width))
        shapes.append(line(x0, y0 + (y1 - y0) * t, x1, y0 + (y1 - y0) * t, width))
    return lambda x, y: any(s(x, y) for s in shapes)


wire = grid_lines(3, 3, 21, 21, 3, 1.2)
diagonals = lambda x, y: any(line(3 + 6 * i, 3, 3 + 6 * i + 6, 9, 1)(x, y) for i in range(3))
save("ui_wire.png", [(wire, INK)])
save("ui_text.png", [(rect(3, 3, 21, 21), (200, 120, 60)), (rect(3, 12, 21, 21), (110, 160, 80))])
save("ui_wireText.png", [(rect(3, 3, 21, 21), (200, 120, 60)), (rect(3, 12, 21, 21), (110, 160, 80)), (wire, INK)])
save("ui_grid.png", [(grid_lines(2, 2, 22, 22, 4, 1), INK)])
save("ui_splat.png", [(disc(7, 8, 3), BLUE), (disc(16, 6, 2.5), BLUE), (disc(12, 15, 3.5), BLUE),
                      (disc(19, 17, 2.5), BLUE), (disc(6, 18, 2), BLUE)])
save("ui_auto.png", [(disc(x, y, 1.3), INK) for x, y in [(5, 6), (10, 4), (16, 7), (20, 12), (14, 12), (8, 13),
                                                           (5, 19), (11, 19), (18, 19)]])
save("ui_pointLabel.png", [(disc(6, 17, 3), BLUE), (rect(10, 4, 22, 11), INK), (rect(12, 6, 20, 9), PAPER),
                           (line(7, 15, 11, 11, 1.2), INK)])
save("ui_manual.png", [(polygon([(4, 18), (12, 4), (20, 18)]), (0, 0, 0, 0)), (line(4, 18, 12, 4, 1.6), INK),
                       (line(12, 4, 20, 18, 1.6), INK), (line(4, 18, 20, 18, 1.6), INK),
                       (disc(4, 18, 2.2), BLUE), (disc(12, 4, 2.2), BLUE), (disc(20, 18, 2.2), BLUE)])
save("ui_guiding.png", [(line(2, 20, 22, 4, 1.4), BLUE), (line(2, 8, 22, 14, 1.4), BLUE), (disc(13, 11.5, 2.5), INK)])
save("ui_dist.png", [(line(3, 12, 21, 12, 1.6), INK), (line(3, 7, 3, 17, 1.6), INK), (line(21, 7, 21, 17, 1.6), INK),
                     (polygon([(4, 12), (8, 9), (8, 15)]), INK), (polygon([(20, 12), (16, 9), (16, 15)]), INK)])
save("ui_delete.png", [(line(5, 5, 19, 19, 3), RED), (line(19, 5, 5, 19, 3), RED)])
save("ui_cam.png", [(rect(3, 8, 16, 18), INK), (polygon([(16, 11), (22, 7), (22, 19), (16, 15)]), INK),
                    (disc(9.5, 13, 2.5), PAPER)])
save("ui_bgimg.png", [(rect(2, 4, 22, 20), PAPER), (polygon([(3, 19), (9, 10), (13, 15), (16, 12), (21, 19)]), GREEN),
                      (disc(17, 8, 2), (240, 190, 40)), (frame(2, 4, 22, 20, 1.2), INK)])
save("ui_wand.png", [(line(4, 20, 15, 9, 2.4), INK), (polygon([(18, 2), (19.5, 5.5), (23, 6), (20, 8.5), (21, 12),
                                                                (18, 10), (15, 12), (16, 8.5), (13, 6), (16.5, 5.5)]),
                                                      (240, 180, 30))])
save("ui_save.png", [(rect(3, 3, 21, 21), BLUE), (rect(7, 3, 17, 9), PAPER), (rect(6, 13, 18, 21), PAPER),
                     (rect(13, 4, 15, 8), BLUE)])
save("ui_new.png", [(polygon([(5, 2), (14, 2), (19, 7), (19, 22), (5, 22)]), PAPER),
                    (frame(5, 2, 19, 22, 1.2), INK), (disc(18, 18, 5), BLUE), (rect(17.2, 14.5, 18.8, 21.5), PAPER),
                    (rect(14.5, 17.2, 21.5, 18.8), PAPER)])
save("ui_load.png", [(polygon([(2, 6), (9, 6), (11, 8), (22, 8), (22, 20), (2, 20)]), (230, 170, 40)),
                     (polygon([(5, 11), (23, 11), (20, 20), (2, 20)]), (250, 205, 90))])
save("ui_animPath.png", [(line(3, 19, 9, 9, 1.6), INK), (line(9, 9, 15, 15, 1.6), INK), (line(15, 15, 21, 5, 1.6), INK),
                         (disc(3, 19, 2.2), BLUE), (disc(9, 9, 2.2), BLUE), (disc(15, 15, 2.2), BLUE),
                         (disc(21, 5, 2.2), BLUE)])
key = polygon([(12, 3), (20, 12), (12, 21), (4, 12)])
save("ui_aniCreate.png", [(key, BLUE), (disc(18, 18, 5), GREEN), (rect(17.2, 14.5, 18.8, 21.5), PAPER),
                          (rect(14.5, 17.2, 21.5, 18.8), PAPER)])
save("ui_aniDelete.png", [(key, BLUE), (disc(18, 18, 5), RED), (rect(14.5, 17.2, 21.5, 18.8), PAPER)])
save("ui_aniEdit.png", [(key, BLUE), (line(13, 21, 22, 12, 2.4), INK)])
# The default path: three small key frames along a line, with the plus.
small_key = lambda cx, cy: polygon([(cx, cy - 4), (cx + 4, cy), (cx, cy + 4), (cx - 4, cy)])
save("ui_aniCreateDef.png", [(line(3, 15, 17, 5, 1.4), PAPER), (small_key(4, 14), BLUE), (small_key(10, 10), BLUE),
                             (small_key(16, 6), BLUE), (disc(18, 18, 5), GREEN), (rect(17.2, 14.5, 18.8, 21.5), PAPER),
                             (rect(14.5, 17.2, 21.5, 18.8), PAPER)])
# The arrow between two key frames of the strip (16 x 16, light grey).
paint(os.path.join(here, "ui_aniNext.png"), 16, 16,
      [(polygon([(2, 6.5), (9, 6.5), (9, 3), (14.5, 8), (9, 13), (9, 9.5), (2, 9.5)]), (140, 146, 155))])
# A photo without a picture (64 x 48): a grey field with a faint landscape.
paint(os.path.join(here, "noIcon.png"), 64, 48,
      [(rect(0, 0, 64, 48), (78, 78, 78)), (polygon([(6, 40), (22, 20), (32, 31), (41, 23), (58, 40)]), (110, 110, 110)),
       (disc(46, 13, 5), (110, 110, 110)), (frame(0, 0, 64, 48, 1.5), (110, 110, 110))])

# The information sign beside the navigation presets of the shortcut page.
paint(os.path.join(here, "..", "MainWindows", "fileinfo-16.png"), 16, 16,
      [(disc(8, 8, 7.2), BLUE), (disc(8, 4.6, 1.3), PAPER), (rect(7, 7, 9, 12.5), PAPER)])
