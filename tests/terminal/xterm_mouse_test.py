#!/usr/bin/env python3
"""The mouse and the title in a real xterm under Xvfb, driven by xdotool as a user would: the
real program in xterm (8x16 cells, no border, so a cell's place on the screen is known), a
double click on the character map opens code 65, two strokes drawn with the left button held
paint the EDITED grid, Ctrl-Z twice and Ctrl-U once take the second stroke back, Enter keeps
the glyph, Esc and a click on "Yes" save it. The file must hold what the same mouse items give
in a headless run. xterm's window title names the font, marks it while it differs from the
file (also after the undos take it back to the file and the redo away again), and is xterm's
own again after the end.

    xterm_mouse_test.py KALVOSET
"""
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from graphics_support import (Failure, Xvfb, end_xterm_run, ended_with_zero,  # noqa: E402
                              eventually)

KALVOSET = sys.argv[1]
XTERM_TITLE = "the xterm title"


class Display(Xvfb):
    def __init__(self):
        super().__init__("1024x768x24")

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True,
                              stdout=subprocess.PIPE, text=True).stdout.strip()


# The middle of a screen cell (0-based row and column) in the xterm at the screen's top left.
def point(row, col):
    return str(col * 8 + 4), str(row * 16 + 8)


def main():
    work = tempfile.mkdtemp(prefix="kalvoset-xterm-mouse.")
    display = xterm = None
    try:
        fonts, ref = os.path.join(work, "fonts"), os.path.join(work, "ref")
        os.mkdir(fonts)
        os.mkdir(ref)
        original = os.urandom(4096)
        for folder in (fonts, ref):
            with open(os.path.join(folder, "A.F16"), "wb") as f:
                f.write(original)
        # The same mouse items and keys headless: the reference.
        strokes = "<Press:5,57><Drag:5,61><Drag:5,64><Release:5,64>" \
                  "<Press:6,64><Drag:13,64><Drag:20,64><Release:20,64>"
        subprocess.run([KALVOSET, "--ui=headless",
                        f"--keys=<DClick:7,2>{strokes}<C-Z><C-Z><C-U><Enter><Esc><Click:13,36>",
                        "A.F16"], cwd=ref, check=False, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL,
                       env=dict(os.environ, XDG_STATE_HOME=os.path.join(work, "ref-state")))
        expected = open(os.path.join(ref, "A.F16"), "rb").read()
        if expected == original:
            raise Failure("the headless reference changed nothing")
        subprocess.run([KALVOSET, "--ui=headless", f"--keys=<DClick:7,2>{strokes}<Enter><Esc>"
                        "<Click:13,36>", "A.F16"], cwd=ref, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, XDG_STATE_HOME=os.path.join(work, "ref-state")))
        if open(os.path.join(ref, "A.F16"), "rb").read() == expected:
            raise Failure("the undo and redo change nothing in the reference")

        display = Display()
        rc_file = os.path.join(work, "rc")
        script = (f"cd '{fonts}' && XDG_STATE_HOME='{work}/state' '{KALVOSET}' --ui=terminal "
                  f"A.F16 2>'{work}/stderr'; echo $? > '{rc_file}.tmp'; "
                  f"mv '{rc_file}.tmp' '{rc_file}'; sleep 60")
        xterm = subprocess.Popen(["xterm", "-T", XTERM_TITLE, "-fn", "8x16", "-geometry",
                                  "80x25+0+0", "-bw", "0", "-b", "0", "-e", "sh", "-c", script],
                                 env=dict(display.env, LC_ALL="C.UTF-8"),
                                 stderr=subprocess.DEVNULL)
        window = display.xdotool("search", "--sync", "--onlyvisible", "--pid", str(xterm.pid))
        window = window.split()[0]

        def title():
            try:
                return display.xdotool("getwindowname", window)
            except subprocess.CalledProcessError:
                return ""

        def wait_title(want, what):
            if not eventually(lambda: title() == want):
                raise Failure(f"{what}: the title is '{title()}', not '{want}'")

        wait_title("Kalvoset - A.F16", "the font opened")
        # No window manager: the keys go to the window under the pointer.
        display.xdotool("mousemove", *point(7, 2), "click", "--repeat", "2", "--delay", "80",
                        "1")
        time.sleep(1.0)  # the editing screen of code 65
        display.xdotool("mousemove", *point(5, 57), "mousedown", "1", "mousemove",
                        *point(5, 61), "sleep", "0.1", "mousemove", *point(5, 64), "sleep",
                        "0.1", "mouseup", "1")
        wait_title("Kalvoset - A.F16 *", "after the first stroke")
        display.xdotool("mousemove", *point(6, 64), "mousedown", "1", "mousemove",
                        *point(13, 64), "sleep", "0.1", "mousemove", *point(20, 64), "sleep",
                        "0.1", "mouseup", "1")
        time.sleep(0.5)
        display.xdotool("key", "ctrl+z")
        time.sleep(0.5)
        if title() != "Kalvoset - A.F16 *":
            raise Failure(f"one undo took both strokes back: '{title()}'")
        display.xdotool("key", "ctrl+z")
        wait_title("Kalvoset - A.F16", "two undos give the glyph as the file has it")
        display.xdotool("key", "ctrl+u")
        wait_title("Kalvoset - A.F16 *", "a redo")
        display.xdotool("key", "Return")
        time.sleep(0.5)
        display.xdotool("key", "Escape")
        time.sleep(0.8)  # the save question
        display.xdotool("mousemove", *point(13, 36), "click", "1")
        wait_title("Kalvoset", "the font list after the save")
        display.xdotool("mousemove", *point(20, 40), "key", "Escape")
        ended_with_zero(rc_file, work + "/stderr")
        wait_title(XTERM_TITLE, "after the end")
        saved = open(os.path.join(fonts, "A.F16"), "rb").read()
        if saved != expected:
            differ = [i for i in range(4096) if saved[i] != expected[i]]
            raise Failure(f"the saved font differs from the headless run at bytes {differ[:16]}"
                          f" (unchanged: {saved == original})")
        print("the glyph drawn with the mouse in xterm, undone and redone, saved as headless")
    finally:
        end_xterm_run(xterm, display, work)


if __name__ == "__main__":
    try:
        main()
    except Failure as e:
        print(f"FAIL: {e}", file=sys.stderr)
        sys.exit(1)
    print("ok")
