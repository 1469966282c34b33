#!/usr/bin/env python3
"""Generates platform/rom_fonts.cpp, the emulated adapter's ROM fonts (8x14 and 8x16).

The glyphs come from the code page 437 bitmap fonts of the Debian package
xfonts-terminus-dos (SIL Open Font License 1.1; see platform/rom_fonts.LICENSE).
Those fonts are encoded in IBM437 already, so code c of the ROM table takes the glyph
the font encodes at c. The two codes they lack, 7 (bullet) and 14 (beamed eighth
notes), are taken from the ISO 10646 fonts of the same family and size in the Debian
package xfonts-terminus, at U+2022 and U+266B. Code 0 is blank.

Output layout: 256 glyphs of `height` bytes, code 0 first, one byte per pixel row,
top row first, bit 7 the leftmost pixel.

Only the Python standard library is used; the PCF reader below follows the public
description of the X11 Portable Compiled Format.

Usage: scripts/gen_rom_fonts.py [--src-dir DIR] [--out FILE] [--show CODE...]
"""

import argparse
import gzip
import os
import struct
import sys

# Table types.
PCF_PROPERTIES = 1 << 0
PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_INK_METRICS = 1 << 4
PCF_BDF_ENCODINGS = 1 << 5
PCF_SWIDTHS = 1 << 6
PCF_GLYPH_NAMES = 1 << 7
PCF_BDF_ACCELERATORS = 1 << 8

# Format word.
PCF_FORMAT_MASK = 0xFFFFFF00
PCF_DEFAULT_FORMAT = 0x00000000
PCF_INKBOUNDS = 0x00000200
PCF_ACCEL_W_INKBOUNDS = 0x00000100
PCF_COMPRESSED_METRICS = 0x00000100
PCF_GLYPH_PAD_MASK = 3
PCF_BYTE_MASK = 1 << 2  # set: most significant byte first
PCF_BIT_MASK = 1 << 3  # set: most significant bit first
PCF_SCAN_UNIT_MASK = 3 << 4

SOURCES = {14: "ter-u14n_ibm437.pcf.gz", 16: "ter-u16n_ibm437.pcf.gz"}
# Fonts of the same design and cell, encoded in ISO 10646, for the codes above lack.
SUPPLEMENTS = {14: "ter-u14n_unicode.pcf.gz", 16: "ter-u16n_unicode.pcf.gz"}
# Code page 437 code -> the Unicode character its glyph shows, for the codes taken
# from the supplement.
FROM_SUPPLEMENT = {7: 0x2022, 14: 0x266B}
DEFAULT_SRC_DIR = "/usr/share/fonts/X11/misc"


class PcfError(Exception):
    pass


class Reader:
    """Reads the values of one table in the byte order its format word gives."""

    def __init__(self, data, offset, size, what):
        if offset < 0 or size < 4 or offset + 4 > len(data):
            raise PcfError(f"{what}: table outside the file")
        self.data = data
        self.pos = offset
        # Some compilers state a table size larger than what the file still holds
        # (the last table); what is read must lie inside both.
        self.end = min(offset + size, len(data))
        self.what = what
        # The format word itself is always little-endian.
        (self.format,) = struct.unpack_from("<I", data, offset)
        self.pos += 4
        self.order = ">" if self.format & PCF_BYTE_MASK else "<"

    def take(self, fmt):
        size = struct.calcsize(self.order + fmt)
        if self.pos + size > self.end:
            raise PcfError(f"{self.what}: truncated table")
        values = struct.unpack_from(self.order + fmt, self.data, self.pos)
        self.pos += size
        return values

    def one(self, fmt):
        return self.take(fmt)[0]

    def raw(self, size):
        if size < 0 or self.pos + size > self.end:
            raise PcfError(f"{self.what}: truncated table")
        out = self.data[self.pos:self.pos + size]
        self.pos += size
        return out

    def skip(self, size):
        self.raw(size)


class Metric:
    __slots__ = ("lsb", "rsb", "width", "ascent", "descent", "attrs")

    def __init__(self, lsb, rsb, width, ascent, descent, attrs=0):
        self.lsb, self.rsb, self.width = lsb, rsb, width
        self.ascent, self.descent, self.attrs = ascent, descent, attrs


def read_metric(r, compressed):
    if compressed:
        lsb, rsb, width, ascent, descent = (v - 0x80 for v in r.take("5B"))
        return Metric(lsb, rsb, width, ascent, descent)
    return Metric(*r.take("5hH"))


