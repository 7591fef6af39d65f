#!/usr/bin/env python3
"""Draws Padwright's pointer images and its window icon (standard library only).

    resources/HAND-M.CUR   the hand shown over the buttons: Windows cursor, 32x32, hotspot at the fingertip
    resources/drag.ico     the pointer shown while a list row is dragged: Windows icon, 32x32
    resources/padwright.png  the window icon, 32x32

The generated files are committed; run this again only after changing a drawing.
"""

import os
import struct
import zlib

# '#' outline, 'W' white, 'G' grey, '.' transparent; rows shorter than 32 are padded.
HAND = [
    ".....##",
    "....#WW#",
    "....#WW#",
    "....#WW#",
    "....#WW#",
    "....#WW###",
    "....#WW#WW###",
    "....#WW#WW#WW##",
    "....#WW#WW#WW#WW#",
    ".##.#WW#WW#WW#WW#",
    "#WW##WWWWWWWWWWW#",
    "#WWW#WWWWWWWWWWW#",
    ".#WWWWWWWWWWWWWW#",
    "..#WWWWWWWWWWWWW#",
    "..#WWWWWWWWWWWWW#",
    "...#WWWWWWWWWWW#",
    "...#WWWWWWWWWWW#",
    "....#WWWWWWWWW#",
    "....#WWWWWWWWW#",
    "....###########",
]
HAND_HOTSPOT = (5, 0)

DRAG = [
    "#",
    "##",
    "#W#",
    "#WW#",
    "#WWW#",
    "#WWWW#",
    "#WWWWW#",
    "#WWWWWW#",
    "#WWWWWWW#",
    "#WWWWWWWW#",
    "#WWWWW#####",
    "#WW#WW#",
    "#W#.#WW#",
    "##..#WW#",
    "#....#WW#",
    ".....#WW#.#########",
    "......##..#WWWWWW##",
    "..........#WWWWWW#W#",
    "..........#WWWWWW####",
    "..........#WWWWWWWWW#",
    "..........#WGGGGGGGW#",
    "..........#WWWWWWWWW#",
    "..........#WGGGGGGGW#",
    "..........#WWWWWWWWW#",
    "..........#WGGGGGGGW#",
    "..........#WWWWWWWWW#",
    "..........###########",
]

COLOURS = {
    "#": (0x1A, 0x1A, 0x1A, 0xFF),
    "W": (0xFF, 0xFF, 0xFF, 0xFF),
    "G": (0x8C, 0x96, 0xA5, 0xFF),
    ".": (0, 0, 0, 0),
}


def pixels_from_drawing(drawing, size=32):
    rows = [row.ljust(size, ".") for row in drawing]
    rows += ["." * size] * (size - len(rows))
    return [[COLOURS[c] for c in row] for row in rows]


def windows_icon_file(pixels, kind, hotspot=(0, 0)):
    """A .ico (kind 1) or .cur (kind 2) holding one 32-bit image with its AND mask."""
    size = len(pixels)
    xor = bytearray()
    for row in reversed(pixels):  # bottom-up
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    if kind == 2:
        field1, field2 = hotspot
    else:
        field1, field2 = 1, 32  # planes, bits per pixel
    directory = struct.pack("<HHH", 0, kind, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, field1, field2, len(image), 6 + 16)
    return directory + entry + image


def png_file(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    height = len(pixels)
    width = len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for pixel in row:
            raw += bytes(pixel)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def icon_pixels(size=32):
    """A blue rounded tile with white bars in aligned columns: text laid out at fixed widths."""
    blue = (0x2F, 0x5F, 0xA7, 0xFF)
    white = (0xFF, 0xFF, 0xFF, 0xFF)
    pale = (0xBF, 0xD3, 0xF0, 0xFF)
    clear = (0, 0, 0, 0)
    radius = 6
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            dx = max(radius - x, x - (size - 1 - radius), 0)
            dy = max(radius - y, y - (size - 1 - radius), 0)
            row.append(blue if dx * dx + dy * dy <= radius * radius else clear)
        pixels.append(row)
    columns = [(5, 12), (14, 20), (22, 27)]
    lengths = [(7, 4, 5), (5, 6, 3), (6, 3, 5), (4, 5, 4), (7, 6, 2)]
    for line, widths in enumerate(lengths):
        y = 6 + line * 4
        for (start, end), width in zip(columns, widths):
            for x in range(start, min(start + width, end)):
                for dy in (0, 1):
                    pixels[y + dy][x] = white
            for x in range(min(start + width, end), end):
                pixels[y + 1][x] = pale  # the padding
    return pixels


def main():
    resources = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    os.makedirs(resources, exist_ok=True)
    with open(os.path.join(resources, "HAND-M.CUR"), "wb") as out:
        out.write(windows_icon_file(pixels_from_drawing(HAND), 2, HAND_HOTSPOT))
    with open(os.path.join(resources, "drag.ico"), "wb") as out:
        out.write(windows_icon_file(pixels_from_drawing(DRAG), 1))
    with open(os.path.join(resources, "padwright.png"), "wb") as out:
        out.write(png_file(icon_pixels()))


if __name__ == "__main__":
    main()
