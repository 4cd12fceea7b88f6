#!/usr/bin/env python3
# Writes the menu-bar strip's button images, 32 x 32, in the four states its
# style sheet names: "Normal State/<name>.png", "RollOver/<name>_Rollover.png",
# "Down_State/<name>_DownState.png" and "Disable_State/<name>_DisableState.png"
# (under ../ui/, or under the folder given as the only argument).
#
# Each button draws its command in the display options' style (make_view_icons):
# dark ink, blue accents, paper fills, a green plus on the commands that
# create something. The states:
#   normal    the symbol on a transparent ground with a thin white halo, so
#             that Pan, Dolly and Orbit also serve as the view's cursors and
#             Photo Lock reads over a thumbnail;
#   roll-over the symbol on a light rounded tile;
#   down      (pressed or checked) the symbol on a darker blue tile with a
#             blue border;
#   disabled  the symbol in faded grey on a transparent ground.
import math, os, sys

from make_toolbar_caps import png
from raster import disc, line, polygon, rect, ring

SIZE = 32
SAMPLES = 4

INK = (45, 50, 60)
BLUE = (0, 120, 215)
RED = (200, 40, 40)
GREEN = (40, 150, 70)
PAPER = (240, 242, 245)
GOLD = (240, 180, 30)
SKY = (150, 195, 235)

# --- shapes (pixel-centre coordinates, 0 .. 32) ------------------------------


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, cut):
    return lambda x, y: shape(x, y) and not cut(x, y)


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        dx = max(x0 + r - x, 0.0, x - (x1 - r))
        dy = max(y0 + r - y, 0.0, y - (y1 - r))
        return x0 <= x <= x1 and y0 <= y <= y1 and dx * dx + dy * dy <= r * r

    return inside


def ellipse(cx, cy, rx, ry, tilt=0.0):
    c, s = math.cos(tilt), math.sin(tilt)

    def inside(x, y):
        u, v = (x - cx) * c + (y - cy) * s, -(x - cx) * s + (y - cy) * c
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0

    return inside


def arc(cx, cy, r, width, start, end):
    """A ring's part from angle start to end (degrees, counter-clockwise on screen, 0 to the right)."""
    band = ring(cx, cy, r + width / 2.0, width)

    def inside(x, y):
        if not band(x, y):
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360.0
        return (a - start) % 360.0 <= (end - start) % 360.0

    return inside


def head(tipx, tipy, dirx, diry, length, half):
    """An arrow head with its tip at (tipx, tipy), pointing along (dirx, diry)."""
    n = math.hypot(dirx, diry)
    ux, uy = dirx / n, diry / n
    bx, by = tipx - ux * length, tipy - uy * length
    return polygon([(tipx, tipy), (bx - uy * half, by + ux * half), (bx + uy * half, by - ux * half)])


def arc_head(cx, cy, r, angle, clockwise, length, half):
    """An arrow head at the given angle of a circle, pointing along it."""
    a = math.radians(angle)
    px, py = cx + r * math.cos(a), cy - r * math.sin(a)
    tx, ty = (-math.sin(a), -math.cos(a)) if not clockwise else (math.sin(a), math.cos(a))
    return head(px + tx * length * 0.5, py + ty * length * 0.5, tx, ty, length, half)


def dashed(shape, period, on, along):
    """The shape where along(x, y) modulo the period falls in the first `on` units."""
    return lambda x, y: shape(x, y) and along(x, y) % period < on


def polyline(points, width):
    return union(*[line(x0, y0, x1, y1, width) for (x0, y0), (x1, y1) in zip(points, points[1:])])


def rotated_rect(cx, cy, length, width, angle):
    a = math.radians(angle)
    ux, uy = math.cos(a), -math.sin(a)
    vx, vy = -uy, ux
    hl, hw = length / 2.0, width / 2.0
    return polygon([(cx - ux * hl - vx * hw, cy - uy * hl - vy * hw), (cx + ux * hl - vx * hw, cy + uy * hl - vy * hw),
                    (cx + ux * hl + vx * hw, cy + uy * hl + vy * hw), (cx - ux * hl + vx * hw, cy - uy * hl + vy * hw)])


