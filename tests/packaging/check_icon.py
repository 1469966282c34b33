#!/usr/bin/env python3
"""The icon shows the glyph it is drawn from.

usage: check_icon.py ICON.png SIZE FONT.txt CODE

Reads the PNG (8-bit RGBA, as the icon tool writes it), checks its size, then samples the
picture at the centre of every dot of the glyph's ink box (the glyph's picture in the
built-in font's text source) and checks that ink is bright white and blank is the blue of
the tile, and that the corners are transparent."""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"FAIL: {path} is not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        sys.exit(f"FAIL: {path}: not 8-bit RGBA without interlace")
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if f == 1:
                line[x] = (line[x] + a) & 0xFF
            elif f == 2:
                line[x] = (line[x] + b) & 0xFF
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def glyph(font_txt, code):
    lines = open(font_txt).read().splitlines()
    for i, line in enumerate(lines):
        if line.split(";")[0].split() == ["code", str(code)]:
            return lines[i + 1:i + 17]
    sys.exit(f"FAIL: no code {code} in {font_txt}")


def main():
    path, size, font_txt, code = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    width, height, rows = read_png(path)
    if (width, height) != (size, size):
        sys.exit(f"FAIL: {path} is {width}x{height}, not {size}x{size}")
    picture = glyph(font_txt, code)
    inked = [(r, c) for r in range(16) for c in range(8) if picture[r][c] == "#"]
    top, bottom = min(r for r, _ in inked), max(r for r, _ in inked)
    left, right = min(c for _, c in inked), max(c for _, c in inked)
    n_rows, n_cols = bottom - top + 1, right - left + 1
    dot = max(1, size * 3 // 4 // max(n_rows, n_cols))
    x0, y0 = (size - n_cols * dot) // 2, (size - n_rows * dot) // 2

    def pixel(x, y):
        return tuple(rows[y][x * 4:x * 4 + 4])

    wrong = []
    for r in range(n_rows):
        for c in range(n_cols):
            want = (255, 255, 255, 255) if picture[top + r][left + c] == "#" else (0, 0, 170, 255)
            x, y = x0 + c * dot + dot // 2, y0 + r * dot + dot // 2
            if pixel(x, y) != want:
                wrong.append(f"dot {r},{c} at {x},{y} is {pixel(x, y)}, not {want}")
    for x, y in ((0, 0), (size - 1, 0), (0, size - 1), (size - 1, size - 1)):
        if pixel(x, y)[3] != 0:
            wrong.append(f"corner {x},{y} is not transparent")
    if wrong:
        sys.exit("FAIL: " + path + ":\n  " + "\n  ".join(wrong[:10]))
    print(f"ok: {path}: {size}x{size}, glyph {code} in {n_rows}x{n_cols} dots of {dot} pixels")


main()
