#!/usr/bin/env python3
"""The Linux console front-end on a real Linux kernel in QEMU.

Each case boots the Debian kernel with an initramfs holding static busybox, the kalvoset
binary (with the shared libraries ldd lists), a static probe that reads the console's state
(font, Unicode map, screen, keyboard mode, terminal settings) and Debian's US keymap. The
guest runs a command loop on its serial port; the test types on the guest's keyboard through
QMP send-key, moves and clicks a USB tablet through QMP input-send-event (the kernel modules
of the mouse are in the initramfs, loaded by the case that uses them) and reads the screen
back through the probe (/dev/vcsa1) and QMP screendump. The guest's consoles are the VGA
text console's, but for the fbcon cases: the framebuffer console on a VESA framebuffer set up
at boot, or on the framebuffer of the DRM driver of QEMU's VGA (bochs-drm, loaded as a module).

usage: qemu_test.py --case NAME --kalvoset BIN --probe BIN --kernel VMLINUZ --work DIR
"""
import argparse
import base64
import gzip
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

# Debian's console fonts (console-setup) the setfont cases edit, put into the guest at the
# same path, and kbd's setfont that loads them there.
CONSOLE_FONTS = "/usr/share/consolefonts"
EDITED_CONSOLE_FONTS = ("Lat15-Fixed16.psf.gz", "Uni2-VGA16.psf.gz")
# A console font of 12 dots wide that only a framebuffer console takes (PSF2, 512 glyphs).
OWN_WIDE_FONT = "Uni2-Terminus24x12.psf.gz"
# A console font of 16x32 dots, as large screens have (the console then has few cells).
OWN_LARGE_FONT = "Uni2-Terminus32x16.psf.gz"
BOOT_TIMEOUT = 120     # seconds until the guest's command loop answers
COMMAND_TIMEOUT = 60   # seconds for one guest command
SETTLE_TIMEOUT = 45   # seconds for the console to reach an expected state
FIXED_MTIME = 1700000000  # the fonts' time stamp, the same on the host and in the guest
SKIPPED = 77  # the exit status of a case the guest cannot run (CTest's SKIP_RETURN_CODE)


class Failure(Exception):
    pass


class Skipped(Exception):
    """The guest lacks what the case needs (not a fault of the program)."""


# ---------------------------------------------------------------------------------------
# Code page 437 as the program's screen dump writes it
# ---------------------------------------------------------------------------------------

PICTURES = ("\u0020\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
            "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193"
            "\u2192\u2190\u221f\u2194\u25b2\u25bc")


def cp437_char(code):
    if code < 32:
        return PICTURES[code]
    if code == 127:
        return "\u2302"
    return bytes([code]).decode("cp437")


# ---------------------------------------------------------------------------------------
# Fonts
# ---------------------------------------------------------------------------------------

def test_font(height=16, seed=7):
    """A font whose glyphs all differ from each other and from the ROM's."""
    out = bytearray(256 * height)
    for c in range(256):
        for r in range(height):
            out[c * height + r] = (c * seed + r * 29 + (c >> 3)) & 0xFF
    return bytes(out)


def readable_font():
    """The glyphs of console-setup's Lat15-VGA16 in code page 437 order (by its Unicode
    table; a character it lacks stays blank), so that a screendump can be read."""
    data = gzip.open(READABLE_SOURCE).read()
    if data[:2] != b"\x36\x04" or data[3] != 16:
        raise Failure("Lat15-VGA16.psf.gz is not a PSF1 font of 16 rows")
    count = 512 if data[2] & 1 else 256
    glyphs = data[4:4 + count * 16]
    table = data[4 + count * 16:]
    glyph_of = {}
    glyph, i = 0, 0
    while glyph < count and i + 1 < len(table):
        u = table[i] | table[i + 1] << 8
        i += 2
        if u == 0xFFFF:
            glyph += 1
        elif u != 0xFFFE:
            glyph_of.setdefault(u, glyph)
    out = bytearray(256 * 16)
    for code in range(256):
        g = glyph_of.get(ord(cp437_char(code)))
        if g is not None and code != 0:
            out[code * 16:code * 16 + 16] = glyphs[g * 16:g * 16 + 16]
    return bytes(out)


def console_buffer(font, height):
    """The font's glyphs (256 or 512, rows of height bytes) as the console's font operation
    holds them: 32 rows a glyph."""
    count = len(font) // height
    out = bytearray(count * 32)
    for c in range(count):
        out[c * 32:c * 32 + height] = font[c * height:(c + 1) * height]
    return bytes(out)


def psf_font(data):
    """A PSF1 or PSF2 font (not compressed): (glyph count, height, where the glyphs start)."""
    if data[:2] == b"\x36\x04":
        count = 512 if data[2] & 1 else 256
        height = data[3]
        start = 4
    elif data[:4] == b"\x72\xb5\x4a\x86":
        start, _, count, size, height, width = struct.unpack_from("<6I", data, 8)
        if width != 8 or size != height:
            raise Failure(f"PSF2 font of {width}x{height}: the test takes 8-wide fonts")
    else:
        raise Failure("not a PSF font")
    return count, height, start


# ---------------------------------------------------------------------------------------
# The machine
# ---------------------------------------------------------------------------------------

