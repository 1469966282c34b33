#!/usr/bin/env python3
"""The terminal front-end's pictures, with the real program on a pseudo-terminal whose other
side plays the terminal: it answers the start-up questions as a sixel terminal (xterm -ti
vt340), as a kitty terminal, or not at all, and reads every byte the program writes.

    graphics_pty_test.py KALVOSET CASE

CASE: sixel (the picture in sixel bands; a dot flip sends one image of the changed cells;
      the end removes it), kitty (whole cell rows as kitty images; the end deletes them),
      silent (a terminal that never answers: text only, the start waits less than 200 ms),
      ascii (LC_ALL=C: not one byte above 0x7F, lines from the line-drawing set),
      bytes (prints the bytes of a dot flip with and without the picture).
"""
import fcntl
import os
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from graphics_support import Failure, fixture_font  # noqa: E402

KALVOSET = sys.argv[1]
CASE = sys.argv[2]

XTERM_DA1 = b"\033[?63;1;2;4;6;9;15;16;22;28c"
FIRST_QUESTIONS = b"\033[?80$p\033[16t\033[c"
KITTY_QUESTION = b"\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\\033[c"
RIGHT, ENTER, TAB, SPACE, ESC = b"\033OC", b"\r", b"\t", b" ", b"\033"


class Terminal:
    """The terminal's side of a pseudo-terminal of 80 x 25 cells of 8 x 16 pixels."""

    def __init__(self, answers, env_extra=None, pixels=(640, 400)):
        self.answers = answers  # question -> answer
        self.out = b""
        self.asked = []
        self.folder = tempfile.TemporaryDirectory()
        with open(os.path.join(self.folder.name, "TEST.F16"), "wb") as f:
            f.write(fixture_font())
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, *pixels))
        env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8", TZ="UTC",
                   XDG_STATE_HOME=self.folder.name)
        env.pop("DISPLAY", None)
        env.update(env_extra or {})
        self.started = time.monotonic()
        self.proc = subprocess.Popen([KALVOSET, "--ui=terminal", "TEST.F16"], stdin=slave,
                                     stdout=slave, stderr=subprocess.PIPE,
                                     cwd=self.folder.name, env=env, start_new_session=True)
        os.close(slave)
        self.answered_at = None

    def pump(self, seconds, until=None):
        """Reads what the program writes for `seconds` (or until `until(out)`), answering."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if until is not None and until(self.out):
                return True
            r, _, _ = select.select([self.master], [], [], 0.01)
            if not r:
                continue
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return until is None
            if not chunk:
                return until is None
            self.out += chunk
            for question, answer in self.answers.items():
                if question in self.out and question not in self.asked:
                    self.asked.append(question)
                    if answer is not None:
                        os.write(self.master, answer)
        return until is None or until(self.out)

    def quiet(self, ms=300, limit=10):
        """Reads until nothing came for `ms`; what came."""
        start = len(self.out)
        end = time.monotonic() + limit
        last = time.monotonic()
        while time.monotonic() < end:
            before = len(self.out)
            self.pump(0.02)
            if len(self.out) != before:
                last = time.monotonic()
            elif time.monotonic() - last >= ms / 1000:
                break
        return self.out[start:]

    def keys(self, *keys):
        for k in keys:
            os.write(self.master, k)
            self.quiet(150)

    def end(self):
        """Leaves the editing screen and the program without saving; what the end wrote."""
        self.quiet()
        mark = len(self.out)
        for k in (ESC, ESC, ESC):
            os.write(self.master, k)
            self.quiet(200)
        os.write(self.master, b"n")
        self.quiet(200)
        for k in (ESC, ESC, ESC):
            os.write(self.master, k)
            self.quiet(100)
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure("the program did not end")
        self.pump(0.2)
        return self.out[mark:]


def sixel_images(data):
    return data.count(b"\033P0;1;0q")


def edit_glyph_one(t):
    t.quiet()
    t.keys(RIGHT, ENTER, TAB)
    t.quiet()


def case_sixel():
    t = Terminal({FIRST_QUESTIONS: b"\033[?80;2$y" + XTERM_DA1, KITTY_QUESTION: XTERM_DA1})
    edit_glyph_one(t)
    if b"\033[?80h" not in t.out:
        raise Failure("the sixel display mode was not set")
    if sixel_images(t.out) < 1:
        raise Failure("no sixel image")
    # The first picture is the whole screen: 640 x 400.
    if b'"1;1;640;400' not in t.out:
        raise Failure("the first picture is not the whole 640 x 400 screen")
    os.write(t.master, SPACE)
    flip = t.quiet()
    # One image per picture the program shows (the dot, then the font loaded with it).
    if not 1 <= sixel_images(flip) <= 2:
        raise Failure(f"a dot flip sent {sixel_images(flip)} images")
    if b'"1;1;640;400' in flip:
        raise Failure("a dot flip sent the whole screen again")
    gone = t.end()
    if b"\033[?80l" not in gone or b"\033[H\033[2J" not in gone:
        raise Failure(f"the end did not clear the picture and the mode: {gone[-200:]!r}")
    if t.proc.returncode != 0:
        raise Failure(f"status {t.proc.returncode}")


def case_kitty():
    t = Terminal({FIRST_QUESTIONS: b"\033[?62;c",
                  KITTY_QUESTION: b"\033_Gi=31;OK\033\\\033[?62;c"})
    edit_glyph_one(t)
    if KITTY_QUESTION not in t.asked:
        raise Failure("the kitty question was not asked")
    rows = set(re.findall(rb"\033_Ga=T,[^;]*?,i=(\d+)", t.out))
    if rows != {str(i).encode() for i in range(1, 26)}:
        raise Failure(f"the pictures sent are of rows {sorted(rows)}, not all 25")
    if sixel_images(t.out):
        raise Failure("sixel sent to a kitty terminal")
    os.write(t.master, SPACE)
    flip = t.quiet()
    n = flip.count(b"\033_Ga=T")
    if not 1 <= n < 12:
        raise Failure(f"a dot flip sent {n} row images")
    gone = t.end()
    if b"\033_Ga=d,d=A" not in gone:
        raise Failure("the end did not delete the images")


def case_silent():
    t = Terminal({FIRST_QUESTIONS: None})
    if not t.pump(5, lambda out: FIRST_QUESTIONS in out):
        raise Failure("the questions were not asked")
    asked_at = time.monotonic()
    at = len(t.out)
    # The screen comes after the wait for answers that never come.
    if not t.pump(5, lambda out: len(out) > at + 200):
        raise Failure("no screen after the questions")
    waited = time.monotonic() - asked_at
    print(f"the start waited {waited * 1000:.0f} ms for answers")
    if waited >= 0.2:
        raise Failure(f"the start waited {waited * 1000:.0f} ms")
    edit_glyph_one(t)
    if KITTY_QUESTION in t.out:
        raise Failure("the kitty question was asked of a terminal that never answered")
    if sixel_images(t.out) or b"\033_Ga=T" in t.out:
        raise Failure("a picture for a terminal that never answered")
    t.end()


def case_ascii():
    t = Terminal({FIRST_QUESTIONS: None}, env_extra={"LC_ALL": "C", "LANG": "C"})
    edit_glyph_one(t)
    t.end()
    high = [b for b in t.out if b >= 0x80]
    if high:
        raise Failure(f"{len(high)} bytes above 0x7F under LC_ALL=C")
    if b"\033(0" not in t.out:
        raise Failure("the boxes were not drawn from the line-drawing set")


def dot_flip_bytes(answers):
    t = Terminal(answers)
    edit_glyph_one(t)
    os.write(t.master, SPACE)
    t.quiet()
    os.write(t.master, SPACE)
    flip = t.quiet()
    t.end()
    return len(flip)


def case_bytes():
    text = dot_flip_bytes({FIRST_QUESTIONS: None})
    sixel = dot_flip_bytes({FIRST_QUESTIONS: b"\033[?80;2$y" + XTERM_DA1,
                            KITTY_QUESTION: XTERM_DA1})
    kitty = dot_flip_bytes({FIRST_QUESTIONS: b"\033[?62;c",
                            KITTY_QUESTION: b"\033_Gi=31;OK\033\\\033[?62;c"})
    print(f"bytes per dot flip: text {text}, sixel {sixel}, kitty {kitty}")
    if not text < sixel < 20000:
        raise Failure(f"sixel dot flip of {sixel} bytes")


CASES = {"sixel": case_sixel, "kitty": case_kitty, "silent": case_silent, "ascii": case_ascii,
         "bytes": case_bytes}

if __name__ == "__main__":
    try:
        CASES[CASE]()
    except Failure as e:
        print(f"FAIL ({CASE}): {e}", file=sys.stderr)
        sys.exit(1)
    print(f"ok ({CASE})")