def plus_badge(cx=24.5, cy=24.5, r=6.0):
    """The green plus of the commands that create something (as on ui_new, ui_aniCreate)."""
    return [(disc(cx, cy, r + 1.2), "clear"), (disc(cx, cy, r), GREEN),
            (rect(cx - 1.1, cy - r + 2.2, cx + 1.1, cy + r - 2.2), PAPER),
            (rect(cx - r + 2.2, cy - 1.1, cx + r - 2.2, cy + 1.1), PAPER)]


# --- the symbols ---------------------------------------------------------------


def selection():
    # A dashed selection rectangle and the arrow pointer dragging it open.
    box = union(rect(3, 3, 24, 4.8), rect(3, 19.2, 24, 21), rect(3, 3, 4.8, 21), rect(22.2, 3, 24, 21))
    box = dashed(box, 4.0, 2.4, lambda x, y: x + y)
    arrow = [(13, 11), (13, 28), (17, 24), (20, 30.5), (23, 29), (20.2, 22.8), (25.5, 22.5)]
    return [(box, BLUE), (polygon(arrow), INK)]


def lasso():
    # A dashed free-hand loop with the rope's tail and its knot.
    loop = minus(ellipse(17, 12, 12.5, 8.5, math.radians(-12)), ellipse(17, 12, 10.7, 6.7, math.radians(-12)))
    loop = dashed(loop, 30.0, 18.0, lambda x, y: math.degrees(math.atan2(y - 12, x - 17)) + 360.0)
    tail = polyline([(9.5, 18), (8.5, 22), (10.5, 25), (8, 28.5), (5, 29.5)], 2.2)
    return [(loop, BLUE), (tail, INK), (disc(9.6, 18.6, 2.6), INK)]


def create_point():
    # A reference point: a cross-hair ring round a blue point.
    return [(ring(13, 13, 8.5, 2.0), INK), (rect(12, 2, 14, 7.5), INK), (rect(12, 18.5, 14, 24), INK),
            (rect(2, 12, 7.5, 14), INK), (rect(18.5, 12, 24, 14), INK), (disc(13, 13, 3.2), BLUE)] + plus_badge()


def create_line():
    # A reference line through two blue points.
    return [(line(2.5, 23.5, 23.5, 2.5, 2.0), INK), (disc(6.5, 19.5, 3.3), BLUE), (disc(19.5, 6.5, 3.3), BLUE)] + \
        plus_badge()


def creation_tools():
    # The menu of the creation tools: a point, a line and a ruler, with the
    # menu's drop-down mark.
    ruler = rotated_rect(12.5, 23.5, 21, 6, 0)
    ticks = union(*[rect(4.2 + 3.3 * i, 20.5, 5.4 + 3.3 * i, 23.5 if i % 2 else 22.5) for i in range(6)])
    return [(ring(8, 8, 5.5, 1.7), INK), (disc(8, 8, 2.2), BLUE),
            (line(15, 13.5, 27, 3, 1.8), INK), (disc(17, 11.8, 2.4), BLUE), (disc(25, 4.8, 2.4), BLUE),
            (ruler, INK), (minus(rotated_rect(12.5, 23.5, 18.8, 3.8, 0), ticks), PAPER),
            (polygon([(24, 22), (31, 22), (27.5, 27)]), INK)]


def pan():
    # An open hand.
    fingers = [(10.5, 17, 10.5, 8.5), (14.3, 16, 14.3, 5.5), (18.1, 16, 18.1, 6.5), (21.9, 17, 21.9, 10)]
    thumb = (9.5, 21.5, 5.5, 16)
    palm = rounded(8.3, 14.5, 24.1, 28.5, 5)
    outline = union(palm, *[line(*f, 5.0) for f in fingers], line(*thumb, 5.0))
    fill = union(rounded(10, 16, 22.4, 26.8, 3.5), *[line(*f, 2.4) for f in fingers], line(*thumb, 2.4))
    return [(outline, INK), (fill, PAPER)]