class Machine:
    def __init__(self, args, work, files, devices=(), kernel_options=""):
        self.args = args
        self.work = work
        self.devices = list(devices)  # qemu options of further devices
        self.kernel_options = kernel_options  # further words of the kernel's command line
        self.log_path = os.path.join(work, "serial.log")
        self.qmp_path = os.path.join(work, "qmp.sock")
        self.serial_path = os.path.join(work, "serial.sock")
        self.initrd = os.path.join(work, "initramfs.cpio")
        self.build_initramfs(files)
        self.proc = None
        self.serial = None
        self.qmp = None
        self.buffer = b""

    # -- initramfs --

    def build_initramfs(self, files):
        root = os.path.join(self.work, "root")
        if os.path.exists(root):
            shutil.rmtree(root)
        for d in ("bin", "dev", "proc", "sys", "tmp", "fonts", "etc", "home/user",
                  "usr/share/terminfo/l"):
            os.makedirs(os.path.join(root, d), exist_ok=True)
        shutil.copy("/bin/busybox", os.path.join(root, "bin/busybox"))
        shutil.copy(self.args.kalvoset, os.path.join(root, "bin/kalvoset"))
        shutil.copy(self.args.probe, os.path.join(root, "bin/console_probe"))
        # kbd's setfont at its own path (busybox has a setfont of its own in /bin).
        setfont = shutil.which("setfont", path="/usr/bin:/bin:/usr/sbin:/sbin")
        if setfont is None:
            raise Failure("no setfont on the host (the kbd package)")
        os.makedirs(os.path.join(root, "usr/bin"), exist_ok=True)
        shutil.copy(os.path.realpath(setfont), os.path.join(root, "usr/bin/setfont"))
        os.makedirs(os.path.join(root, CONSOLE_FONTS.lstrip("/")), exist_ok=True)
        for name in EDITED_CONSOLE_FONTS + (OWN_WIDE_FONT, OWN_LARGE_FONT):
            src = os.path.join(CONSOLE_FONTS, name)
            if not os.path.exists(src):
                raise Failure(f"no {src} on the host (the console-setup-linux package)")
            shutil.copy(src, os.path.join(root, CONSOLE_FONTS.lstrip("/"), name))
        # The shared libraries of the program, at the paths ldd names: those loaded at start,
        # and those it loads when first used (the terminal library for the fallback, zlib and
        # libpng) with what they need in turn.
        loaded_on_use = [path for path in ("/lib/x86_64-linux-gnu/libncursesw.so.6",
                                           "/lib/x86_64-linux-gnu/libpng16.so.16")
                         if os.path.exists(path)]
        ldd = subprocess.run(["ldd", self.args.kalvoset, setfont] + loaded_on_use,
                             capture_output=True,
                             text=True, check=True).stdout + "\n".join(loaded_on_use)
        for path in sorted(set(re.findall(r"(/\S+\.so[.\d]*)", ldd))):
            dest = os.path.join(root, path.lstrip("/"))
            os.makedirs(os.path.dirname(dest), exist_ok=True)
            shutil.copy(os.path.realpath(path), dest)
        # Debian's keymap, as the console setup builds it.
        kmap = subprocess.run("ckbcomp -model pc105 us | loadkeys -b -", shell=True,
                              capture_output=True, check=True).stdout
        if len(kmap) < 1000:
            raise Failure("ckbcomp | loadkeys -b gave no keymap")
        with open(os.path.join(root, "us.kmap"), "wb") as f:
            f.write(kmap)
        for src in ("/lib/terminfo/l/linux", "/usr/share/terminfo/l/linux"):
            if os.path.exists(src):
                shutil.copy(src, os.path.join(root, "usr/share/terminfo/l/linux"))
                break
        # The terminal front-end (the fallback) wants a UTF-8 locale.
        if os.path.isdir("/usr/lib/locale/C.utf8"):
            shutil.copytree("/usr/lib/locale/C.utf8", os.path.join(root, "usr/lib/locale/C.utf8"))
        with open(os.path.join(root, "etc/passwd"), "w") as f:
            f.write("root:x:0:0:root:/root:/bin/sh\nuser:x:1000:1000:user:/home/user:/bin/sh\n")
        os.chown(os.path.join(root, "home/user"), 1000, 1000)
        modules = os.path.join(os.path.dirname(self.args.kernel), "modules")
        if os.path.isdir(modules):
            shutil.copytree(modules, os.path.join(root, "modules"))
        for name, data in files.items():
            path = os.path.join(root, "fonts", name)
            with open(path, "wb") as f:
                f.write(data)
            os.utime(path, (FIXED_MTIME, FIXED_MTIME))
        init = """#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
export PATH=/bin HOME=/tmp TERM=linux TZ=UTC0 XDG_STATE_HOME=/tmp/state XDG_DATA_HOME=/tmp/data
loadkmap < /us.kmap
exec </dev/ttyS0 >/dev/ttyS0 2>&1
stty -echo
echo @@READY
while IFS= read -r line; do eval "$line"; echo "@@DONE $?"; done
"""
        with open(os.path.join(root, "init"), "w") as f:
            f.write(init)
        os.chmod(os.path.join(root, "init"), 0o755)
        with open(self.initrd, "wb") as out:
            subprocess.run("find . | cpio -o -H newc --quiet", shell=True, cwd=root,
                           stdout=out, check=True)

    # -- boot --

    def start(self):
        for p in (self.qmp_path, self.serial_path):
            if os.path.exists(p):
                os.unlink(p)
        cmd = ["qemu-system-x86_64", "-accel", "tcg", "-m", "512", "-kernel", self.args.kernel,
               "-initrd", self.initrd, "-append",
               " ".join(["console=tty1 quiet", self.kernel_options]).strip(), "-display", "none",
               "-chardev", f"socket,id=ser0,path={self.serial_path},server=on,wait=off",
               "-serial", "chardev:ser0",
               "-qmp", f"unix:{self.qmp_path},server=on,wait=off", "-no-reboot"] + self.devices
        self.qemu_log = open(os.path.join(self.work, "qemu.log"), "w")
        self.proc = subprocess.Popen(cmd, stdout=self.qemu_log, stderr=subprocess.STDOUT)
        self.serial = self.connect(self.serial_path)
        self.qmp = self.connect(self.qmp_path)
        self.qmp_file = self.qmp.makefile("rw")
        self.qmp_read()  # greeting
        self.qmp_command("qmp_capabilities")
        self.read_until(b"@@READY", BOOT_TIMEOUT, "the guest's command loop to start")

    def connect(self, path):
        deadline = time.time() + 20
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise Failure("qemu ended at once; see " + self.qemu_log.name)
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(path)
                return s
            except OSError:
                time.sleep(0.1)
        raise Failure("cannot connect to qemu's socket " + path)

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    # -- serial command loop --

    def read_until(self, marker, timeout, what):
        deadline = time.time() + timeout
        while marker not in self.buffer:
            left = deadline - time.time()
            if left <= 0:
                raise Failure(f"timed out waiting for {what}; serial output so far:\n"
                              + self.buffer.decode(errors="replace")[-3000:])
            self.serial.settimeout(left)
            try:
                chunk = self.serial.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                raise Failure(f"the guest's serial line closed waiting for {what}")
            self.buffer += chunk
            with open(self.log_path, "ab") as f:
                f.write(chunk)
        at = self.buffer.index(marker)
        before = self.buffer[:at]
        self.buffer = self.buffer[at + len(marker):]
        return before

    def run(self, command, timeout=COMMAND_TIMEOUT, check=True):
        """Runs a shell command in the guest; its output (text) and exit status."""
        self.serial.sendall(command.encode() + b"\n")
        out = self.read_until(b"@@DONE ", timeout, f"the guest command {command!r}")
        rest = self.read_until(b"\n", 5, "the status of a guest command")
        status = int(rest.strip() or b"-1")
        text = out.decode(errors="replace").replace("\r", "")
        if check and status != 0:
            raise Failure(f"guest command {command!r} ended with {status}:\n{text}")
        return text, status

    def probe(self, *words):
        text, _ = self.run("console_probe " + " ".join(words))
        for line in text.splitlines():
            if line.startswith(words[0] + " "):
                return line.split(" ")[1:]
        raise Failure(f"console_probe {' '.join(words)} said:\n{text}")

    # -- QMP --

    def qmp_read(self):
        while True:
            line = self.qmp_file.readline()
            if not line:
                raise Failure("QMP connection closed")
            msg = json.loads(line)
            if "event" not in msg:
                return msg

    def qmp_command(self, name, **arguments):
        msg = {"execute": name}
        if arguments:
            msg["arguments"] = arguments
        self.qmp_file.write(json.dumps(msg) + "\n")
        self.qmp_file.flush()
        answer = self.qmp_read()
        if "error" in answer:
            raise Failure(f"QMP {name} failed: {answer['error']}")
        return answer.get("return")

    def key(self, *qcodes):
        """Presses the keys together (the first ones are the modifiers) and lets them go."""
        self.qmp_command("send-key", keys=[{"type": "qcode", "data": q} for q in qcodes])
        time.sleep(0.25)

    # The tablet's absolute axes run from 0 to 32767 over the whole screen.
    TABLET_RANGE = 32768

    def mouse_events(self, *events):
        # Without a device named, each event goes to the mouse that takes its kind (with
        # "-display none" a device cannot be named).
        self.qmp_command("input-send-event", events=list(events))

    def point_at(self, row, col):
        """Moves the tablet's pointer to the middle of a cell of the 80 x 25 screen."""
        x = (col * 8 + 4) * self.TABLET_RANGE // 640
        y = (row * 16 + 8) * self.TABLET_RANGE // 400
        self.mouse_events({"type": "abs", "data": {"axis": "x", "value": x}},
                          {"type": "abs", "data": {"axis": "y", "value": y}})
        time.sleep(0.15)

    def move_by(self, dx, dy):
        """Moves a mouse of relative motion by dx, dy counts, in steps of one PS/2 packet
        (qemu keeps what does not fit into the mouse's short queue for later)."""
        while dx or dy:
            sx, sy = max(-100, min(100, dx)), max(-100, min(100, dy))
            self.mouse_events({"type": "rel", "data": {"axis": "x", "value": sx}},
                              {"type": "rel", "data": {"axis": "y", "value": sy}})
            dx, dy = dx - sx, dy - sy
            time.sleep(0.05)
        time.sleep(0.15)

    def button(self, down, button="left"):
        self.mouse_events({"type": "btn", "data": {"down": down, "button": button}})
        time.sleep(0.15)

    def click(self, row, col):
        self.point_at(row, col)
        self.button(True)
        self.button(False)

    def screendump(self):
        path = os.path.join(self.work, "screen.ppm")
        if os.path.exists(path):
            os.unlink(path)
        self.qmp_command("screendump", filename=path)
        with open(path, "rb") as f:
            data = f.read()
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not m:
            raise Failure("screendump is no PPM picture")
        w, h = int(m.group(1)), int(m.group(2))
        return w, h, data[m.end():]

    # -- console state --

    def font(self):
        w, h, n, data = self.probe("font", "/dev/tty1")
        return int(w), int(h), int(n), bytes.fromhex(data)

    def screen(self):
        rows, cols, crow, ccol, data = self.probe("screen", "1")
        rows, cols = int(rows), int(cols)
        raw = bytes.fromhex(data)
        cells = [(raw[2 * i], raw[2 * i + 1]) for i in range(rows * cols)]
        return rows, cols, int(crow), int(ccol), cells

    def wait_for(self, what, predicate, timeout=SETTLE_TIMEOUT):
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            ok, last = predicate()
            if ok:
                return last
            time.sleep(0.3)
        raise Failure(f"timed out waiting for {what}: {last}")

    def start_program(self, command):
        """Starts a command on tty1 as its controlling terminal, under a shell that stays."""
        self.run("rm -f /tmp/rc /tmp/err")
        self.run("setsid -c sh -c 'cd /fonts; " + command +
                 " 2>/tmp/err; echo $? >/tmp/rc; exec sleep 100000' </dev/tty1 >/dev/tty1 2>&1 &")

    def wait_program_end(self, timeout=SETTLE_TIMEOUT):
        def ended():
            text, status = self.run("cat /tmp/rc 2>/dev/null", check=False)
            return status == 0 and text.strip() != "", text.strip()
        rc = self.wait_for("the program to end", ended, timeout)
        err, _ = self.run("cat /tmp/err", check=False)
        return int(rc), err

    def state(self):
        """What leaving must give back: font, Unicode map, keyboard mode, terminal settings."""
        return {"font": self.font(), "unimap": self.probe("unimap", "/dev/tty1"),
                "tty": self.probe("tty", "/dev/tty1")}


def describe_state_difference(before, after):
    out = []
    for k in before:
        if before[k] != after[k]:
            if k == "font":
                out.append(f"font: {before[k][:3]} before, {after[k][:3]} after"
                           + ("" if before[k][:3] != after[k][:3] else " (glyphs differ)"))
            else:
                out.append(f"{k}: {before[k][:2]} before, {after[k][:2]} after")
    return "; ".join(out)


# ---------------------------------------------------------------------------------------
# The headless program on the host: the screens the console must show
# ---------------------------------------------------------------------------------------

