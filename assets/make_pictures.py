#!/usr/bin/python3
"""Draws the toolbar pictures and the program icon into this directory.

The generated files are kept in the repository, so building the browser does
not need Python; run this script again only after changing the artwork (it
needs Pillow, Debian's python3-pil):

    /usr/bin/python3 assets/make_pictures.py

The icon goes to icons/hicolor/, laid out as in the hicolor icon theme: PNGs
at its sizes from 16 to 256 pixels and a scalable SVG.

Every picture is an outline on black. Its hover twin ("_act", "refa", "sta")
is the same drawing in a brighter, thicker line with a soft glow around it.
Everything is drawn at four times the final size and scaled down, which keeps
the thin lines smooth.
"""

import math
import os

from PIL import Image, ImageChops, ImageDraw, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
SCALE = 4

YELLOW = (226, 196, 24)
YELLOW_LIT = (255, 236, 72)
WHITE = (212, 212, 212)
WHITE_LIT = (255, 255, 255)

LINE = 2.0        # outline width of a normal picture, in final pixels
LINE_LIT = 2.75   # outline width of a hover picture
GLOW_LINE = 4.0   # width of the line that is blurred into the glow
GLOW_BLUR = 1.4   # blur radius of the glow, in final pixels
GLOW_STRENGTH = 0.6


# --- shapes, in final-size coordinates ------------------------------------
# A shape is a list of strokes; a stroke is (points, closed).

def triangle_left(size):
    return [([(7.5, 15.0), (22.5, 6.5), (22.5, 23.5)], True)]


def triangle_right(size):
    return [([(size - x, y) for x, y in triangle_left(size)[0][0]], True)]


def house(size):
    outline = [(15.0, 4.5), (26.0, 14.5), (22.5, 14.5), (22.5, 25.0),
               (7.5, 25.0), (7.5, 14.5), (4.0, 14.5)]
    door = [(13.0, 25.0), (13.0, 19.0), (17.0, 19.0), (17.0, 25.0)]
    return [(outline, True), (door, False)]


def arrow_right(size):
    return [([(5.5, 14.0), (17.5, 14.0), (17.5, 7.5), (29.0, 17.5),
              (17.5, 27.5), (17.5, 21.0), (5.5, 21.0)], True)]


def refresh(size):
    """Two arrows running clockwise around a circle, each with an outlined head."""
    cx = cy = size / 2
    radius = 9.5
    head_len, head_half = 6.0, 4.5
    strokes = []
    for start in (200.0, 20.0):
        end = start + 125.0
        steps = 40
        arc = []
        for i in range(steps + 1):
            a = math.radians(start + (end - start) * i / steps)
            arc.append((cx + radius * math.cos(a), cy + radius * math.sin(a)))
        strokes.append((arc, False))
        # The head sits on the arc's end and points along the direction of travel.
        a = math.radians(end)
        px, py = cx + radius * math.cos(a), cy + radius * math.sin(a)
        tx, ty = -math.sin(a), math.cos(a)
        nx, ny = math.cos(a), math.sin(a)
        head = [(px + nx * head_half, py + ny * head_half),
                (px + tx * head_len, py + ty * head_len),
                (px - nx * head_half, py - ny * head_half)]
        strokes.append((head, True))
    return strokes


def cross(size):
    """A diagonal cross drawn as the outline of its two bars."""
    c = size / 2
    arm, half = 12.0, 3.0
    plus = [(half, arm), (half, half), (arm, half), (arm, -half), (half, -half),
            (half, -arm), (-half, -arm), (-half, -half), (-arm, -half),
            (-arm, half), (-half, half), (-half, arm)]
    k = math.sqrt(0.5)
    return [([(c + (x - y) * k, c + (x + y) * k) for x, y in plus], True)]


# --- drawing --------------------------------------------------------------

