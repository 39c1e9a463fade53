#!/usr/bin/env python3
"""Draws the program's artwork: icon 159 and bitmaps 160-164.

The files this writes are checked in, so the build needs no Python; run it
again (python3 resources/artwork/make_artwork.py) after changing a drawing.
Everything is drawn from a few flat colours with plain geometry, so the
output is the same on every machine.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

NAVY = (0x1F, 0x3A, 0x5F)
TEAL = (0x2A, 0x9D, 0x8F)
SKY = (0xE8, 0xF1, 0xF8)
WHITE = (0xFF, 0xFF, 0xFF)
GREY = (0xB8, 0xC4, 0xCE)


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


def icon_pixel(size):
    """A rounded navy tile with a teal upward arrow: 'update'."""
    def pixel(x, y):
        r = size // 6
        inside = True
        for cx, cy in ((r, r), (size - 1 - r, r), (r, size - 1 - r), (size - 1 - r, size - 1 - r)):
            if (x < r or x > size - 1 - r) and (y < r or y > size - 1 - r):
                if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
                    inside = False
        if not inside:
            return None
        mid = size / 2
        head_top, head_bottom = size * 0.2, size * 0.55
        if head_top <= y <= head_bottom and abs(x + 0.5 - mid) <= (y - head_top) * 0.9:
            return TEAL + (255,)
        if head_bottom < y <= size * 0.8 and abs(x + 0.5 - mid) <= size * 0.12:
            return TEAL + (255,)
        return NAVY + (255,)
    return pixel


def icon_image(size):
    pixel = icon_pixel(size)
    xor = bytearray()
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        bits = 0
        row_mask = bytearray(mask_row)
        for x in range(size):
            p = pixel(x, y)
            if p is None:
                xor += bytes((0, 0, 0, 0))
                row_mask[x // 8] |= 0x80 >> (x % 8)
            else:
                xor += bytes((p[2], p[1], p[0], p[3]))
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


def header(x, y):
    # Logo mark on the left, a calm wordmark band on the right.
    if 6 <= x < 43 and 6 <= y < 43:
        return icon_pixel(37)(x - 6, y - 6) and icon_pixel(37)(x - 6, y - 6)[:3] or WHITE
    if 52 <= x < 236 and 16 <= y < 22:
        return NAVY
    if 52 <= x < 180 and 28 <= y < 32:
        return TEAL
    return WHITE


def bar(x, y):
    return TEAL if 8 <= y < 12 else WHITE


def notice(x, y):
    # A small shield with a check mark: "keep the power on".
    cx = 84
    if abs(x - cx) < 14 and 3 <= y < 29 and (y < 18 or abs(x - cx) < 14 - (y - 18)):
        return NAVY
    return WHITE


def footer_strip(x, y):
    return NAVY if y >= 6 else SKY


def footer_picture(x, y):
    if y >= 6 and 20 <= x < 164 and (x // 12) % 2 == 0:
        return GREY
    return NAVY if y >= 6 else SKY


if __name__ == "__main__":
    write_ico("app.ico", [16, 32, 48])
    write_bmp("header.bmp", 241, 49, header)
    write_bmp("bar.bmp", 525, 20, bar)
    write_bmp("notice.bmp", 168, 32, notice)
    write_bmp("footer_strip.bmp", 921, 18, footer_strip)
    write_bmp("footer_picture.bmp", 184, 18, footer_picture)