def headless(args, keys, files, extra=()):
    with tempfile.TemporaryDirectory() as d:
        fonts = os.path.join(d, "fonts")
        os.makedirs(fonts)
        for name, data in files.items():
            p = os.path.join(fonts, name)
            with open(p, "wb") as f:
                f.write(data)
            os.utime(p, (FIXED_MTIME, FIXED_MTIME))
        env = dict(os.environ, TZ="UTC0", HOME=d, XDG_STATE_HOME=os.path.join(d, "state"),
                   XDG_DATA_HOME=os.path.join(d, "data"))
        for v in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
            env.pop(v, None)
        subprocess.run([args.kalvoset, "--ui=headless", "--keys=" + keys,
                        "--dump-screen=" + os.path.join(d, "s"),
                        "--dump-attrs=" + os.path.join(d, "a"), *extra], cwd=fonts, env=env,
                       capture_output=True, timeout=60)
        with open(os.path.join(d, "s"), encoding="utf-8") as f:
            screen = f.read().split("\n")
        with open(os.path.join(d, "a")) as f:
            attrs = f.read().split("\n")
    m = re.match(r"cursor (\d+) (\d+) (\d+)", screen[25])
    return {"text": screen[:25], "attrs": [bytes.fromhex(a) for a in attrs[:25]],
            "cursor": (int(m.group(1)), int(m.group(2)), int(m.group(3)))}


def console_view(screen):
    rows, cols, crow, ccol, cells = screen
    text = ["".join(cp437_char(cells[r * cols + c][0]) for c in range(80)) for r in range(25)]
    attrs = [bytes(cells[r * cols + c][1] for c in range(80)) for r in range(25)]
    return text, attrs, (crow, ccol)


def screen_difference(expected, screen, mask=None):
    """None when the console shows the expected screen; else what differs."""
    text, attrs, cursor = console_view(screen)
    for r in range(25):
        want, got = expected["text"][r], text[r]
        if mask is not None:
            want, got = mask(want), mask(got)
        if want != got:
            return f"row {r}: console {got!r}, headless {want!r}"
        if expected["attrs"][r] != attrs[r]:
            return f"row {r} colours: console {attrs[r].hex()}, headless {expected['attrs'][r].hex()}"
    if cursor != expected["cursor"][:2]:
        return f"cursor: console {cursor}, headless {expected['cursor'][:2]}"
    return None


def wait_for_screen(m, expected, what, mask=None):
    def same():
        diff = screen_difference(expected, m.screen(), mask)
        return diff is None, diff
    m.wait_for(what, same)


def wait_for_font(m, want, what, width=8, height=16):
    """Waits for the console's font to be want (32 rows a glyph) of glyphs width x height."""
    size = (width + 7) // 8 * 32  # bytes a glyph
    def loaded():
        f = m.font()
        count = len(want) // size
        if f[:3] != (width, height, count):
            return False, f"font of {f[:3]}"
        bad = [c for c in range(count)
               if f[3][c * size:(c + 1) * size] != want[c * size:(c + 1) * size]]
        return not bad, f"{len(bad)} glyphs differ, the first {bad[:8]}"
    m.wait_for(what, loaded)


class Display:
    """How a console draws its cells and keeps the two halves of a 512-glyph font."""

    def __init__(self, name, size, cell_width, second_half, screen_attr, colours):
        self.name = name
        self.size = size  # the screendump's width and height
        self.cell_width = cell_width  # dots a cell, the glyph's 8 and a 9th column kept dark
        # Whether a cell's attribute (as /dev/vcsa gives it) names glyphs 256-511.
        self.second_half = second_half
        # The attribute /dev/vcsa gives for the program's attribute with a 512-glyph font.
        self.screen_attr = screen_attr
        # The colours (RGB) of a cell's dots, lit and dark, by its attribute; None: not known.
        self.colours = colours


# The VGA's colours as the console's default palette has them, by colour number (bit 0 blue).
VGA_COLOURS = [bytes(c) for c in (
    (0, 0, 0), (0, 0, 0xaa), (0, 0xaa, 0), (0, 0xaa, 0xaa), (0xaa, 0, 0), (0xaa, 0, 0xaa),
    (0xaa, 0x55, 0), (0xaa, 0xaa, 0xaa), (0x55, 0x55, 0x55), (0x55, 0x55, 0xff),
    (0x55, 0xff, 0x55), (0x55, 0xff, 0xff), (0xff, 0x55, 0x55), (0xff, 0x55, 0xff),
    (0xff, 0xff, 0x55), (0xff, 0xff, 0xff))]

# The VGA text console (vgacon): 9 dots a cell, attribute bit 3 picks the second half.
TEXT_MODE = Display("the VGA text mode", (720, 400), 9, lambda attr: attr & 0x08 != 0,
                    lambda attr: attr, None)



def framebuffer_console(width, height):
    """The framebuffer console (fbcon) on a framebuffer of width x height: 8 dots a cell;
    with 512 glyphs the kernel keeps the ninth glyph bit in bit 8 of the screen word and the
    attribute a bit higher (bits 9-12 the foreground, 13-15 the background: no bright
    background), so that /dev/vcsa's attribute byte has the glyph bit in bit 0 and the
    program's colours shifted by one."""
    return Display(f"the framebuffer console of {width}x{height}", (width, height), 8,
                   lambda attr: attr & 0x01 != 0,
                   lambda attr: ((attr & 0x77) << 1) | ((attr >> 3) & 1),
                   lambda attr: (VGA_COLOURS[(attr >> 1) & 0x0F], VGA_COLOURS[attr >> 5]))


FBCON_VESA = framebuffer_console(1024, 768)  # vesafb in the VESA mode 0x118
FBCON_DRM = framebuffer_console(1280, 800)  # bochs-drm in the mode QEMU's VGA asks for


def check_cells_drawn(m, glyph_of, display=TEXT_MODE):
    """Checks in a screendump that every cell for which glyph_of(code, attr) (the cell as
    /dev/vcsa gives it) names 16 rows of glyph dots shows exactly those dots, lit in one
    colour on another (a 9th dot column dark), in the colours of its attribute where the
    display tells them; the cursor's cell aside. Returns how many cells it checked."""
    w, h, pixels = m.screendump()
    if (w, h) != display.size:
        raise Failure(f"screendump is {w}x{h}, not the {display.size[0]}x{display.size[1]} "
                      f"of {display.name}")
    _, cols, crow, ccol, cells = m.screen()
    checked = 0
    for r in range(25):
        for c in range(80):
            code, attr = cells[r * cols + c]
            rows = glyph_of(code, attr)
            if rows is None or (r, c) == (crow, ccol):
                continue
            fg, bg = None, None
            for y in range(16):
                bits = rows[y]
                for x in range(display.cell_width):
                    on = bool(bits & (0x80 >> x)) if x < 8 else False
                    p = ((r * 16 + y) * w + c * display.cell_width + x) * 3
                    rgb = pixels[p:p + 3]
                    if on:
                        fg = fg or rgb
                        if rgb != fg:
                            raise Failure(f"cell ({r},{c}) row {y} dot {x} should be lit")
                    else:
                        bg = bg or rgb
                        if rgb != bg:
                            raise Failure(f"cell ({r},{c}) row {y} dot {x} should be dark")
            if fg == bg and any(rows[:16]):
                raise Failure(f"cell ({r},{c}) shows no glyph")
            if display.colours is not None:
                want_fg, want_bg = display.colours(attr)
                if (fg or want_fg) != want_fg or (bg or want_bg) != want_bg:
                    raise Failure(f"cell ({r},{c}) of attribute {attr:02x} is drawn in "
                                  f"{(fg or b'').hex()} on {(bg or b'').hex()}, not "
                                  f"{want_fg.hex()} on {want_bg.hex()}")
            checked += 1
    return checked


def expect_restored(m, before, what):
    after = m.state()
    if after != before:
        raise Failure(f"{what}: the console was not given back: "
                      + describe_state_difference(before, after))


# ---------------------------------------------------------------------------------------
# Cases
# ---------------------------------------------------------------------------------------

FONT = test_font()
FILES = {"TEST.F16": FONT}


def ended_well(m):
    """Waits for the program's end and fails unless it ended with status 0."""
    rc, err = m.wait_program_end()
    if rc != 0:
        raise Failure(f"the program ended with {rc}: {err}")


def wait_for_saved_glyph(m, path, expected, glyph, what):
    """Waits until the guest's file PATH holds EXPECTED; a failure names GLYPH's bytes."""
    def saved():
        text, _ = m.run(f"hexdump -v -e '16/1 \"%02x\" \"\\n\"' {path}")
        data = bytes.fromhex("".join(text.split()))
        at = slice(glyph * 16, (glyph + 1) * 16)
        return data == bytes(expected), f"glyph {glyph} saved as {data[at].hex()}, " \
                                        f"expected {bytes(expected[at]).hex()}"
    m.wait_for(what, saved)


