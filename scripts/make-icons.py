#!/usr/bin/env python3
"""Draws Sendara's icon (a vertical bookmark ribbon, 16x16 and 32x32) and the view's cursor (an
I-beam lying across the column, for text that runs top to bottom) and writes them as
resources/Sendara.ico and resources/view.cur; then reads the icon back and writes it as the PNG
files of the desktop entry, resources/Sendara-SIZE.png (16 and 32 as drawn, 64 and 128 enlarged
pixel for pixel). Run it from anywhere; it needs only python3."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources")

# Colours as (red, green, blue, alpha).
PAPER = (0xF4, 0xEC, 0xD8, 0xFF)
RIBBON = (0xB8, 0x38, 0x30, 0xFF)
EDGE = (0x70, 0x20, 0x20, 0xFF)
CORD = (0xD0, 0xA0, 0x30, 0xFF)
CLEAR = (0, 0, 0, 0)


def bookmark(size):
    """A rows-of-RGBA picture, top row first: a ribbon with a notched tail and a cord on top."""
    s = size / 32.0
    px = [[CLEAR] * size for _ in range(size)]
    left, right = int(9 * s), int(23 * s)
    top, bottom = int(6 * s), size - 1
    notch = int(5 * s)
    mid = (left + right - 1) / 2.0
    for y in range(top, bottom + 1):
        for x in range(left, right):
            # The tail: a V cut into the bottom end.
            depth = bottom - y
            if depth < notch and abs(x - mid) < (notch - depth) * (right - left) / (2.0 * notch):
                continue
            edge = x in (left, right - 1) or y == top
            px[y][x] = EDGE if edge else RIBBON
    # A pale label on the ribbon, where a title would be written.
    for y in range(top + int(4 * s), top + int(14 * s)):
        for x in range(left + int(3 * s), right - int(3 * s)):
            px[y][x] = PAPER
    # The cord rising from the top edge.
    cx = int(mid)
    for y in range(0, top):
        for x in (cx, cx + 1) if size >= 32 else (cx,):
            px[y][x] = CORD
    return px


def bgra(c):
    r, g, b, a = c
    return bytes((b, g, r, a))


def dib32(px):
    size = len(px)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b"".join(bgra(px[y][x]) for y in reversed(range(size)) for x in range(size))
    row_bytes = ((size + 31) // 32) * 4
    andmask = b""
    for y in reversed(range(size)):
        row = bytearray(row_bytes)
        for x in range(size):
            if px[y][x][3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        andmask += bytes(row)
    return header + xor + andmask


def write_ico(path, images):
    count = len(images)
    out = struct.pack("<HHH", 0, 1, count)
    offset = 6 + 16 * count
    blobs = []
    for px in images:
        blob = dib32(px)
        size = len(px)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    with open(path, "wb") as f:
        f.write(out + b"".join(blobs))


def ibeam():
    """32x32 cells: 'B' black, 'W' white, ' ' transparent. A horizontal I-beam, hot spot centre."""
    grid = [[" "] * 32 for _ in range(32)]
    y0, x0, x1 = 16, 6, 26
    for x in range(x0, x1 + 1):
        grid[y0][x] = "B"
    for y in range(y0 - 4, y0 + 5):
        grid[y][x0] = "B"
        grid[y][x1] = "B"
    # A white outline keeps the beam visible on dark backgrounds.
    black = [(y, x) for y in range(32) for x in range(32) if grid[y][x] == "B"]
    for y, x in black:
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                yy, xx = y + dy, x + dx
                if 0 <= yy < 32 and 0 <= xx < 32 and grid[yy][xx] == " ":
                    grid[yy][xx] = "W"
    return grid, (x0 + x1) // 2, y0


def write_cur(path):
    grid, hx, hy = ibeam()
    size = 32
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    row_bytes = 4
    xor = b""
    andmask = b""
    for y in reversed(range(size)):
        xr = bytearray(row_bytes)
        ar = bytearray(row_bytes)
        for x in range(size):
            c = grid[y][x]
            if c == "W":
                xr[x // 8] |= 0x80 >> (x % 8)
            elif c == " ":
                ar[x // 8] |= 0x80 >> (x % 8)
        xor += bytes(xr)
        andmask += bytes(ar)
    blob = header + palette + xor + andmask
    out = struct.pack("<HHH", 0, 2, 1)
    out += struct.pack("<BBBBHHII", size, size, 2, 0, hx, hy, len(blob), 6 + 16)
    with open(path, "wb") as f:
        f.write(out + blob)


def read_ico(path):
    """{size: rows of RGBA, top row first} of the 32-bit images of an icon file."""
    with open(path, "rb") as f:
        data = f.read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    if kind != 1:
        raise ValueError("%s is not an icon file" % path)
    images = {}
    for i in range(count):
        _, _, _, _, _, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        header, width, height, _, depth = struct.unpack_from("<IiiHH", data, offset)
        if depth != 32 or height != 2 * width:
            continue  # only the 32-bit images this project draws
        pixels = data[offset + header:offset + header + width * width * 4]
        rows = []
        for y in reversed(range(width)):  # bottom-up in the file
            row = pixels[y * width * 4:(y + 1) * width * 4]
            rows.append([(row[x + 2], row[x + 1], row[x], row[x + 3]) for x in range(0, len(row), 4)])
        images[width] = rows
    return images


def enlarge(rows, factor):
    return [[c for c in row for _ in range(factor)] for row in rows for _ in range(factor)]


def write_png(path, rows):
    """An 8-bit RGBA PNG, no interlace, every row unfiltered."""
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + b"".join(bytes(c) for c in row) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def main():
    ico = os.path.join(OUT, "Sendara.ico")
    write_ico(ico, [bookmark(16), bookmark(32)])
    write_cur(os.path.join(OUT, "view.cur"))
    images = read_ico(ico)
    for size, rows in ((16, images[16]), (32, images[32]), (64, enlarge(images[32], 2)),
                       (128, enlarge(images[32], 4))):
        write_png(os.path.join(OUT, "Sendara-%d.png" % size), rows)


if __name__ == "__main__":
    main()
