#!/usr/bin/python3
"""Draws the toolbar pictures and the program icon into this directory.

The generated files are kept in the repository, so building the browser does
not need Python; run this script again only after changing the artwork:

    /usr/bin/python3 assets/make_pictures.py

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


def icon(size=64):
    s = size * SCALE
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    draw.rounded_rectangle((0, 0, s - 1, s - 1), radius=12 * SCALE, fill=(0, 0, 0, 255))

    c = s / 2
    lens = 21 * SCALE
    # A globe: its rim, the equator, two parallels and two meridians.
    w = round(2.0 * SCALE)
    g = lens - 5 * SCALE
    draw.ellipse((c - g, c - g, c + g, c + g), outline=WHITE_LIT, width=w)
    draw.line((c - g, c, c + g, c), fill=WHITE_LIT, width=w)
    for dy in (-0.5, 0.5):
        y = c + dy * g
        half = g * math.sqrt(1 - dy * dy)
        draw.line((c - half, y, c + half, y), fill=WHITE_LIT, width=w)
    m = g * 0.45
    draw.ellipse((c - m, c - g, c + m, c + g), outline=WHITE_LIT, width=w)

    # The lens ring around it, in the toolbar's yellow, with a glow.
    ring = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    rd = ImageDraw.Draw(ring)
    rw = round(4.0 * SCALE)
    rd.ellipse((c - lens - rw / 2, c - lens - rw / 2, c + lens + rw / 2, c + lens + rw / 2),
               outline=YELLOW_LIT + (255,), width=rw)
    halo = ring.filter(ImageFilter.GaussianBlur(2.5 * SCALE))
    halo.putalpha(halo.getchannel("A").point(lambda v: int(v * 0.8)))
    img.alpha_composite(halo)
    img.alpha_composite(ring)

    # The halo must not spill past the black square.
    mask = Image.new("L", (s, s), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, s - 1, s - 1), radius=12 * SCALE, fill=255)
    img.putalpha(ImageChops.multiply(img.getchannel("A"), mask))
    return img.resize((size, size), Image.LANCZOS)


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
    save(icon(), "kormolens.png")


if __name__ == "__main__":
    main()