class PcfFont:
    def __init__(self, data):
        if data[:4] != b"\x01fcp":
            raise PcfError("not a PCF file")
        (count,) = struct.unpack_from("<I", data, 4)
        self.tables = {}
        for i in range(count):
            ttype, fmt, size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
            self.tables[ttype] = (fmt, size, offset)
        self.data = data
        self.properties = self._read_properties()
        self.font_ascent, self.font_descent = self._read_accelerators()
        self.metrics = self._read_metrics()
        self.bitmaps = self._read_bitmaps()
        self.encoding = self._read_encodings()
        if len(self.bitmaps) != len(self.metrics):
            raise PcfError("bitmap and metrics counts differ")

    def _table(self, ttype, what):
        if ttype not in self.tables:
            raise PcfError(f"no {what} table")
        fmt, size, offset = self.tables[ttype]
        r = Reader(self.data, offset, size, what)
        if r.format != fmt:
            raise PcfError(f"{what}: format word does not match the table of contents")
        return r

    def _read_properties(self):
        if PCF_PROPERTIES not in self.tables:
            return {}
        r = self._table(PCF_PROPERTIES, "properties")
        n = r.one("i")
        props = [r.take("ibi") for _ in range(n)]
        if n & 3:
            r.skip(4 - (n & 3))
        string_size = r.one("i")
        strings = r.raw(string_size)

        def cstr(off):
            end = strings.index(b"\0", off)
            return strings[off:end].decode("latin-1")

        out = {}
        for name_off, is_string, value in props:
            out[cstr(name_off)] = cstr(value) if is_string else value
        return out

    def _read_accelerators(self):
        ttype = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in self.tables else PCF_ACCELERATORS
        r = self._table(ttype, "accelerators")
        r.take("8B")  # noOverlap, constantMetrics, terminalFont, constantWidth, inkInside,
        # inkMetrics, drawDirection, padding
        ascent, descent = r.take("ii")
        return ascent, descent

    def _read_metrics(self):
        r = self._table(PCF_METRICS, "metrics")
        compressed = (r.format & PCF_FORMAT_MASK) == PCF_COMPRESSED_METRICS
        count = r.one("h" if compressed else "i")
        return [read_metric(r, compressed) for _ in range(count)]

    def _read_bitmaps(self):
        r = self._table(PCF_BITMAPS, "bitmaps")
        fmt = r.format
        count = r.one("i")
        offsets = r.take(f"{count}i")
        sizes = r.take("4i")
        pad = 1 << (fmt & PCF_GLYPH_PAD_MASK)
        unit = 1 << ((fmt & PCF_SCAN_UNIT_MASK) >> 4)
        blob = bytearray(r.raw(sizes[fmt & PCF_GLYPH_PAD_MASK]))
        msbit = bool(fmt & PCF_BIT_MASK)
        msbyte = bool(fmt & PCF_BYTE_MASK)
        if not msbit:
            blob = bytearray(reverse_bits(b) for b in blob)
        # Bytes within a scan unit are stored in the byte order; we want them in
        # reading order, which is the bit order (most significant first).
        if msbyte != msbit and unit > 1:
            for i in range(0, len(blob) - unit + 1, unit):
                blob[i:i + unit] = blob[i:i + unit][::-1]
        self._blob = bytes(blob)
        return [(off, pad) for off in offsets]

    def _read_encodings(self):
        r = self._table(PCF_BDF_ENCODINGS, "encodings")
        min2, max2, min1, max1, default_char = r.take("5h")
        n = (max2 - min2 + 1) * (max1 - min1 + 1)
        indices = r.take(f"{n}H")
        enc = {}
        for b1 in range(min1, max1 + 1):
            for b2 in range(min2, max2 + 1):
                idx = indices[(b1 - min1) * (max2 - min2 + 1) + (b2 - min2)]
                if idx != 0xFFFF:
                    enc[(b1 << 8) | b2] = idx
        return enc

    def glyph_rows(self, index):
        """Rows of glyph `index` as integers, bit (w-1) the leftmost pixel, plus its metric."""
        m = self.metrics[index]
        off, pad = self.bitmaps[index]
        w = m.rsb - m.lsb
        h = m.ascent + m.descent
        if w < 0 or h < 0:
            raise PcfError(f"glyph {index}: negative size")
        stride = ((w + 7) // 8 + pad - 1) // pad * pad
        rows = []
        for y in range(h):
            start = off + y * stride
            chunk = self._blob[start:start + stride]
            if len(chunk) != stride:
                raise PcfError(f"glyph {index}: bitmap outside the table")
            value = int.from_bytes(chunk, "big") >> (stride * 8 - w) if w else 0
            rows.append(value)
        return m, w, rows


def reverse_bits(b):
    b = ((b & 0xF0) >> 4) | ((b & 0x0F) << 4)
    b = ((b & 0xCC) >> 2) | ((b & 0x33) << 2)
    b = ((b & 0xAA) >> 1) | ((b & 0x55) << 1)
    return b


def check_cell(font, height):
    if font.font_ascent + font.font_descent != height:
        raise PcfError(
            f"font ascent {font.font_ascent} + descent {font.font_descent} != {height}")


def charset(font):
    registry = font.properties.get("CHARSET_REGISTRY", "")
    encoding = font.properties.get("CHARSET_ENCODING", "")
    return registry.upper(), encoding.upper()


def place_glyph(table, font, index, code, height, cell_width):
    """Writes glyph `index` of `font` into the cell of `code`, placed by the font's ascent."""
    m, w, rows = font.glyph_rows(index)
    if m.width != cell_width:
        raise PcfError(f"code {code}: advance width {m.width}, not {cell_width}")
    if m.lsb < 0 or m.rsb > cell_width:
        raise PcfError(f"code {code}: ink outside the {cell_width}-pixel cell")
    top = font.font_ascent - m.ascent
    if top < 0 or top + len(rows) > height:
        raise PcfError(f"code {code}: rows outside the {height}-row cell")
    for y, value in enumerate(rows):
        # Bit 7 is the leftmost pixel of the cell; the bitmap starts at lsb.
        table[code * height + top + y] = (value << (cell_width - m.lsb - w)) & 0xFF


def build_table(font, supplement, height, cell_width=8):
    """256 glyphs of `height` rows; the codes `font` lacks come from `supplement`."""
    check_cell(font, height)
    registry, encoding = charset(font)
    if registry != "IBM" or encoding not in ("437", "CP437"):
        raise PcfError(f"font is encoded as {registry}-{encoding}, not IBM-437")
    check_cell(supplement, height)
    registry, encoding = charset(supplement)
    if registry != "ISO10646" or encoding != "1":
        raise PcfError(f"supplement is encoded as {registry}-{encoding}, not ISO10646-1")
    table = bytearray(256 * height)
    # Code 0 stays blank: the font puts its box for a missing glyph there, while
    # a PC adapter shows NUL as an empty cell.
    for code in range(1, 256):
        index = font.encoding.get(code)
        if index is None:
            if code not in FROM_SUPPLEMENT:
                raise PcfError(f"code {code}: not in the font and no supplement for it")
            char = FROM_SUPPLEMENT[code]
            index = supplement.encoding.get(char)
            if index is None:
                raise PcfError(f"code {code}: U+{char:04X} not in the supplement either")
            place_glyph(table, supplement, index, code, height, cell_width)
        else:
            place_glyph(table, font, index, code, height, cell_width)
    return bytes(table)


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    return PcfFont(data)


def show(table, height, code):
    out = [f"code {code}:"]
    for y in range(height):
        b = table[code * height + y]
        out.append(f"  {b:02X} " + "".join("#" if b & (0x80 >> x) else "." for x in range(8)))
    return "\n".join(out)


def emit_cpp(tables):
    lines = [
        "// Generated by scripts/gen_rom_fonts.py: do not edit by hand.",
        "// The emulated adapter's ROM fonts, code page 437, 8x14 and 8x16.",
        "// Glyph data converted from the code page 437 bitmap fonts of Terminus Font",
        "// (Debian package xfonts-terminus-dos; codes 7 and 14 from its ISO 10646 fonts in",
        "// xfonts-terminus), Copyright (c) 2010-2014 Dimitar Toshkov Zhekov,",
        "// licensed under the SIL Open Font License 1.1: see rom_fonts.LICENSE beside this file.",
        "// Layout: 256 glyphs of height bytes, code 0 first, top row first, bit 7 leftmost.",
        "#include <array>",
        "#include <cstdint>",
        "",
        '#include "kalvoset/platform/adapter.h"',
        "",
        "namespace kalvoset {",
        "namespace {",
        "",
    ]
    lines.append("// clang-format off")
    for height, table in sorted(tables.items()):
        lines.append(f"constexpr std::array<std::uint8_t, {len(table)}> kRom8x{height} = {{")
        for code in range(256):
            glyph = table[code * height:(code + 1) * height]
            lines.append(f"    // {code}" + (f" '{chr(code)}'" if 33 <= code <= 126
                                                and chr(code) not in "'\\" else ""))
            lines.append("    " + ", ".join(f"0x{b:02X}" for b in glyph) + ",")
        lines.append("};")
        lines.append("")
    lines.append("// clang-format on")
    lines.append("")
    lines += [
        "}  // namespace",
        "",
        "const std::uint8_t* Adapter::rom_font(int height) {",
    ]
    for height in sorted(tables):
        lines.append(f"  if (height == {height}) return kRom8x{height}.data();")
    lines += [
        "  return nullptr;",
        "}",
        "",
        "}  // namespace kalvoset",
        "",
    ]
    return "\n".join(lines)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--src-dir", default=DEFAULT_SRC_DIR)
    ap.add_argument("--out", default=os.path.join(here, "..", "platform", "rom_fonts.cpp"))
    ap.add_argument("--show", type=int, nargs="*", default=[],
                    help="print these codes of both tables instead of writing the output")
    args = ap.parse_args(argv)
    try:
        tables = {h: build_table(load(os.path.join(args.src_dir, name)),
                                 load(os.path.join(args.src_dir, SUPPLEMENTS[h])), h)
                  for h, name in SOURCES.items()}
    except (OSError, PcfError, ValueError, struct.error) as e:
        print(f"gen_rom_fonts: {e}", file=sys.stderr)
        return 1
    if args.show:
        for h, table in sorted(tables.items()):
            print(f"== 8x{h}")
            for code in args.show:
                print(show(table, h, code))
        return 0
    text = emit_cpp(tables)
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(text)
    os.replace(tmp, args.out)
    print(f"wrote {os.path.normpath(args.out)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
