#!/usr/bin/env python3
"""Draws the program's artwork: icon 159 and the pictures of the window.

The files this writes are checked in, so the build needs no Python; run it
again (python3 resources/artwork/make_artwork.py) after changing a drawing.
Everything is plain geometry in a few flat colours, smoothed by sampling
each pixel 4 x 4 times, and the letters are strokes from the table below,
so the output is the same on every machine (no system fonts are used).

Each picture is drawn three times, for 100, 150 and 200 % display scale
(the geometry multiplied by 1, 1.5 and 2, never a stretched copy): the
window picks the one nearest its control's size. At 100 %: header 241x49,
notice picture 168x32, the maker's name on the footer 40x10; icon 16, 32
and 48. The bars and the footer strip are plain shapes that the window
draws itself at any size. The bitmaps are drawn on the dialog's face
colour (the maker's name on the footer's navy) so they sit flush.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

NAVY = (0x1F, 0x3A, 0x5F)
TEAL = (0x2A, 0x9D, 0x8F)
SKY = (0xE8, 0xF1, 0xF8)
WHITE = (0xFF, 0xFF, 0xFF)
GREY = (0xB8, 0xC4, 0xCE)
GREY_TEXT = (0x6B, 0x7B, 0x8C)
FACE = (0xF0, 0xF0, 0xF0)

SAMPLES = 4


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def coverage(shape, x, y):
    """How much of pixel (x, y) the shape covers, 0..1."""
    hits = 0
    for i in range(SAMPLES):
        for j in range(SAMPLES):
            if shape(x + (i + 0.5) / SAMPLES, y + (j + 0.5) / SAMPLES):
                hits += 1
    return hits / (SAMPLES * SAMPLES)


# --- shapes -----------------------------------------------------------------

def rounded_square(left, top, size, radius):
    def inside(fx, fy):
        x, y = fx - left, fy - top
        if not (0 <= x <= size and 0 <= y <= size):
            return False
        cx = min(max(x, radius), size - radius)
        cy = min(max(y, radius), size - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
    return inside


def up_arrow(left, top, size):
    """An upward arrow in a size x size box: 'update'."""
    mid = left + size / 2

    def inside(fx, fy):
        y = fy - top
        head_top, head_bottom = size * 0.2, size * 0.55
        if head_top <= y <= head_bottom and abs(fx - mid) <= (y - head_top) * 0.95:
            return True
        return head_bottom < y <= size * 0.8 and abs(fx - mid) <= size * 0.12
    return inside


def disc(cx, cy, r):
    return lambda fx, fy: (fx - cx) ** 2 + (fy - cy) ** 2 <= r * r


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0 if length == 0 else max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / length))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


# Letters as strokes on a 4 x 6 grid (y down); each entry is a list of
# polylines.
_O = [(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)]
STROKES = {
    "Q": [_O, [(2.6, 4.6), (4.3, 6.3)]],
    "O": [_O],
    "0": [_O],
    "7": [[(0, 0), (4, 0), (1.5, 6)]],
    "6": [[(3.6, 0.4), (2.4, 0), (1.2, 0.4), (0.3, 1.6), (0, 3), (0, 5), (1, 6), (3, 6), (4, 5), (4, 4),
           (3, 3), (1, 3), (0, 4)]],
    "F": [[(4, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]],
    "W": [[(0, 0), (1, 6), (2, 2.5), (3, 6), (4, 0)]],
    "U": [[(0, 0), (0, 5), (1, 6), (3, 6), (4, 5), (4, 0)]],
    "P": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)]],
    "D": [[(0, 0), (0, 6), (2.5, 6), (4, 4.5), (4, 1.5), (2.5, 0), (0, 0)]],
    "A": [[(0, 6), (2, 0), (4, 6)], [(0.7, 4), (3.3, 4)]],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "C": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5)]],
    "R": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)], [(2, 3), (4, 6)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    " ": [],
}


def text_shape(text, left, top, height, stroke, spacing=1.6):
    """Strokes of `text` with letters `height` pixels tall."""
    unit = height / 6
    segments = []
    for index, letter in enumerate(text):
        x0 = left + index * (4 + spacing) * unit
        for line in STROKES[letter]:
            for (ax, ay), (bx, by) in zip(line, line[1:]):
                segments.append((x0 + ax * unit, top + ay * unit, x0 + bx * unit, top + by * unit))
    half = stroke / 2
    margin = half + 1

    def inside(fx, fy):
        for ax, ay, bx, by in segments:
            if min(ax, bx) - margin <= fx <= max(ax, bx) + margin and min(ay, by) - margin <= fy <= max(ay, by) + margin:
                if segment_distance(fx, fy, ax, ay, bx, by) <= half:
                    return True
        return False
    return inside


def text_width(text, height, spacing=1.6):
    unit = height / 6
    return (len(text) * (4 + spacing) - spacing) * unit


# --- files ------------------------------------------------------------------

def write_bmp(name, width, height, pixel):
    """24-bit bottom-up BMP; pixel(x, y) returns (r, g, b) with y from the top."""
    row_size = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header + info + data)


def program_mark(left, top, size):
    """The program's mark: (tile, arrow) shapes."""
    return rounded_square(left, top, size, size / 5), up_arrow(left, top, size)