def stroke(draw, points, closed, colour, width):
    """Draws a polyline with round joints and caps, at drawing scale."""
    pts = [(x * SCALE, y * SCALE) for x, y in points]
    w = max(1, round(width * SCALE))
    if closed:
        pts = pts + pts[:2]
    draw.line(pts, fill=colour, width=w, joint="curve")
    r = w / 2
    ends = [] if closed else [pts[0], pts[-1]]
    for x, y in ends:
        draw.ellipse((x - r, y - r, x + r, y + r), fill=colour)


def render(size, shape, colour, width):
    big = Image.new("RGB", (size * SCALE, size * SCALE), (0, 0, 0))
    draw = ImageDraw.Draw(big)
    for points, closed in shape(size):
        stroke(draw, points, closed, colour, width)
    return big


def picture(size, shape, colour, lit_colour, lit):
    if not lit:
        big = render(size, shape, colour, LINE)
    else:
        sharp = render(size, shape, lit_colour, LINE_LIT)
        glow = render(size, shape, lit_colour, GLOW_LINE)
        glow = glow.filter(ImageFilter.GaussianBlur(GLOW_BLUR * SCALE))
        glow = glow.point(lambda v: int(v * GLOW_STRENGTH))
        big = ImageChops.screen(glow, sharp)
    return big.resize((size, size), Image.LANCZOS)


# --- the program icon -----------------------------------------------------
# Designed on a 64-unit square: a black rounded square with a white globe
# inside a glowing yellow lens ring. The same design is drawn as PNGs at the
# sizes of the hicolor icon theme and written out as a scalable SVG.

ICON_UNITS = 64
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
ICON_CORNER = 12
LENS = 21            # radius of the lens ring's centre line
LENS_LINE = 4.0
GLOBE = LENS - 5     # outer radius of the globe's rim
GLOBE_LINE = 2.0
HALO_BLUR = 2.5
HALO_STRENGTH = 0.8


def globe():
    """The globe as strokes on the centre lines of its lines: ("ellipse", cx,
    cy, rx, ry) and ("line", x0, y0, x1, y1), in icon units."""
    c = ICON_UNITS / 2
    g = GLOBE
    inner = GLOBE_LINE / 2
    strokes = [("ellipse", c, c, g - inner, g - inner), ("line", c - g, c, c + g, c)]
    # Two parallels, half-way to the poles.
    for dy in (-0.5, 0.5):
        half = g * math.sqrt(1 - dy * dy)
        strokes.append(("line", c - half, c + dy * g, c + half, c + dy * g))
    # The meridians, as one narrow ellipse.
    strokes.append(("ellipse", c, c, g * 0.45 - inner, g - inner))
    return strokes


def icon(size):
    # Lines stay at least one pixel wide in the smallest sizes.
    k = size * SCALE / ICON_UNITS
    def line_width(units):
        return max(units * k, SCALE)

    s = size * SCALE
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    draw.rounded_rectangle((0, 0, s - 1, s - 1), radius=ICON_CORNER * k, fill=(0, 0, 0, 255))

    w = round(line_width(GLOBE_LINE))
    for kind, *v in globe():
        if kind == "line":
            draw.line([u * k for u in v], fill=WHITE_LIT, width=w)
        else:
            cx, cy, rx, ry = (u * k for u in v)
            draw.ellipse((cx - rx - w / 2, cy - ry - w / 2, cx + rx + w / 2, cy + ry + w / 2),
                         outline=WHITE_LIT, width=w)

    # The lens ring, with a glow.
    c = s / 2
    ring = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    rw = round(line_width(LENS_LINE))
    outer = LENS * k + rw / 2
    ImageDraw.Draw(ring).ellipse((c - outer, c - outer, c + outer, c + outer),
                                 outline=YELLOW_LIT + (255,), width=rw)
    halo = ring.filter(ImageFilter.GaussianBlur(HALO_BLUR * k))
    halo.putalpha(halo.getchannel("A").point(lambda v: int(v * HALO_STRENGTH)))
    img.alpha_composite(halo)
    img.alpha_composite(ring)

    # The halo must not spill past the black square.
    mask = Image.new("L", (s, s), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, s - 1, s - 1), radius=ICON_CORNER * k, fill=255)
    img.putalpha(ImageChops.multiply(img.getchannel("A"), mask))
    return img.resize((size, size), Image.LANCZOS)