def case_font(m, args):
    """Opening a font loads it as the console's font; the screen is the headless one;
    leaving gives the console back its font, Unicode map, keyboard mode and settings."""
    before = m.state()
    if before["tty"][0] != "3":
        raise Failure(f"the guest's keyboard is not in Unicode mode before the start: {before['tty']}")
    m.start_program("kalvoset --ui=console TEST.F16")
    wait_for_font(m, console_buffer(FONT, 16), "the console font to become TEST.F16")
    wait_for_screen(m, headless(args, "", FILES, ["TEST.F16"]), "the character selection screen")
    state = m.probe("tty", "/dev/tty1")
    if state[0] != "2":
        raise Failure(f"the keyboard is not in medium-raw mode while the program runs: {state}")
    m.key("esc")
    m.key("esc")
    ended_well(m)
    expect_restored(m, before, "after a normal end")


def case_dot_flip(m, args):
    """A dot flipped with auto-update on changes exactly that glyph in the console's font,
    and the screendump shows the new glyph in the cells of that code."""
    m.start_program("kalvoset --ui=console TEST.F16")
    wait_for_font(m, console_buffer(FONT, 16), "the console font to become TEST.F16")
    for k in ("right", "ret", "tab", "spc"):
        m.key(k)
    edited = bytearray(FONT)
    edited[1 * 16 + 0] ^= 0x80  # glyph 1, row 0, leftmost dot
    wait_for_font(m, console_buffer(bytes(edited), 16), "glyph 1 changed in the console's font")
    wait_for_screen(m, headless(args, "<Right><Enter><Tab><Space>", FILES, ["TEST.F16"]),
                    "the editing screen")
    checked = check_cells_drawn(m, lambda code, attr: edited[16:32] if code == 1 else None)
    if checked == 0:
        raise Failure("no cell of code 1 on the screen")
    print(f"checked {checked} cells of code 1 in the screendump")


SCREEN_KEYS = ["<Right>", "<Down>", "<C-End>", "<Home>", "<Enter>", "<Tab>", "<Space>",
               "<Down>", "<Space>", "<F9>", "<Enter>", "<Esc>", "<Esc>"]
QCODES = {"<Right>": ["right"], "<Down>": ["down"], "<C-End>": ["ctrl", "end"],
          "<Home>": ["home"], "<Enter>": ["ret"], "<Tab>": ["tab"], "<Space>": ["spc"],
          "<F9>": ["f9"], "<Esc>": ["esc"], "<PgDn>": ["pgdn"], "<F10>": ["f10"]}


def case_screens(m, args):
    """Every screen on the console equals the headless screen of the same keys."""
    m.start_program("kalvoset --ui=console TEST.F16")
    wait_for_screen(m, headless(args, "", FILES, ["TEST.F16"]), "the first screen")
    typed = ""
    for k in SCREEN_KEYS[:-1]:
        m.key(*QCODES[k])
        typed += k
        wait_for_screen(m, headless(args, typed, FILES, ["TEST.F16"]), "the screen after " + typed)


def case_signals(m, args):
    """SIGTERM, SIGHUP and a crash signal while a font is loaded give the console back."""
    before = m.state()
    for sig in ("TERM", "HUP", "SEGV"):
        m.start_program("kalvoset --ui=console TEST.F16")
        wait_for_font(m, console_buffer(FONT, 16), "the console font to become TEST.F16")
        m.run(f"kill -{sig} $(pidof kalvoset)")
        rc, err = m.wait_program_end()
        if rc < 128:
            raise Failure(f"SIG{sig}: the program ended with {rc}, not by the signal")
        expect_restored(m, before, f"after SIG{sig}")
        m.run("kill $(pidof sleep)", check=False)


# The keys of the editor on the guest's keyboard, with the line keytest must write.
KEYTEST = [
    (["up"], "5 Up"), (["down"], "24 Down"), (["left"], "19 Left"), (["right"], "4 Right"),
    (["home"], "1 Home"), (["end"], "6 End"), (["pgup"], "280 PgUp"), (["pgdn"], "3 PgDn"),
    (["ctrl", "home"], "29 C-Home"), (["ctrl", "end"], "23 C-End"),
    (["ctrl", "pgup"], "31 C-PgUp"), (["ctrl", "pgdn"], "30 C-PgDn"),
    (["insert"], "22 Ins"), (["delete"], "7 Del"),
    (["f1"], "28 F1"), (["f2"], "-1 F2"), (["f3"], "-2 F3"), (["f4"], "-3 F4"),
    (["f5"], "-4 F5"), (["f6"], "-5 F6"), (["f7"], "-6 F7"), (["f8"], "-7 F8"),
    (["f9"], "-8 F9"), (["f10"], "-9 F10"),
    (["ctrl", "n"], "14 C-N"), (["ctrl", "o"], "15 C-O"), (["ctrl", "r"], "18 C-R"),
    (["ctrl", "y"], "25 C-Y"), (["ctrl", "z"], "26 C-Z"), (["ctrl", "u"], "21 C-U"),
    (["tab"], "9 Tab"), (["shift", "tab"], "271 S-Tab"), (["ret"], "13 Enter"),
    (["kp_enter"], "13 Enter"), (["backspace"], "8 BS"), (["esc"], "27 Esc"),
    (["spc"], "32 Space"), (["a"], "97 a"), (["shift", "a"], "65 A"), (["1"], "49 1"),
    (["shift", "1"], "33 !"), (["minus"], "45 -"), (["slash"], "47 /"),
    (["shift", "comma"], "60 lt"), (["esc"], "27 Esc"), (["esc"], "27 Esc"),
]


def case_keytest(m, args):
    """Every key the editor uses, pressed on the keyboard, arrives as its key code."""
    m.start_program("kalvoset keytest --ui=console >/tmp/keys")
    m.wait_for("keytest to take the keyboard",
               lambda: (m.probe("tty", "/dev/tty1")[0] == "2", m.probe("tty", "/dev/tty1")))
    for keys, _ in KEYTEST:
        m.key(*keys)
    rc, err = m.wait_program_end()
    text, _ = m.run("cat /tmp/keys")
    got = text.strip().split("\n")
    want = [line for _, line in KEYTEST]
    if rc != 0 or got != want:
        for i, (g, w) in enumerate(zip(got + [""] * len(want), want)):
            if g != w:
                raise Failure(f"key {i} ({'+'.join(KEYTEST[i][0])}): keytest wrote {g!r}, "
                              f"not {w!r} (status {rc}, {err.strip()})")
        raise Failure(f"keytest wrote more lines than keys: {got[len(want):]}")


def case_rights(m, args):
    """Without the right to change the console the program says so in one line, changes
    nothing on the console and goes on in the terminal."""
    before = m.state()
    m.run("rm -f /tmp/err; console_probe asuser 1000 /dev/tty1 /bin/kalvoset --ui=console "
          "/fonts/TEST.F16 2>/tmp/err &")

    def told():
        text, _ = m.run("cat /tmp/err", check=False)
        return "Linux console" in text, text
    err = m.wait_for("the message about the console", told)
    first = err.strip().split("\n")[0]
    want = ("kalvoset: cannot use the Linux console: no right to change this console (it is not "
            "the program's controlling terminal and the program lacks CAP_SYS_TTY_CONFIG)")
    if first != want:
        raise Failure(f"the message is {first!r}, not {want!r}")
    # The terminal front-end runs on the console with its own text, not the font.
    m.wait_for("the terminal front-end's screen",
               lambda: ("FONT" in "".join(console_view(m.screen())[0]) or
                        "CHARACTER" in "".join(console_view(m.screen())[0]), "no editor screen"))
    now = m.state()
    if now["font"] != before["font"] or now["unimap"] != before["unimap"]:
        raise Failure("the console was changed by a program without the right: "
                      + describe_state_difference(before, now))
    m.run("kill -TERM $(pidof kalvoset)")


def case_vt_switch(m, args):
    """Alt-F2 leaves for console 2 with the console's own font back; Alt-F1 returns with the
    edited font and the screen redrawn."""
    before = m.state()
    m.start_program("kalvoset --ui=console TEST.F16")
    wait_for_font(m, console_buffer(FONT, 16), "the console font to become TEST.F16")
    expected = headless(args, "", FILES, ["TEST.F16"])
    wait_for_screen(m, expected, "the first screen")
    m.key("alt", "f2")
    m.wait_for("console 2 in front", lambda: (m.probe("active")[0] == "2", m.probe("active")))
    wait_for_font(m, before["font"][3], "the console's own font while console 2 is in front")
    m.key("alt", "f1")
    m.wait_for("console 1 in front", lambda: (m.probe("active")[0] == "1", m.probe("active")))
    wait_for_font(m, console_buffer(FONT, 16), "the edited font again on console 1")
    wait_for_screen(m, expected, "the screen redrawn on return")
    m.key("esc")
    m.key("esc")
    ended_well(m)
    expect_restored(m, before, "after a switch away and back and a normal end")


def case_demo(m, args):
    """The demo folder on the console: its font list as the headless run shows it (the
    files' times aside, they are written at the start), and a clean end."""
    before = m.state()
    m.start_program("kalvoset --ui=console --demo")
    times = re.compile(r"\d\d/\d\d/\d\d \d\d:\d\d")
    wait_for_screen(m, headless(args, "", {}, ["--demo"]), "the demo folder's font list",
                    mask=lambda row: times.sub("##/##/## ##:##", row))
    m.key("esc")
    ended_well(m)
    expect_restored(m, before, "after the demo")