def icon_image(size):
    tile, arrow = program_mark(0, 0, size)
    xor = bytearray()
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        row_mask = bytearray(mask_row)
        for x in range(size):
            alpha = coverage(tile, x, y)
            r, g, b = mix(NAVY, TEAL, coverage(arrow, x, y))
            if alpha == 0:
                row_mask[x // 8] |= 0x80 >> (x % 8)
            xor += bytes((b, g, r, round(alpha * 255)))
        mask += row_mask
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + xor + mask


def write_ico(name, sizes):
    images = [icon_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out + b"".join(images))


# --- the pictures -----------------------------------------------------------

def header(scale):
    """The mark, "Q760" with a thin teal rule, and "FW UPDATE" below."""
    tile_shape, arrow = program_mark(6 * scale, 6 * scale, 37 * scale)
    title = text_shape("Q760", 56 * scale, 9 * scale, 18 * scale, 3.0 * scale)
    title_width = text_width("Q760", 18 * scale)
    subtitle = text_shape("FW UPDATE", 56.5 * scale, 36 * scale, 7 * scale, 1.3 * scale)
    rule_top, rule_bottom = round(31 * scale), round(32 * scale)

    def pixel(x, y):
        tile = coverage(tile_shape, x, y)
        if tile > 0:
            return mix(FACE, mix(NAVY, TEAL, coverage(arrow, x, y)), tile)
        if 56 * scale <= x <= 56 * scale + title_width and rule_top <= y < rule_bottom:
            return TEAL
        covered = coverage(title, x, y)
        if covered > 0:
            return mix(FACE, NAVY, covered)
        return mix(FACE, GREY_TEXT, coverage(subtitle, x, y))
    return pixel


def notice(scale):
    """Above the notice: a round "i" mark between two short grey rules."""
    ring = disc(84 * scale, 16 * scale, 11.5 * scale)
    dot = disc(84 * scale, 10 * scale, 1.7 * scale)

    def stem(fx, fy):
        return abs(fx - 84 * scale) <= 1.4 * scale and 13.5 * scale <= fy <= 23 * scale
    rule_top, rule_bottom = round(16 * scale), round(17 * scale)

    def pixel(x, y):
        colour = mix(FACE, TEAL, coverage(ring, x, y))
        colour = mix(colour, WHITE, max(coverage(dot, x, y), coverage(stem, x, y)))
        if (40 * scale <= x < 64 * scale or 104 * scale <= x < 128 * scale) and rule_top <= y < rule_bottom:
            return mix(FACE, GREY, 0.9)
        return colour
    return pixel


def footer_maker(scale):
    """The maker's name, light on the footer's navy band."""
    name = text_shape("CORVANE", 1 * scale, 2 * scale, 6 * scale, 1.1 * scale)
    return lambda x, y: mix(NAVY, SKY, coverage(name, x, y))


# File name, size at 100 % and drawing of each picture; the resource script
# names the files, the window knows the sizes only from the bitmaps.
PICTURES = [("header", 241, 49, header), ("notice", 168, 32, notice), ("footer_maker", 40, 10, footer_maker)]
SCALES = [(100, 1.0), (150, 1.5), (200, 2.0)]


if __name__ == "__main__":
    write_ico("app.ico", [16, 32, 48])
    for base, width, height, drawing in PICTURES:
        for percent, scale in SCALES:
            name = base + (".bmp" if percent == 100 else "_%d.bmp" % percent)
            write_bmp(name, round(width * scale), round(height * scale), drawing(scale))
