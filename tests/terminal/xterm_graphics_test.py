#!/usr/bin/env python3
"""The program in a real sixel terminal: xterm -ti vt340 under Xvfb. Screenshots of the X
display (xwd) must show, cell for cell, the adapter's own picture of the screen, which a
headless run of the same keys writes with --screenshot; a dot flip with auto-update on must
change every cell of that code at once; leaving the program removes the picture.

    xterm_graphics_test.py KALVOSET FONT SCALE

FONT is an X font of cells that are SCALE times the adapter's 8 x 16 (8x16 for 1, a 16x32
one for 2). The xterm has 26 lines: xterm 379 leaves the bottom 10 pixel rows of its window
without graphics, which on a window of exactly 25 lines would be the screen's last ones.
"""
import os
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from graphics_support import (Failure, Xvfb, end_xterm_run, ended_with_zero,  # noqa: E402
                              fixture_font, read_png)

KALVOSET, XFONT, SCALE = sys.argv[1], sys.argv[2], int(sys.argv[3])
PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]


def read_xwd(data, width, height):
    """The top-left width x height pixels of an xwd dump of a 24/32-bit display, as RGB."""
    header = struct.unpack(">25I", data[:100])
    header_size, byte_order, bytes_per_line, ncolors = header[0], header[7], header[12], header[19]
    px = data[header_size + ncolors * 12:]
    rows = []
    for y in range(height):
        line = px[y * bytes_per_line:y * bytes_per_line + width * 4]
        if byte_order == 0:  # LSBFirst: B G R X
            rows.append([line[x * 4 + 2] << 16 | line[x * 4 + 1] << 8 | line[x * 4]
                         for x in range(width)])
        else:
            rows.append([line[x * 4 + 1] << 16 | line[x * 4 + 2] << 8 | line[x * 4 + 3]
                         for x in range(width)])
    return rows


def nearest(rgb):
    best, gap = 0, 1 << 30
    for i, p in enumerate(PALETTE):
        d = sum(abs(((rgb >> s) & 0xFF) - ((p >> s) & 0xFF)) for s in (16, 8, 0))
        if d < gap:
            best, gap = i, d
    return PALETTE[best], gap


class Display(Xvfb):
    def __init__(self, work):
        super().__init__("1600x1000x24")

    def screenshot(self, width, height):
        data = subprocess.run(["xwd", "-root", "-silent"], env=self.env, check=True,
                              stdout=subprocess.PIPE).stdout
        return read_xwd(data, width, height)

    def key(self, name):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True)


def mismatched_cells(shot, reference, cell_h):
    """Cells whose pixels are not the reference's (each reference pixel SCALE x SCALE)."""
    bad = []
    cache = {}
    for row in range(25):
        for col in range(80):
            ok = True
            for y in range(cell_h):
                ref_line = reference[row * cell_h + y]
                for x in range(8):
                    want = ref_line[col * 8 + x]
                    for dy in range(SCALE):
                        line = shot[(row * cell_h + y) * SCALE + dy]
                        for dx in range(SCALE):
                            got = line[(col * 8 + x) * SCALE + dx]
                            if got not in cache:
                                cache[got] = nearest(got)
                            colour, gap = cache[got]
                            if colour != want or gap > 12:
                                ok = False
                                break
                        if not ok:
                            break
                    if not ok:
                        break
                if not ok:
                    break
            if not ok:
                bad.append((row, col))
    return bad


def wait_for_picture(display, reference, cell_h, what, limit=15):
    end = time.monotonic() + limit
    bad = None
    while time.monotonic() < end:
        shot = display.screenshot(640 * SCALE, 25 * cell_h * SCALE)
        bad = mismatched_cells(shot, reference, cell_h)
        if not bad:
            return
        time.sleep(0.3)
    keep = os.environ.get("KALVOSET_KEEP_SHOT")
    if keep:
        with open(keep, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (len(shot[0]), len(shot)))
            f.write(bytes(v for line in shot for p in line for v in (p >> 16, (p >> 8) & 255, p & 255)))
    raise Failure(f"{what}: {len(bad)} cells differ from the adapter's picture, first {bad[:8]}")