def pointer_attribute(attr):
    """The pointer's cell: colours swapped, bright and blink kept."""
    return (attr & 0x88) | ((attr & 0x70) >> 4) | ((attr & 0x07) << 4)


def with_pointer(expected, row, col):
    """The expected screen with the mouse pointer shown at (row, col)."""
    attrs = [bytearray(a) for a in expected["attrs"]]
    attrs[row][col] = pointer_attribute(attrs[row][col])
    return dict(expected, attrs=[bytes(a) for a in attrs])


# The modules of each mouse, in the order they are loaded, and a word of its device's name.
MOUSE_MODULES = {"tablet": (["usb-common", "usbcore", "uhci-hcd", "hid", "usbhid", "hid-generic",
                             "evdev"], "Tablet"),
                 "ps2": (["psmouse", "evdev"], "Mouse")}


def load_mouse_modules(m, mouse):
    """Loads the modules of a mouse and waits for its event device."""
    for module in MOUSE_MODULES[mouse][0]:
        m.run(f"insmod /modules/{module}.ko")
    wait_for_mouse_device(m, mouse)


def start_with_mouse(m, args, mouse):
    """Loads the mouse's modules, starts the editor on MOUSE.F16 and waits for its first
    screen; that screen as the headless run shows it."""
    if MOUSE_FONT is None:
        raise Failure(f"no {READABLE_SOURCE} (console-setup, which the setup installs)")
    load_mouse_modules(m, mouse)
    m.start_program("kalvoset --ui=console MOUSE.F16")
    wait_for_font(m, console_buffer(MOUSE_FONT, 16), "the console font to become MOUSE.F16")
    first = headless(args, "", MOUSE_FILES, ["MOUSE.F16"])
    wait_for_screen(m, first, "the character selection screen")
    return first


def wait_for_mouse_device(m, mouse):
    name = MOUSE_MODULES[mouse][1]

    def device_seen():
        devices, _ = m.run("cat /proc/bus/input/devices", check=False)
        nodes, _ = m.run("ls /dev/input", check=False)
        block = [b for b in devices.split("\n\n") if re.search(r'N: Name=".*' + name, b)]
        events = re.findall(r"event\d+", block[0]) if block else []
        return bool(events) and all(e in nodes for e in events), devices.strip()[-300:]
    m.wait_for(f"the {mouse} mouse's event device", device_seen)


READABLE_SOURCE = "/usr/share/consolefonts/Lat15-VGA16.psf.gz"
MOUSE_FONT = readable_font() if os.path.exists(READABLE_SOURCE) else None
MOUSE_FILES = {"MOUSE.F16": MOUSE_FONT}


def case_mouse(m, args):
    """The tablet moves the pointer (its cell inverted, given back as it leaves), a double
    click on the map opens a character, a click flips a dot and a stroke paints a row of dots;
    the saved file has exactly those dots changed."""
    first = start_with_mouse(m, args, "tablet")
    # The pointer shows where it is and gives the cell back as it moves on; the screen model
    # (the headless screen) never has it.
    m.point_at(9, 20)
    wait_for_screen(m, with_pointer(first, 9, 20), "the pointer at (9,20)")
    m.point_at(5, 2)
    wait_for_screen(m, with_pointer(first, 5, 2), "the pointer moved on to (5,2)")
    # Code 1 is at (5,2) of the map: a double click opens it.
    for down in (True, False, True, False):
        m.mouse_events({"type": "btn", "data": {"down": down, "button": "left"}})
    script = "<DClick:5,2>"
    wait_for_screen(m, with_pointer(headless(args, script, MOUSE_FILES, ["MOUSE.F16"]), 5, 2),
                    "the editing screen of code 1 opened by the double click")
    # The grid's dot (r, c) is the screen's cell (5 + r, 57 + c). A click flips dot (2, 3);
    # a stroke from (10, 1) to (10, 6) gives all six dots the flipped value of (10, 1).
    m.click(7, 60)
    script += "<Click:7,60>"
    m.point_at(15, 58)
    m.button(True)
    for col in (59, 61, 63):  # the stroke skips dots: the line between them is painted
        m.point_at(15, col)
    m.button(False)
    script += "<Press:15,58><Drag:15,59><Drag:15,61><Drag:15,63><Release:15,63>"
    after_stroke = with_pointer(headless(args, script, MOUSE_FILES, ["MOUSE.F16"]), 15, 63)
    wait_for_screen(m, after_stroke, "the editing screen after the click and the stroke")
    w, h, pixels = m.screendump()
    with open(os.path.join(m.work, "mouse.ppm"), "wb") as f:
        f.write(b"P6 %d %d 255\n" % (w, h) + pixels)
    print(f"screendump after the stroke: {os.path.join(m.work, 'mouse.ppm')}")
    for k in ("ret", "f10"):
        m.key(k)
    edited = bytearray(MOUSE_FONT)
    edited[1 * 16 + 2] ^= 0x80 >> 3
    value = 0 if MOUSE_FONT[1 * 16 + 10] & (0x80 >> 1) else 1
    for c in range(1, 7):
        if value:
            edited[1 * 16 + 10] |= 0x80 >> c
        else:
            edited[1 * 16 + 10] &= ~(0x80 >> c) & 0xFF
    if bytes(edited) == MOUSE_FONT:
        raise Failure("the expected edit changes nothing")

    wait_for_saved_glyph(m, "/fonts/MOUSE.F16", edited, 1, "the saved file with the mouse's dots")
    m.key("esc")  # to the font list
    m.key("esc")
    ended_well(m)


def case_mouse_ps2(m, args):
    """A PS/2 mouse (relative motion): 8 counts a column and 16 a row move the pointer, the
    screen's edge stops it, the wheel moves the map's cursor a row, a double click opens a
    character and a click flips a dot; the saved file has that dot changed."""
    first = start_with_mouse(m, args, "ps2")
    # Far up and left: the pointer stops at the top left pixel.
    m.move_by(-3000, -3000)
    wait_for_screen(m, with_pointer(first, 0, 0), "the pointer stopped at (0,0)")
    at = [0, 0]  # the pointer's pixel

    def move_to(row, col):
        x, y = col * 8 + 4, row * 16 + 8
        m.move_by(x - at[0], y - at[1])
        at[0], at[1] = x, y
    move_to(5, 2)
    wait_for_screen(m, with_pointer(first, 5, 2), "the pointer at (5,2)")
    m.mouse_events({"type": "btn", "data": {"down": True, "button": "wheel-down"}})
    m.mouse_events({"type": "btn", "data": {"down": False, "button": "wheel-down"}})
    script = "<WheelDown:5,2>"
    wait_for_screen(m, with_pointer(headless(args, script, MOUSE_FILES, ["MOUSE.F16"]), 5, 2),
                    "the map's cursor a row down after a wheel notch")
    # "A" (65) is at (7,2): a double click opens it; a click flips its top left dot.
    move_to(7, 2)
    for down in (True, False, True, False):
        m.mouse_events({"type": "btn", "data": {"down": down, "button": "left"}})
    script += "<DClick:7,2>"
    wait_for_screen(m, with_pointer(headless(args, script, MOUSE_FILES, ["MOUSE.F16"]), 7, 2),
                    "the editing screen of code 65 opened by the double click")
    move_to(5, 57)
    m.button(True)
    m.button(False)
    script += "<Click:5,57>"
    wait_for_screen(m, with_pointer(headless(args, script, MOUSE_FILES, ["MOUSE.F16"]), 5, 57),
                    "the editing screen after the click on the dot")
    for k in ("ret", "f10"):
        m.key(k)
    edited = bytearray(MOUSE_FONT)
    edited[65 * 16] ^= 0x80

    wait_for_saved_glyph(m, "/fonts/MOUSE.F16", edited, 65, "the saved file with the dot")
    m.key("esc")  # to the font list
    m.key("esc")
    ended_well(m)


def psf_table_listing(psf):
    """psfgettable's listing of the Unicode table of a PSF font (not compressed)."""
    with tempfile.NamedTemporaryFile(suffix=".psf") as f:
        f.write(psf)
        f.flush()
        out = subprocess.run(["psfgettable", f.name], capture_output=True, text=True)
    if out.returncode != 0 or "U+" not in out.stdout:
        raise Failure(f"psfgettable found no table: {out.stderr.strip()}")
    return out.stdout


