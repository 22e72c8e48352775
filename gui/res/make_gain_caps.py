#!/usr/bin/env python3
"""Draws the three gain-fader caps the skin embeds: 18 x 18 px, 24-bit uncompressed BMP files.

Each is a dark square cap with a light rim and a horizontal centre line in the theme's colour.
Run it in this folder to make the files anew; the build embeds whatever files are here.
"""
import struct

SIZE = 18
CAPS = {
    "gain_knob_gold.bmp": (161, 130, 0),
    "gain_knob_grey.bmp": (140, 140, 132),
    "gain_knob_light_grey.bmp": (152, 152, 144),
}


def pixel(x, y, line):
    last = SIZE - 1
    if x in (0, last) or y in (0, last):
        # the rim: lit from the top left
        return (200, 200, 200) if (x == 0 or y == 0) else (120, 120, 124)
    if x in (1, last - 1) or y in (1, last - 1):
        return (70, 70, 74)
    if y in (8, 9) and 2 <= x <= last - 2:
        return line
    # the face: a little lighter towards the top
    v = 52 - (y * 20) // SIZE
    return (v, v, v + 3)


def bmp(line):
    row = SIZE * 3
    pad = (4 - row % 4) % 4
    data = bytearray()
    for y in range(SIZE - 1, -1, -1):  # bottom-up rows
        for x in range(SIZE):
            r, g, b = pixel(x, y, line)
            data += bytes((b, g, r))
        data += bytes(pad)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + bytes(data)


for name, line in CAPS.items():
    with open(name, "wb") as f:
        f.write(bmp(line))