def headless_picture(work, keys, name):
    out = os.path.join(work, name)
    subprocess.run([KALVOSET, "--ui=headless", f"--keys={keys}", f"--screenshot={out}",
                    "TEST.F16"], cwd=work, env=dict(os.environ, TZ="UTC",
                                                  XDG_STATE_HOME=os.path.join(work, "state-" + name)),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    width, height, rows = read_png(out)
    if width != 640:
        raise Failure(f"the headless screenshot is {width} wide")
    return rows, height // 25


def main():
    work = tempfile.mkdtemp(prefix="kalvoset-xterm.")
    display = None
    xterm = None
    try:
        with open(os.path.join(work, "TEST.F16"), "wb") as f:
            f.write(fixture_font())
        editing, cell_h = headless_picture(work, "<Right><Enter><Tab>", "editing.png")
        flipped, _ = headless_picture(work, "<Right><Enter><Tab><Space>", "flipped.png")
        changed = mismatched_cells_plain(editing, flipped, cell_h)
        if len(changed) < 3:
            raise Failure(f"the flip changes only {len(changed)} cells of the adapter's picture")

        display = Display(work)
        rc_file = os.path.join(work, "rc")
        script = (f"cd '{work}' && TZ=UTC XDG_STATE_HOME='{work}/state-xterm' '{KALVOSET}' "
                  f"--ui=terminal TEST.F16 2>'{work}/stderr'; echo $? > '{rc_file}'; sleep 60")
        # xterm shows no sixel image larger than its maxGraphicSize (1000 x 1000 unless set).
        xterm = subprocess.Popen(["xterm", "-ti", "vt340", "-xrm", "XTerm*maxGraphicSize: 2000x2000",
                                  "-fn", XFONT, "-geometry",
                                  "80x26+0+0", "-bw", "0", "-b", "0", "-e", "sh", "-c", script],
                                 env=dict(display.env, LC_ALL="C.UTF-8"),
                                 stderr=subprocess.DEVNULL)
        time.sleep(1.5)
        # No window manager: the keys go to the window under the pointer.
        subprocess.run(["xdotool", "mousemove", "20", "20"], env=display.env, check=True)
        for key in ("Right", "Return", "Tab"):
            display.key(key)
            time.sleep(0.5)
        wait_for_picture(display, editing, cell_h, "the editing screen")
        display.key("space")
        wait_for_picture(display, flipped, cell_h, "after the dot flip")
        print(f"the xterm screen equals the adapter's picture, before and after a dot flip that "
              f"changed {len(changed)} cells")
        for key in ("Escape", "Escape", "Escape", "n", "Escape", "Escape", "Escape"):
            display.key(key)
            time.sleep(0.4)
        ended_with_zero(rc_file, work + "/stderr")
        time.sleep(0.5)
        shot = display.screenshot(640 * SCALE, 25 * cell_h * SCALE)
        coloured = sum(1 for line in shot for p in line if p not in (0x000000, 0xFFFFFF))
        if coloured > len(shot) * len(shot[0]) // 100:
            raise Failure(f"after the end {coloured} pixels still show the picture")
        print("after the end the picture is gone")
    finally:
        end_xterm_run(xterm, display, work)


def mismatched_cells_plain(a, b, cell_h):
    return [(r, c) for r in range(25) for c in range(80)
            if any(a[r * cell_h + y][c * 8:(c + 1) * 8] != b[r * cell_h + y][c * 8:(c + 1) * 8]
                   for y in range(cell_h))]


if __name__ == "__main__":
    try:
        main()
    except Failure as e:
        print(f"FAIL: {e}", file=sys.stderr)
        sys.exit(1)
    print("ok")