def setfont_round_trip(m, args, name, edits, display=TEXT_MODE, while_open=None):
    """A Debian console font copied into a folder, opened on the console, edited (a dot of
    each glyph in edits flipped by its keys) and saved, then loaded with kbd's setfont: the
    console then has the edited glyphs and the font's Unicode map as setfont gives it for the
    font as Debian ships it, and the file is the original with only those glyph bytes
    changed, gzip-compressed still. The screens are those of the headless run as the
    display keeps a 512-glyph font's cells; while_open(m) checks more while the edited font
    is shown. The console has its own size again at the end."""
    src = f"{CONSOLE_FONTS}/{name}"
    with open(src, "rb") as f:
        packed = f.read()
    original = gzip.decompress(packed)
    count, height, glyphs_at = psf_font(original)
    glyphs = original[glyphs_at:glyphs_at + count * height]

    # What setfont makes of the font as it is shipped; then the console's own font again
    # (kept by setfont -O), so that the program's font load shows.
    m.run(f"/usr/bin/setfont -C /dev/tty1 -O /tmp/own.psf {src}")
    shipped_font = m.font()
    if shipped_font[:3] != (8, height, count) or shipped_font[3] != console_buffer(glyphs, height):
        raise Failure(f"setfont of {src} did not load its glyphs: {shipped_font[:3]}")
    shipped_unimap = m.probe("unimap", "/dev/tty1")
    if int(shipped_unimap[0]) < count:
        raise Failure(f"setfont of {src} loaded a Unicode map of {shipped_unimap[0]} entries")
    m.run("/usr/bin/setfont -C /dev/tty1 /tmp/own.psf")
    before = m.state()
    own_size = m.screen()[:2]
    if before["font"][3] == shipped_font[3]:
        raise Failure(f"the console's own font is {name} already")

    m.run(f"rm -rf /fonts/edit && mkdir /fonts/edit && cp {src} /fonts/edit/")
    m.start_program(f"cd edit && kalvoset --ui=console {name}")
    files = {name: packed}

    def expected_screen(keys):
        expected = headless(args, keys, files, [name])
        if count == 512:
            expected["attrs"] = [bytes(display.screen_attr(a) for a in row)
                                 for row in expected["attrs"]]
        return expected
    wait_for_font(m, console_buffer(glyphs, height), f"the console font to become {name}")
    wait_for_screen(m, expected_screen(""), "the character selection screen")
    edited = bytearray(glyphs)
    typed = ""
    for keys, glyph in edits:
        for k in keys:
            m.key(*QCODES[k])
            typed += k
        edited[glyph * height] ^= 0x80  # row 0, leftmost dot
    wait_for_font(m, console_buffer(bytes(edited), height),
                  f"glyphs {[g for _, g in edits]} changed in the console's font")
    wait_for_screen(m, expected_screen(typed), "the screen after " + typed)

    # Every cell shows the glyph its code and its attribute (the second 256 of a 512-glyph
    # font) name; the VGA repeats the 8th dot column into the 9th for 0xB0-0xDF.
    def glyph_of(code, attr):
        if display.cell_width == 9 and 0xB0 <= code <= 0xDF:
            return None
        n = code + (256 if count == 512 and display.second_half(attr) else 0)
        return edited[n * height:(n + 1) * height]
    checked = check_cells_drawn(m, glyph_of, display)
    if checked < 1500:
        raise Failure(f"only {checked} cells checked in the screendump")
    print(f"checked {checked} cells in the screendump")
    if count == 512:
        second_page = [c for c in m.screen()[4] if display.second_half(c[1])]
        if len(second_page) < 256:
            raise Failure(f"{len(second_page)} cells show glyphs 256-511, not the map's 256")
        print(f"{len(second_page)} cells of glyphs 256-511")
    if while_open is not None:
        while_open(m)

    for k in ("<F10>", "<Esc>", "<Esc>"):
        m.key(*QCODES[k])
    ended_well(m)
    expect_restored(m, before, "after the save and a normal end")
    if m.screen()[:2] != own_size:
        raise Failure(f"after a normal end the console has {m.screen()[:2]} rows and columns, "
                      f"not its own {own_size}")

    # The saved font, loaded as users load console fonts.
    path = f"/fonts/edit/{name}"
    m.run(f"/usr/bin/setfont -C /dev/tty1 {path}")
    loaded = m.font()
    if loaded[:3] != (8, height, count):
        raise Failure(f"setfont of the saved font loaded a font of {loaded[:3]}")
    if loaded[3] != console_buffer(bytes(edited), height):
        bad = [g for g in range(count)
               if loaded[3][g * 32:g * 32 + 32] != console_buffer(bytes(edited), height)[g * 32:g * 32 + 32]]
        raise Failure(f"after setfont of the saved font glyphs {bad[:8]} are not the edited ones")
    unimap = m.probe("unimap", "/dev/tty1")
    if unimap != shipped_unimap:
        raise Failure(f"the saved font's Unicode map ({unimap[0]} entries) is not the shipped "
                      f"font's ({shipped_unimap[0]} entries)")

    text, _ = m.run(f"base64 {path}")
    saved_packed = base64.b64decode("".join(text.split()))
    if saved_packed[:2] != b"\x1f\x8b":
        raise Failure("the saved font is not gzip-compressed")
    saved = gzip.decompress(saved_packed)
    expected = original[:glyphs_at] + bytes(edited) + original[glyphs_at + len(glyphs):]
    if saved != expected:
        differ = [i for i in range(min(len(saved), len(expected))) if saved[i] != expected[i]]
        raise Failure(f"the saved font ({len(saved)} bytes, {len(expected)} expected) differs "
                      f"from the original with the edits at bytes {differ[:8]}")
    if psf_table_listing(saved) != psf_table_listing(original):
        raise Failure("psfgettable lists another table for the saved font")
    print(f"{name}: {len(edits)} glyphs edited, saved, loaded with setfont; Unicode map of "
          f"{unimap[0]} entries as shipped")


def case_setfont_lat15(m, args):
    """Lat15-Fixed16 (PSF1, 256 glyphs with a Unicode table): edit glyph 1, save, setfont."""
    setfont_round_trip(m, args, "Lat15-Fixed16.psf.gz",
                       [(["<Right>", "<Enter>", "<Space>", "<Enter>"], 1)])


def case_setfont_512(m, args):
    """Uni2-VGA16 (PSF1, 512 glyphs with a Unicode table): the console gets all 512 glyphs,
    the map's second page shows glyphs 256-511 there; glyphs 1 and 257 edited, saved,
    loaded with setfont."""
    setfont_round_trip(m, args, "Uni2-VGA16.psf.gz",
                       [(["<Right>", "<Enter>", "<Space>", "<Enter>"], 1),
                        (["<PgDn>", "<Enter>", "<Space>", "<Enter>"], 257)])


def kernel_built_in(args):
    """The options the kernel's configuration (kept beside it) has built in."""
    path = os.path.join(os.path.dirname(args.kernel), "config")
    if not os.path.exists(path):
        raise Failure(f"no kernel configuration at {path} (the qemu_kernel setup keeps it)")
    with open(path) as f:
        return set(re.findall(r"^(CONFIG_\w+)=y$", f.read(), re.M))


def framebuffer_console_built_in(args):
    """Skips unless the kernel has the framebuffer console and a driver of the boot code's
    VESA mode built in: vesafb, or the simple framebuffer that the kernel makes of that mode
    with simplefb or simpledrm."""
    built_in = kernel_built_in(args)
    simple = "CONFIG_SYSFB_SIMPLEFB" in built_in and (
        "CONFIG_FB_SIMPLE" in built_in or "CONFIG_DRM_SIMPLEDRM" in built_in)
    if "CONFIG_FRAMEBUFFER_CONSOLE" not in built_in or not (
            "CONFIG_FB_VESA" in built_in or simple):
        raise Skipped("the kernel has no framebuffer console on a VESA framebuffer built in "
                      "(CONFIG_FRAMEBUFFER_CONSOLE with CONFIG_FB_VESA, or CONFIG_SYSFB_SIMPLEFB "
                      "with CONFIG_FB_SIMPLE or CONFIG_DRM_SIMPLEDRM)")


def drm_framebuffer_console_built_in(args):
    """Skips unless the kernel has the framebuffer console and the DRM drivers' framebuffer
    built in (the DRM driver itself is a module)."""
    built_in = kernel_built_in(args)
    if not {"CONFIG_FRAMEBUFFER_CONSOLE", "CONFIG_DRM_FBDEV_EMULATION"} <= built_in:
        raise Skipped("the kernel has no framebuffer console on a DRM driver's framebuffer "
                      "built in (CONFIG_FRAMEBUFFER_CONSOLE, CONFIG_DRM_FBDEV_EMULATION)")


def expect_framebuffer_console(m, display, driver, cell_height=16):
    """Fails unless tty1 is drawn by the framebuffer console on the framebuffer of driver
    (its name in /proc/fb), with the display's cells of 8 x cell_height dots."""
    framebuffers, _ = m.run("cat /proc/fb")
    consoles, _ = m.run("for f in /sys/class/vtconsole/vtcon*; do "
                        "echo \"$(cat $f/bind) $(cat $f/name)\"; done")
    if not framebuffers.strip():
        raise Failure(f"no framebuffer (/proc/fb is empty; console drivers: {consoles.strip()!r})")
    bound = [line for line in consoles.splitlines() if line.startswith("1 ")]
    if not any("frame buffer" in line for line in bound) or any("VGA" in line for line in bound):
        raise Failure(f"the framebuffer console does not draw the consoles: {consoles.strip()!r}")
    if framebuffers.strip().split(" ", 1)[1:] != [driver]:
        raise Failure(f"the framebuffer is {framebuffers.strip()!r}, not one of {driver}")
    m.run("test -d /sys/class/graphics/fbcon")
    rows, cols = m.screen()[:2]
    want_cols, want_rows = display.size[0] // 8, display.size[1] // cell_height
    if (rows, cols) != (want_rows, want_cols):
        raise Failure(f"the framebuffer console has {cols}x{rows} cells, not "
                      f"{want_cols}x{want_rows}")
    print(f"framebuffer {framebuffers.strip()!r}; console drivers bound: {bound}")