def dolly():
    # The camera's move along its line of sight: a double arrow in depth (far
    # head small, near head large) between two lines that meet far away.
    rails = [(line(3, 30, 11, 3, 1.8), BLUE), (line(29, 30, 21, 3, 1.8), BLUE)]
    shaft = polygon([(14.8, 9), (17.2, 9), (18.4, 22), (13.6, 22)])
    return rails + [(shaft, INK), (head(16, 2.5, 0, -1, 7, 4.5), INK), (head(16, 30.5, 0, 1, 9, 7.5), INK)]


def orbit():
    # A ball and the camera's orbit round it, with the direction of travel.
    tilt = math.radians(-18)
    band = minus(ellipse(16, 16, 14, 6, tilt), ellipse(16, 16, 11.8, 4, tilt))
    front = lambda x, y: band(x, y) and -(x - 16) * math.sin(tilt) + (y - 16) * math.cos(tilt) > 0
    return [(band, INK), (disc(16, 16, 7), BLUE), (disc(13.8, 13.6, 2.2), SKY), (front, INK),
            (head(30.5, 9.5, 0.35, -1, 7, 4), INK)]


def photo_lock():
    # A padlock whose body is a photo.
    return [(arc(16, 13, 6.3, 2.8, 0, 180), INK), (rect(7, 12, 9.8, 15), INK), (rect(22.2, 12, 25, 15), INK),
            (rounded(4.5, 14, 27.5, 29, 2.5), INK), (rect(6.5, 16, 25.5, 27), SKY),
            (polygon([(6.5, 27), (12, 20), (16, 24), (19.5, 21), (25.5, 27)]), GREEN), (disc(21.5, 19, 1.8), GOLD)]


def export_videos():
    # A film frame with its play mark, and the arrow of the export.
    film = rect(2, 10, 22, 28)
    holes = union(*[rect(4 + 4 * i, 11.5, 6 + 4 * i, 13.5) for i in range(5)],
                  *[rect(4 + 4 * i, 24.5, 6 + 4 * i, 26.5) for i in range(5)])
    return [(film, INK), (holes, PAPER), (polygon([(9.5, 15.5), (9.5, 22.5), (15.5, 19)]), PAPER),
            (line(17, 15, 26, 6, 2.6), "clear"), (line(18, 14, 25.5, 6.5, 2.4), BLUE), (head(30, 2, 1, -1, 8, 4.5), BLUE)]


def video_upload():
    # A video sent up to a service: a cloud over a play mark, with the upward
    # arrow.
    cloud = union(disc(9, 13, 5.5), disc(16.5, 9, 7), disc(24, 13.5, 5), rounded(3.5, 12, 29, 18.5, 3))
    return [(cloud, BLUE), (rect(14.6, 13, 18.4, 23), "clear"), (rect(15.4, 13, 17.6, 23), BLUE),
            (head(16.5, 8, 0, -1, 6, 4.5), PAPER), (line(16.5, 13.5, 16.5, 18.5, 2.2), PAPER),
            (rounded(5, 20, 28, 31, 2), INK), (polygon([(14, 22.5), (14, 28.5), (19.5, 25.5)]), PAPER)]


