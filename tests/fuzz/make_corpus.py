#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora from readable key scripts.

A program input is one byte per key (see harness.h): printable characters type themselves,
bytes 0..31 pick the special keys in the order of SPECIAL below (the harness's kSpecialKeys).
"!d" at the start opens fixture font d from the command line (0 A.F16, 1 B.F14, 2 BIG.F16
(4097 bytes), 3 ODD.F14 (100 bytes), 4 EMPTY.F16, 5 the long name, 6 the name with control
bytes, 7 ROM.F16, 8 or 9 the folder SUB.F16).
Run it from anywhere; it rewrites corpus/program and corpus/loaders beside itself.
"""
import gzip
import os
import re
import struct

SPECIAL = ["Enter", "Esc", "Tab", "Space", "BS", "Up", "Down", "Left", "Right", "Home", "End",
           "PgUp", "PgDn", "Ins", "Del", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9",
           "F10", "C-Home", "C-End", "C-PgUp", "C-PgDn"] + ["C-" + c for c in
                                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ"]
assert len(SPECIAL) == 55


def encode(script):
    out = bytearray()
    for name, text in re.findall(r"<([^>]+)>|([^<]+)", script):
        if name:
            k = SPECIAL.index(name)
            out.append(k if k < 32 else 127 + k)
        else:
            out.extend(text.encode("latin-1"))
    return bytes(out)


PROGRAM = {
    "save_f10": "<Enter><Enter><Space><Enter><F10><Esc>",
    "save_leaving": "<Enter><Enter><Space><Enter><Esc>Y<Esc>",
    "save_leaving_no": "<Enter><Enter><Space><Enter><Esc>N<Esc>",
    "edit_commands": "<Enter><Down><Right><Enter><F3><Right><F4><F5><F6><F9><C-Y><C-N><C-O>"
                     "<C-R><Tab><Space><Home><End><PgUp><PgDn><Ins><Del><Enter>",
    "edit_discard": "<Enter><Enter><Space><Down><Space><Esc>N<Esc>",
    "edit_scroll": "<Enter><Enter><F2><Up><Down><Left><Right><Enter><Enter><Esc>",
    "paste_between_heights": "<Enter><Enter><F3><Enter><Esc><Down><Enter><Enter><F4><Enter>"
                             "<Esc>Y<Esc>",
    "help_pages": "<F1><Esc><Enter><F1><PgDn><Esc><Enter><F1><Esc><Esc><Esc>",
    "map_disk": "<Enter><F7>D<C-Y>map1<Enter><Esc><Esc>",
    "map_disk_over_font": "<Enter><F7>DB.F14<Enter><Esc><Esc>",
    "map_printer": "<Enter><F7>P<Esc><Esc>",
    "map_printer_abort": "<Enter><F7>P<Esc>",
    "map_cancel": "<Enter><F7>C<Esc>",
    "export_to_b": "<Enter><F8>B.F14<Enter><Enter><Enter>Y<Enter><Esc><Esc>",
    "export_range": "<Enter><F8>B.F14<Enter>32<Enter>126<Enter>YN<Esc>Y<Esc>",
    "export_missing": "<Enter><F8>NOPE.F16<Enter><Enter><Esc>",
    "export_odd": "<Enter><F8>ODD.F14<Enter><Enter><Esc>",
    "export_dir": "<Enter><F8>SUB.F16<Enter><Enter><Esc>",
    "convert": "<Tab>Y<Enter><Enter><Esc>",
    "convert_named": "<Down><Tab>YCONV.F16<Enter><Enter><Esc>",
    "convert_over": "<Tab>YB.F14<Enter>Y<Enter><Esc>",
    "convert_no": "<Tab>N<Esc>",
    "delete": "<Del>Y<Esc>",
    "delete_no": "<Down><Del>N<Esc>",
    "copy_new": "<Ins>NEW.F16<Enter><Esc>",
    "copy_over": "<Ins>B.F14<Enter>Y<Esc>",
    "copy_over_odd": "<Ins>ODD.F14<Enter>Y<Esc>",
    "copy_onto_itself": "<Ins>A.F16<Enter>Y<Esc>",
    "copy_cancel": "<Ins>X<Esc><Esc>",
    "list_moves": "<C-PgDn><Up><Up><C-PgUp><PgDn><PgUp>L<Enter><Esc><Esc>",
    "cmdline_big": "!2<Enter><Space><Enter><F10>N<Esc>N<Esc>",
    "cmdline_big_yes": "!2<Enter><Space><Enter><F10>Y<Esc>",
    "cmdline_long_name": "!5<Enter><Space><Enter><F10><Esc><Esc>",
    "cmdline_control_name": "!6<Enter><Space><Enter><Esc>Y<Esc>",
    "cmdline_odd": "!3<Enter><Esc>",
    "cmdline_empty": "!4<Enter><Esc>",
    "cmdline_dir": "!9<Enter><Esc>",
    "link_save": "<Down><Down><Down><Enter><Enter><Space><Enter><F10><Esc>",
}

LOADERS = {
    "empty": b"",
    "one": b"\x01",
    "ega": bytes(range(256)) * 14,
    "vga": bytes(range(256)) * 16,
    "short_ega": b"\xff" * 3583,
    "long_ega": b"\xaa" * 3585,
    "short_vga": b"\x55" * 4095,
    "long_vga": b"\x0f" * 4097,
}


def psf1(height, glyphs, table=None, mode=0):
    """A PSF1 font: table is a list per glyph of lists of 16-bit values (sequences as tuples)."""
    count = 512 if mode & 1 else 256
    out = bytearray(b"\x36\x04" + bytes([mode | (2 if table else 0), height]))
    out += bytes(glyphs[i % len(glyphs)] for i in range(count * height))
    for entry in (table or []):
        for v in entry:
            if isinstance(v, tuple):
                out += struct.pack("<H", 0xFFFE) + b"".join(struct.pack("<H", c) for c in v)
            else:
                out += struct.pack("<H", v)
        out += b"\xff\xff"
    return bytes(out)


def psf2(width, height, count, table=None, flags=0, extra=b""):
    """A PSF2 font: table is a list per glyph of strings (sequences as tuples of strings)."""
    row = (width + 7) // 8
    out = bytearray(b"\x72\xb5\x4a\x86")
    out += struct.pack("<7I", 0, 32 + len(extra), flags | (1 if table else 0), count,
                       row * height, height, width)
    out += extra + bytes((i * 37) & 0xFF for i in range(count * row * height))
    for entry in (table or []):
        for v in entry:
            out += (b"\xfe" + "".join(v).encode()) if isinstance(v, tuple) else v.encode()
        out += b"\xff"
    return bytes(out)


CP437_LIKE = [[0x20]] + [[0x263A + i] for i in range(1, 32)] + [[c] for c in range(32, 256)]
LOADERS.update({
    # PSF1: 8x8 with a table (sequences too), 8x14 without, 512 glyphs of 8x4.
    "psf1_8x8_table": psf1(8, range(256), [[0x41, (0x41, 0x308)]] + CP437_LIKE[1:]),
    "psf1_8x14": psf1(14, [0x18, 0x3C, 0x66]),
    "psf1_512": psf1(4, [0x81, 0x42], [[c] for c in range(0x100, 0x300)], mode=1),
    # PSF2: 16 glyphs of 12 x 6 with a UTF-8 table and a longer header, 8x16 without table.
    "psf2_12x6_table": psf2(12, 6, 16, [["A", ("e", "\u0301")], ["\U0001F600"]] + [[]] * 14,
                            flags=0x10, extra=b"\x01\x02\x03\x04"),
    "psf2_8x8": psf2(8, 8, 256),
    # gzip-compressed PSF2 and raw fonts.
    "gzip_psf2": gzip.compress(psf2(8, 8, 256, [[chr(0x20 + i % 90)] for i in range(256)]), 9,
                               mtime=0),
    "gzip_raw": gzip.compress(bytes(range(256)) * 14, 9, mtime=0),
    # Raw fonts whose first bytes look like gzip or PSF: raw by their size.
    "raw_gzip_magic": b"\x1f\x8b\x08\x00" + b"\x00" * 4092,
    "raw_psf1_magic": b"\x36\x04\x02\x0e" + b"\x11" * 3580,
    "raw_psf2_magic": b"\x72\xb5\x4a\x86" + b"\x22" * 4092,
    # BDF: two glyphs placed by their boxes in an 8 x 16 cell, with comments and properties.
    "bdf_two_glyphs": (
        "STARTFONT 2.1\nCOMMENT seed\nFONT -Misc-Seed-Medium-R-Normal--16-160-75-75-C-80-ISO10646-1\n"
        "SIZE 16 75 75\nFONTBOUNDINGBOX 8 16 0 -4\nSTARTPROPERTIES 4\nFAMILY_NAME \"Seed\"\n"
        "CHARSET_REGISTRY \"ISO10646\"\nFONT_ASCENT 12\nFONT_DESCENT 4\nENDPROPERTIES\nCHARS 2\n"
        "STARTCHAR A\nENCODING 65\nSWIDTH 480 0\nDWIDTH 8 0\nBBX 3 2 2 0\nBITMAP\nE0\nA0\nENDCHAR\n"
        "STARTCHAR B\nENCODING 66\nSWIDTH 480 0\nDWIDTH 8 0\nBBX 8 2 0 -4\nBITMAP\nFF\n81\nENDCHAR\n"
        "ENDFONT\n").encode(),
})


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for kind, seeds in (("program", {k: encode(v) for k, v in PROGRAM.items()}),
                        ("loaders", LOADERS)):
        folder = os.path.join(here, "corpus", kind)
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