def fbcon_round_trip(m, args, display, while_open=None):
    setfont_round_trip(m, args, "Uni2-VGA16.psf.gz",
                       [(["<Right>", "<Enter>", "<Space>", "<Enter>"], 1),
                        (["<PgDn>", "<Enter>", "<Space>", "<Enter>"], 257)], display, while_open)


def set_own_font(m, name, font, size):
    """Makes name (of /usr/share/consolefonts) the console's own font, which must then be of
    font (width, height, glyphs) and give the console size (rows, columns)."""
    m.run(f"/usr/bin/setfont -C /dev/tty1 {CONSOLE_FONTS}/{name}")
    if m.font()[:3] != font or m.screen()[:2] != size:
        raise Failure(f"setfont of {name} gave a font of {m.font()[:3]} and "
                      f"{m.screen()[:2]} rows and columns")


def case_fbcon_512(m, args):
    """On the framebuffer console (fbcon on the VESA framebuffer, a console larger than the
    editor's screen) the 512-glyph Uni2-VGA16 as on the VGA text console: all 512 glyphs
    loaded, each cell with the ninth glyph bit where fbcon keeps it and the program's eight
    foreground colours; glyphs 1 and 257 edited, saved, loaded with setfont; the console's
    own font back at the end."""
    expect_framebuffer_console(m, FBCON_VESA, "VESA VGA")
    fbcon_round_trip(m, args, FBCON_VESA)


# The modules of QEMU's standard VGA's DRM driver, in the order they are loaded.
DRM_MODULES = ["drm", "drm_kms_helper", "ttm", "drm_ttm_helper", "drm_vram_helper", "bochs"]


def case_fbcon_drm_512(m, args):
    """fbcon_512 on the framebuffer of a DRM driver (bochs-drm, loaded after the boot on the
    VGA text console, takes the consoles over for fbcon on its framebuffer)."""
    for module in DRM_MODULES:
        m.run(f"insmod /modules/{module}.ko")
    m.wait_for("the DRM driver's framebuffer console",
               lambda: (m.screen()[:2] == (50, 160), m.screen()[:2]))
    expect_framebuffer_console(m, FBCON_DRM, "bochs-drmdrmfb")
    fbcon_round_trip(m, args, FBCON_DRM)


def case_fbcon_restore(m, args):
    """On the framebuffer console with a console font of its own that the VGA text console
    cannot have (Terminus of 12x24 dots, 512 glyphs, 85x32 cells on the framebuffer), a
    512-glyph font of 8x16 open (128x48 cells): a switch to console 2 and back, SIGTERM, a
    crash signal and a normal end give the console back its own font, map and size."""
    expect_framebuffer_console(m, FBCON_VESA, "VESA VGA")
    set_own_font(m, OWN_WIDE_FONT, (12, 24, 512), (32, 85))
    case_restore_512(m, args, FBCON_VESA, ("TERM", "SEGV", "end"))