def generate_mesh():
    # A triangle mesh of a surface, with the spark of its making.
    v = {"a": (2, 29), "b": (11, 29), "c": (20, 29), "d": (29, 29), "e": (5, 19), "f": (14, 16), "g": (24, 19),
         "h": (10, 8), "i": (19, 6)}
    faces = ["abe", "bef", "bcf", "cfg", "cdg", "efh", "fhi", "fgi"]
    shade = [(200, 222, 245), (170, 205, 240), (200, 222, 245), (150, 190, 235), (190, 215, 243),
             (150, 190, 235), (120, 175, 230), (170, 205, 240)]
    layers = [(polygon([v[k] for k in f]), c) for f, c in zip(faces, shade)]
    edges = set()
    for f in faces:
        for i in range(3):
            edges.add(tuple(sorted((f[i], f[(i + 1) % 3]))))
    layers += [(line(*v[p], *v[q], 1.3), INK) for p, q in sorted(edges)]
    star = polygon([(26, 1), (27.4, 4.6), (31, 5), (28.2, 7.3), (29.2, 11), (26, 9), (22.8, 11), (23.8, 7.3),
                    (21, 5), (24.6, 4.6)])
    return layers + [(star, GOLD)]


def settings():
    # A cog wheel.
    teeth = union(*[rotated_rect(16, 16, 27, 5.6, 22.5 * 2 * i) for i in range(4)])
    wheel = minus(union(disc(16, 16, 10), teeth), disc(16, 16, 4.2))
    return [(wheel, INK), (ring(16, 16, 7.6, 1.2), (90, 96, 108))]


def distance_measure():
    # A ruler laid along a distance.
    ruler = rotated_rect(13, 13, 28, 9, 45)
    ticks = [(4.5 + 3 * i, 3.5 if i % 2 else 2.2) for i in range(8)]
    a = math.radians(45)
    ux, uy, vx, vy = math.cos(a), -math.sin(a), math.sin(a), math.cos(a)
    marks = union(*[line(13 + ux * (t - 14) - vx * 3.4, 13 + uy * (t - 14) - vy * 3.4,
                         13 + ux * (t - 14) - vx * (3.4 - h), 13 + uy * (t - 14) - vy * (3.4 - h), 1.0)
                    for t, h in ticks])
    return [(ruler, INK), (rotated_rect(13, 13, 26, 7, 45), GOLD), (marks, INK)] + plus_badge()


def email():
    # An envelope.
    body = rect(3, 7, 29, 25)
    return [(body, INK), (rect(4.6, 8.6, 27.4, 23.4), PAPER), (line(4.5, 9, 16, 18, 1.8), INK),
            (line(16, 18, 27.5, 9, 1.8), INK), (line(4.5, 23, 12.5, 15.5, 1.3), INK), (line(27.5, 23, 19.5, 15.5, 1.3), INK)]


def world_coordinates():
    # The three axes of the world frame from its origin.
    o = (11, 21)
    return [(line(*o, 26, 21, 2.2), RED), (head(31, 21, 1, 0, 6, 3.6), RED),
            (line(*o, 11, 6, 2.2), GREEN), (head(11, 1, 0, -1, 6, 3.6), GREEN),
            (line(*o, 5, 27, 2.2), BLUE), (head(2, 30, -1, 1, 6, 3.6), BLUE), (disc(*o, 2.8), INK)]


def reference_distance():
    # Two points at a known distance: the dimension line with its value box
    # above the segment between them.
    dim = [(line(3, 4, 3, 12, 1.6), INK), (line(29, 4, 29, 12, 1.6), INK), (line(5, 8, 27, 8, 1.6), INK),
           (head(3.8, 8, -1, 0, 5, 3), INK), (head(28.2, 8, 1, 0, 5, 3), INK)]
    box = [(rect(9.5, 3.5, 22.5, 12.5), INK), (rect(11, 5, 21, 11), PAPER),
           (line(13, 9.8, 19, 9.8, 1.3), BLUE), (line(13, 6.8, 19, 6.8, 1.3), BLUE)]
    return dim + box + [(line(5, 24, 27, 24, 2.0), INK), (disc(5.5, 24, 3.5), BLUE), (disc(26.5, 24, 3.5), BLUE)]


def sync():
    # Two arrows chasing each other round a circle: the exchange with the service.
    return [(arc(16, 16, 10, 3, 20, 160), BLUE), (arc_head(16, 16, 10, 16, True, 8, 5), BLUE),
            (arc(16, 16, 10, 3, 200, 340), BLUE), (arc_head(16, 16, 10, 196, True, 8, 5), BLUE)]


