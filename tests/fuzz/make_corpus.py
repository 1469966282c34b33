#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora from readable key scripts.

A program input is one byte per key (see harness.h): printable characters type themselves,
bytes 0..31 pick the special keys in the order of SPECIAL below (the harness's kSpecialKeys).
"!d" at the start opens fixture font d from the command line (0 A.F16, 1 B.F14, 2 BIG.F16
(4097 bytes), 3 ODD.F14 (100 bytes), 4 EMPTY.F16, 5 the long name, 6 the name with control
bytes, 7 ROM.F16, 8 or 9 the folder SUB.F16).
Run it from anywhere; it rewrites corpus/program and corpus/loaders beside itself.
"""
import os
import re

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
