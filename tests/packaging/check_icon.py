#!/usr/bin/env python3
"""The icon shows the glyph it is drawn from.

usage: check_icon.py ICON.png SIZE FONT.txt CODE

Reads the PNG (8-bit RGBA, as the icon tool writes it), checks its size, then samples the
picture at the centre of every dot of the glyph's ink box (the glyph's picture in the
built-in font's text source) and checks that ink is bright white and blank is the blue of
the tile, and that the corners are transparent."""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shared"))
from png_rows import png_rows  # noqa: E402


def read_png(path):
    try:
        width, height, colour, rows = png_rows(path)
    except ValueError as e:
        sys.exit(f"FAIL: {path} is not a PNG" if str(e) == "not a PNG"
                 else f"FAIL: {path}: not 8-bit RGBA without interlace")
    if colour != 6:
        sys.exit(f"FAIL: {path}: not 8-bit RGBA without interlace")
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