def icon_svg():
    def colour(rgb):
        return "#%02x%02x%02x" % rgb

    def number(v):
        return ("%.3f" % v).rstrip("0").rstrip(".")

    c = number(ICON_UNITS / 2)
    u = number(ICON_UNITS)
    lines = []
    for kind, *v in globe():
        v = [number(x) for x in v]
        if kind == "line":
            lines.append('    <line x1="%s" y1="%s" x2="%s" y2="%s"/>' % tuple(v))
        else:
            lines.append('    <ellipse cx="%s" cy="%s" rx="%s" ry="%s"/>' % tuple(v))
    ring = '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="%s"' % (
        c, c, number(LENS), colour(YELLOW_LIT), number(LENS_LINE))
    return "\n".join([
        '<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s" viewBox="0 0 %s %s">' % (u, u, u, u),
        '  <defs>',
        '    <clipPath id="square"><rect width="%s" height="%s" rx="%s"/></clipPath>' % (u, u, number(ICON_CORNER)),
        '    <filter id="halo" x="-25%%" y="-25%%" width="150%%" height="150%%">'
        '<feGaussianBlur stdDeviation="%s"/></filter>' % number(HALO_BLUR),
        '  </defs>',
        '  <g clip-path="url(#square)">',
        '    <rect width="%s" height="%s" rx="%s" fill="#000000"/>' % (u, u, number(ICON_CORNER)),
        '    <g fill="none" stroke="%s" stroke-width="%s">' % (colour(WHITE_LIT), number(GLOBE_LINE)),
    ] + ["  " + line for line in lines] + [
        '    </g>',
        '    %s filter="url(#halo)" opacity="%s"/>' % (ring, number(HALO_STRENGTH)),
        '    %s/>' % ring,
        '  </g>',
        '</svg>',
        ''])


def icon_path(size):
    """Where an icon size goes, as in the hicolor theme; None: the scalable one."""
    folder = "scalable" if size is None else "%dx%d" % (size, size)
    name = "kormolens.svg" if size is None else "kormolens.png"
    return os.path.join("icons", "hicolor", folder, "apps", name)


BUTTONS = [
    # normal file, hover file, size, shape, colour, hover colour
    ("back.jpg", "back_act.jpg", 30, triangle_left, YELLOW, YELLOW_LIT),
    ("forward.jpg", "forward_act.jpg", 30, triangle_right, YELLOW, YELLOW_LIT),
    ("home.jpg", "home_act.jpg", 30, house, WHITE, WHITE_LIT),
    ("go.bmp", "go_act.bmp", 35, arrow_right, WHITE, WHITE_LIT),
    ("ref.bmp", "refa.bmp", 35, refresh, WHITE, WHITE_LIT),
    ("st.bmp", "sta.bmp", 35, cross, WHITE, WHITE_LIT),
]


def save(img, name):
    path = os.path.join(HERE, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if name.endswith(".jpg"):
        # Baseline, full-resolution colour: thin yellow lines lose their
        # colour when the chroma is subsampled.
        img.save(path, "JPEG", quality=92, subsampling=0, progressive=False, optimize=False)
    else:
        img.save(path)


def main():
    for normal, hover, size, shape, colour, lit_colour in BUTTONS:
        save(picture(size, shape, colour, lit_colour, False), normal)
        save(picture(size, shape, colour, lit_colour, True), hover)
    for size in ICON_SIZES:
        save(icon(size), icon_path(size))
    svg = os.path.join(HERE, icon_path(None))
    os.makedirs(os.path.dirname(svg), exist_ok=True)
    with open(svg, "w", encoding="utf-8") as f:
        f.write(icon_svg())


if __name__ == "__main__":
    main()
