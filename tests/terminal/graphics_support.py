"""What the terminal tests in Python share: their failure, the fixture font they edit, the
program's screenshots read back, and a virtual X display of their own."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shared"))
from png_rows import png_rows  # noqa: E402


class Failure(Exception):
    pass


def fixture_font():
    # 256 glyphs of 16 rows; glyph 1 has its top-left dot clear, so a flip sets it.
    data = bytearray()
    for code in range(256):
        for row in range(16):
            data.append((code * 7 + row * 13) & 0x7F if code != 1 else 0x3C)
    return bytes(data)


def read_png(path):
    """Width, height and rows of 0xRRGGBB pixels of an 8-bit RGB or RGBA PNG without
    interlacing."""
    try:
        width, height, colour, rows = png_rows(path)
    except ValueError as e:
        raise Failure(f"{path}: {e}")
    channels = 3 if colour == 2 else 4
    return width, height, [[line[x * channels] << 16 | line[x * channels + 1] << 8 |
                            line[x * channels + 2] for x in range(width)] for line in rows]


def eventually(check, limit=10.0):
    """True once check() holds, tried every 50 ms for limit seconds."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if check():
            return True
        time.sleep(0.05)
    return check()


def ended_with_zero(rc_file, stderr_file, limit=10.0):
    """The run that writes its exit status into rc_file ends within limit seconds, with 0."""
    if not eventually(lambda: os.path.exists(rc_file), limit):
        raise Failure("the program did not end")
    rc = open(rc_file).read().strip()
    if rc != "0":
        raise Failure(f"the program ended with {rc}: {open(stderr_file).read()}")


class Xvfb:
    """A virtual X display of its own, size "WxHxDEPTH" (Xvfb picks a free number); env is
    this process's environment with its DISPLAY."""

    def __init__(self, size):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                      size, "-nolisten", "tcp"],
                                     pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)

    def close(self):
        self.xvfb.terminate()
        self.xvfb.wait()


def end_xterm_run(xterm, display, work):
    """Ends what an xterm test started, whichever parts of it were started: the xterm, the
    virtual display, the scratch folder."""
    if xterm is not None:
        xterm.kill()
        xterm.wait()
    if display is not None:
        display.close()
    shutil.rmtree(work, ignore_errors=True)