def whole_console_check(display):
    """A check of the console while the editor's 8x16 font is shown on a framebuffer of
    display's size: the console has as many cells as the framebuffer has 8x16 dots, /dev/vcsa
    holds them all, the editor's screen is at the top left (check_cells_drawn has checked
    it) and every other cell is blank, drawn in the background's black."""
    def check(m):
        want = (display.size[1] // 16, display.size[0] // 8)
        rows, cols, _, _, cells = m.screen()
        if (rows, cols) != want:
            raise Failure(f"with the editor's font the console has {rows} rows and {cols} "
                          f"columns, not {want}")
        text, _ = m.run("wc -c < /dev/vcsa1")
        if int(text) != 4 + 2 * rows * cols:
            raise Failure(f"/dev/vcsa1 has {text.strip()} bytes for {cols}x{rows} cells")
        outside = [(r, c, cells[r * cols + c]) for r in range(rows) for c in range(cols)
                   if (r >= 25 or c >= 80) and cells[r * cols + c][0] != 0x20]
        if outside:
            raise Failure(f"{len(outside)} cells outside the editor's 80x25 are not blank: "
                          f"{outside[:4]}")
        w, h, pixels = m.screendump()
        lit = [(x, y) for y in range(h) for x in range(w) if (x >= 640 or y >= 400)
               and pixels[(y * w + x) * 3:(y * w + x) * 3 + 3] != b"\0\0\0"]
        if lit:
            raise Failure(f"{len(lit)} dots outside the editor's 640x400 are not black, the "
                          f"first {lit[:4]}")
        print(f"with the editor's font: {cols}x{rows} cells, /dev/vcsa1 of {text.strip()} "
              f"bytes, the editor's screen at the top left, the rest blank")
    return check


def case_fbcon_large_font(m, args):
    """On the framebuffer console with a console font of 16x32 dots (64x24 cells on
    1024x768), the editor is taken: with its font of 8x16 the console has 128x48 cells; a
    dot edited and saved, the console's own font and size back after a normal end, a switch
    to console 2 and back, and SIGTERM."""
    expect_framebuffer_console(m, FBCON_VESA, "VESA VGA")
    set_own_font(m, OWN_LARGE_FONT, (16, 32, 512), (24, 64))
    fbcon_round_trip(m, args, FBCON_VESA, whole_console_check(FBCON_VESA))
    set_own_font(m, OWN_LARGE_FONT, (16, 32, 512), (24, 64))
    case_restore_512(m, args, FBCON_VESA, ("TERM",))


def refused_for_size(m, message):
    """Starts the program on the console and waits for its one line about the console's
    size, which must be message; the console must then have what it had, its size too."""
    before = m.state()
    own_size = m.screen()[:2]
    m.start_program("kalvoset --ui=console TEST.F16")

    def told():
        text, _ = m.run("cat /tmp/err", check=False)
        return "Linux console" in text, text
    err = m.wait_for("the message about the console's size", told)
    first = err.strip().split("\n")[0]
    if first != message:
        raise Failure(f"the message is {first!r}, not {message!r}")
    m.run("kill -TERM $(pidof kalvoset)", check=False)
    m.wait_program_end()
    m.run("kill $(pidof sleep)", check=False)
    expect_restored(m, before, "after the refusal")
    if m.screen()[:2] != own_size:
        raise Failure(f"after the refusal the console has {m.screen()[:2]} rows and columns, "
                      f"not its own {own_size}")
    print(f"refused: {first}")


FBCON_SMALL = framebuffer_console(320, 200)  # vesafb in the VESA mode 0x10d


def case_fbcon_too_small(m, args):
    """On a framebuffer of 320x200 dots, where even the editor's 8x16 cells give 40x12, the
    console (its own font 16x32: 20x6 cells) is refused with the size it would have, and
    the console keeps its font and size."""
    expect_framebuffer_console(m, FBCON_SMALL, "VESA VGA", 8)  # fbcon's 8x8 font there
    set_own_font(m, OWN_LARGE_FONT, (16, 32, 512), (6, 20))
    refused_for_size(m, "kalvoset: cannot use the Linux console: the console has 20 columns "
                        "and 6 rows; with the editor's 8x16 cells it would have 40 columns "
                        "and 12 rows; the editor needs 80 and 25")


FBCON_EXACT = framebuffer_console(640, 400)  # vesafb in the VESA mode 0x100


def case_fbcon_exact_fit(m, args):
    """On a framebuffer of 640x400 dots, exactly 80x25 cells of 8x16, with a console font of
    16x32 (40x12 cells, 640x384 dots: the last 16 lines are no cell's), the editor is taken:
    the font load gives the console its 80x25 cells; the font shown, the screen the headless
    one; a normal end gives back the 16x32 font and the 40x12 cells."""
    expect_framebuffer_console(m, FBCON_EXACT, "VESA VGA")
    set_own_font(m, OWN_LARGE_FONT, (16, 32, 512), (12, 40))
    taken_with_80x25_and_given_back(m, args, (12, 40))


def taken_with_80x25_and_given_back(m, args, own_size):
    """Starts the editor on TEST.F16 and fails unless its font gives the console exactly 80x25
    cells, the screen is the headless one, and a normal end gives the console back as it was,
    with its own size own_size (rows, columns)."""
    before = m.state()
    m.start_program("kalvoset --ui=console TEST.F16")
    wait_for_font(m, console_buffer(FONT, 16), "the console font to become TEST.F16")
    wait_for_screen(m, headless(args, "", FILES, ["TEST.F16"]), "the character selection screen")
    if m.screen()[:2] != (25, 80):
        raise Failure(f"with the editor's font the console has {m.screen()[:2]} rows and columns")
    m.key("esc")
    m.key("esc")
    ended_well(m)
    expect_restored(m, before, "after a normal end")
    if m.screen()[:2] != own_size:
        raise Failure(f"after the end the console has {m.screen()[:2]} rows and columns")


def expect_text_console(m, size, font):
    """Fails unless tty1 is on the VGA text console with size (rows, columns) and its own
    font of font (width, height, glyphs)."""
    consoles, _ = m.run("for f in /sys/class/vtconsole/vtcon*; do "
                        "echo \"$(cat $f/bind) $(cat $f/name)\"; done")
    if "1 (S) VGA+" not in consoles.splitlines():
        raise Failure(f"the VGA text console does not draw the consoles: {consoles.strip()!r}")
    if m.screen()[:2] != size or m.font()[:3] != font:
        raise Failure(f"the text console has {m.screen()[:2]} rows and columns and a font of "
                      f"{m.font()[:3]}, not {size} and {font}")


def case_text_50_rows(m, args):
    """The VGA text console in its 80x50 mode (8x8 font on 400 lines) is taken as it is: with
    the editor's 16-row font it has 80x25 cells; a normal end gives back the 8x8 font and the
    50 rows."""
    expect_text_console(m, (50, 80), (8, 8, 256))
    taken_with_80x25_and_given_back(m, args, (50, 80))


def case_text_43_rows(m, args):
    """The VGA text console in its 80x43 mode (8x8 font on 350 lines) has only 21 rows of 16
    lines: the editor's font load leaves it smaller than 80x25, which is told, and the
    console gets its 8x8 font and 43 rows back before anything is drawn."""
    expect_text_console(m, (43, 80), (8, 8, 256))
    refused_for_size(m, "kalvoset: cannot use the Linux console: the console has 80 columns "
                        "and 21 rows with the editor's font loaded; the editor needs 80 and 25")


def case_mouse_plug(m, args):
    """A tablet plugged in while the program runs on another console is taken up when the
    program's console comes back."""
    if MOUSE_FONT is None:
        raise Failure(f"no {READABLE_SOURCE} (console-setup, which the setup installs)")
    for module in MOUSE_MODULES["tablet"][0]:
        m.run(f"insmod /modules/{module}.ko")
    m.start_program("kalvoset --ui=console MOUSE.F16")
    first = headless(args, "", MOUSE_FILES, ["MOUSE.F16"])
    wait_for_screen(m, first, "the character selection screen")
    m.key("alt", "f2")
    m.wait_for("console 2 in front", lambda: (m.probe("active")[0] == "2", m.probe("active")))
    m.qmp_command("device_add", driver="usb-tablet", id="tablet")
    wait_for_mouse_device(m, "tablet")
    m.key("alt", "f1")
    m.wait_for("console 1 in front", lambda: (m.probe("active")[0] == "1", m.probe("active")))
    wait_for_screen(m, first, "the screen redrawn on return")
    m.point_at(9, 20)
    wait_for_screen(m, with_pointer(first, 9, 20), "the new tablet's pointer at (9,20)")
    m.key("esc")  # to the font list
    m.key("esc")
    ended_well(m)


def case_restore_512(m, args, display=TEXT_MODE, ends=("TERM", "SEGV")):
    """With a 512-glyph font open, a switch to console 2 and back, SIGTERM and a crash
    signal (and a normal end where ends has "end"): the console's own font and size while
    away and at the end, the 512 glyphs on return."""
    name = "Uni2-VGA16.psf.gz"
    src = f"{CONSOLE_FONTS}/{name}"
    with open(src, "rb") as f:
        packed = f.read()
    original = gzip.decompress(packed)
    count, height, glyphs_at = psf_font(original)
    font_buffer = console_buffer(original[glyphs_at:glyphs_at + count * height], height)
    before = m.state()
    own_size = m.screen()[:2]
    m.run(f"cp {src} /fonts/")
    expected = headless(args, "<PgDn>", {name: packed}, [name])
    expected["attrs"] = [bytes(display.screen_attr(a) for a in row) for row in expected["attrs"]]
    for sig in ends:
        m.start_program(f"kalvoset --ui=console {name}")
        wait_for_font(m, font_buffer, f"the console font to become {name}")
        m.key("pgdn")
        wait_for_screen(m, expected, "the map of glyphs 256-511")
        if sig == "TERM":
            m.key("alt", "f2")
            m.wait_for("console 2 in front", lambda: (m.probe("active")[0] == "2", m.probe("active")))
            wait_for_font(m, before["font"][3], "the console's own font while console 2 is in front",
                          *before["font"][:2])
            if m.screen()[:2] != own_size:
                raise Failure(f"while console 2 is in front console 1 has {m.screen()[:2]} rows "
                              f"and columns, not its own {own_size}")
            m.key("alt", "f1")
            m.wait_for("console 1 in front", lambda: (m.probe("active")[0] == "1", m.probe("active")))
            wait_for_font(m, font_buffer, "the 512 glyphs again on console 1")
            wait_for_screen(m, expected, "the map of glyphs 256-511 redrawn on return")
        if sig == "end":
            for k in ("esc", "esc"):
                m.key(k)
            ended_well(m)
            how = "a normal end"
        else:
            m.run(f"kill -{sig} $(pidof kalvoset)")
            rc, err = m.wait_program_end()
            if rc < 128:
                raise Failure(f"SIG{sig}: the program ended with {rc}, not by the signal")
            how = f"SIG{sig}"
        expect_restored(m, before, f"after {how} with a 512-glyph font")
        if m.screen()[:2] != own_size:
            raise Failure(f"after {how} the console has {m.screen()[:2]} rows and columns, "
                          f"not its own {own_size}")
        m.run("kill $(pidof sleep)", check=False)


CASES = {"font": case_font, "dot_flip": case_dot_flip, "screens": case_screens,
         "signals": case_signals, "keytest": case_keytest, "rights": case_rights,
         "vt_switch": case_vt_switch, "demo": case_demo, "mouse": case_mouse,
         "mouse_ps2": case_mouse_ps2, "mouse_plug": case_mouse_plug,
         "setfont_lat15": case_setfont_lat15, "setfont_512": case_setfont_512,
         "restore_512": case_restore_512, "fbcon_512": case_fbcon_512,
         "fbcon_restore": case_fbcon_restore, "fbcon_drm_512": case_fbcon_drm_512,
         "fbcon_large_font": case_fbcon_large_font, "fbcon_too_small": case_fbcon_too_small,
         "text_50_rows": case_text_50_rows, "text_43_rows": case_text_43_rows,
         "fbcon_exact_fit": case_fbcon_exact_fit}

# Further qemu devices of a case.
DEVICES = {"mouse": ["-usb", "-device", "usb-tablet,id=tablet"], "mouse_plug": ["-usb"],
           # The standard VGA telling the DRM driver (through its display data) its mode.
           "fbcon_drm_512": ["-vga", "none", "-device", "VGA,edid=on,xres=1280,yres=800"]}
# Further words of the kernel's command line: vga=0x318 has the kernel's boot code set the
# VESA mode 0x118 (1024x768, 24-bit colour) through the VGA BIOS, which the kernel's own
# vesafb then drives, with fbcon on it instead of the VGA text console.
# vga=0x30d: the VESA mode 0x10d (320x200, 15-bit colour); vga=0x300: 0x100 (640x400, 256
# colours). vga=0xf01 and 0xf02: the VGA's
# text modes of 80x50 and 80x43 cells (8x8 font on 400 and 350 lines).
KERNEL_OPTIONS = {"fbcon_512": "vga=0x318", "fbcon_restore": "vga=0x318",
                  "fbcon_large_font": "vga=0x318", "fbcon_too_small": "vga=0x30d",
                  "fbcon_exact_fit": "vga=0x300", "text_50_rows": "vga=0xf01",
                  "text_43_rows": "vga=0xf02"}
# What a case needs of the kernel, checked before the boot (raises Skipped where it lacks it).
KERNEL_NEEDS = {"fbcon_512": framebuffer_console_built_in,
                "fbcon_restore": framebuffer_console_built_in,
                "fbcon_large_font": framebuffer_console_built_in,
                "fbcon_too_small": framebuffer_console_built_in,
                "fbcon_exact_fit": framebuffer_console_built_in,
                "fbcon_drm_512": drm_framebuffer_console_built_in}
# The fonts of a case, where they are not FILES.
FILES_OF = {"mouse": MOUSE_FILES, "mouse_ps2": MOUSE_FILES, "mouse_plug": MOUSE_FILES}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--case", required=True, choices=sorted(CASES))
    p.add_argument("--kalvoset", required=True)
    p.add_argument("--probe", required=True)
    p.add_argument("--kernel", required=True)
    p.add_argument("--work", required=True)
    args = p.parse_args()
    work = os.path.join(args.work, args.case)
    os.makedirs(work, exist_ok=True)
    for f in ("serial.log",):
        if os.path.exists(os.path.join(work, f)):
            os.unlink(os.path.join(work, f))
    if not os.path.exists(args.kernel):
        print(f"FAIL: no kernel at {args.kernel} (the qemu_kernel setup did not run or failed)")
        return 1
    try:
        KERNEL_NEEDS.get(args.case, lambda args: None)(args)
    except (Failure, Skipped) as e:
        skipped = isinstance(e, Skipped)
        print(f"{'skipped' if skipped else 'FAIL'} ({args.case}): {e}")
        return SKIPPED if skipped else 1
    files = FILES_OF.get(args.case, FILES)
    m = Machine(args, work, {k: v for k, v in files.items() if v is not None},
                DEVICES.get(args.case, ()), KERNEL_OPTIONS.get(args.case, ""))
    started = time.time()
    try:
        m.start()
        CASES[args.case](m, args)
    except Failure as e:
        print(f"FAIL ({args.case}, {time.time() - started:.1f}s): {e}")
        print(f"serial log: {m.log_path}")
        return 1
    finally:
        m.stop()
    print(f"ok ({args.case}, {time.time() - started:.1f}s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