SYMBOLS = {
    "Selection": selection,
    "Lasso": lasso,
    "menu_Create_Ref_point": creation_tools,
    "Pan": pan,
    "Dolly": dolly,
    "Orbit": orbit,
    "Photo_Lock": photo_lock,
    "Export_Videos": export_videos,
    "YouTube": video_upload,
    "GenerateMesh": generate_mesh,
    "Settings": settings,
    "Create_Ref_point": create_point,
    "Create-Ref-line": create_line,
    "Create-Distance-Mesaure": distance_measure,
    "Email": email,
    "WCS": world_coordinates,
    "Define-Ref-Mesure": reference_distance,
    "SynC": sync,
}

# --- states --------------------------------------------------------------------


def render(layers):
    """Straight-alpha pixels of the layers; a "clear" layer erases what is under it."""
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x, y = px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES
                    colour = None
                    for shape, fill in layers:
                        if shape(x, y):
                            colour = None if fill == "clear" else fill
                    if colour is not None:
                        r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
            n = SAMPLES * SAMPLES
            row.append((r / a, g / a, b / a, a / n) if a else (0.0, 0.0, 0.0, 0.0))
        rows.append(row)
    return rows


def over(top, bottom):
    ta, ba = top[3], bottom[3]
    a = ta + ba * (1 - ta)
    if a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    return tuple((top[i] * ta + bottom[i] * ba * (1 - ta)) / a for i in range(3)) + (a,)


def halo(rows):
    """A white rim one pixel wide round the symbol."""
    out = []
    for y in range(SIZE):
        out.append([])
        for x in range(SIZE):
            near = max(rows[j][i][3] for j in range(max(0, y - 1), min(SIZE, y + 2))
                       for i in range(max(0, x - 1), min(SIZE, x + 2)))
            out[y].append((255.0, 255.0, 255.0, 0.85 * near))
    return out


def faded(pixel):
    lum = 0.3 * pixel[0] + 0.59 * pixel[1] + 0.11 * pixel[2]
    grey = 118 + lum * 0.36
    return (grey, grey, grey + 4, pixel[3] * 0.6)


def tile(fill, border, width):
    return render([(rounded(1, 1, 31, 31, 6), border), (rounded(1 + width, 1 + width, 31 - width, 31 - width, 6 - width), fill)])


def compose(symbol, state, tiles):
    if state == "normal":
        rim = halo(symbol)
        return [[over(symbol[y][x], rim[y][x]) for x in range(SIZE)] for y in range(SIZE)]
    if state == "disabled":
        return [[faded(p) for p in row] for row in symbol]
    ground = tiles[state]
    return [[over(symbol[y][x], ground[y][x]) for x in range(SIZE)] for y in range(SIZE)]


STATES = [("Normal State", "", "normal"), ("RollOver", "_Rollover", "rollover"), ("Down_State", "_DownState", "down"),
          ("Disable_State", "_DisableState", "disabled")]


def write(path, rows):
    def pixel(x, y):
        r, g, b, a = rows[y][x]
        if a <= 0:
            return (0, 0, 0, 0)
        return tuple(min(255, int(v + 0.5)) for v in (r, g, b)) + (min(255, int(a * 255 + 0.5)),)

    png(path, SIZE, SIZE, pixel)


if __name__ == "__main__":
    if len(sys.argv) > 2:
        sys.exit("usage: make_button_states.py [output folder]")
    here = sys.argv[1] if len(sys.argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui")
    tiles = {"rollover": tile((238, 244, 252), (150, 178, 215), 1.0),
             "down": tile((178, 203, 236), BLUE, 1.5)}
    for folder, _, _ in STATES:
        os.makedirs(os.path.join(here, folder), exist_ok=True)
    for name, draw in SYMBOLS.items():
        symbol = render(draw())
        for folder, suffix, state in STATES:
            write(os.path.join(here, folder, name + suffix + ".png"), compose(symbol, state, tiles))
