# A small anti-aliased rasteriser for the generated icons: an icon is a size
# and a list of layers (a shape test on the pixel's centre coordinates and a
# colour), painted in order with 4 x 4 samples per pixel.
import math

from make_toolbar_caps import png


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def frame(x0, y0, x1, y1, width):
    return lambda x, y: rect(x0, y0, x1, y1)(x, y) and not rect(x0 + width, y0 + width, x1 - width, y1 - width)(x, y)


def line(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1.0

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2.0

    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            (xi, yi), (xj, yj) = points[i], points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    return inside


def gradient(top, bottom, height):
    """A colour that depends on y: a vertical blend from top to bottom."""
    return lambda x, y: tuple(int(a + (b - a) * min(1.0, max(0.0, y / max(1, height - 1)))) for a, b in zip(top, bottom))


def render(width, height, layers):
    """Rows of straight-alpha RGBA pixels: the layers painted in order, 4 x 4 samples per pixel."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            r = g = b = a = 0.0
            for sy in range(4):
                for sx in range(4):
                    x, y = px + (sx + 0.5) / 4.0, py + (sy + 0.5) / 4.0
                    colour = (0, 0, 0, 0)
                    for shape, fill in layers:
                        if shape(x, y):
                            c = fill(x, y) if callable(fill) else fill
                            colour = c if len(c) == 4 else (c[0], c[1], c[2], 255)
                    alpha = colour[3] / 255.0
                    r += colour[0] * alpha
                    g += colour[1] * alpha
                    b += colour[2] * alpha
                    a += alpha
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((int(r / a + 0.5), int(g / a + 0.5), int(b / a + 0.5), int(a / 16.0 * 255 + 0.5)))
        rows.append(row)
    return rows


def paint(path, width, height, layers):
    rows = render(width, height, layers)
    png(path, width, height, lambda x, y: rows[y][x])
