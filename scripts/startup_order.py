#!/usr/bin/env python3
"""Writes app/startup_order.txt: the functions of the program that a one-font convert and the
editor's start run, which the link lays out side by side (see app/CMakeLists.txt).

usage: startup_order.py KALVOSET [OUTPUT]
  KALVOSET: a Release build of the program (cmake -DCMAKE_BUILD_TYPE=Release); OUTPUT:
  default app/startup_order.txt beside this script's folder.

The functions are found by running the program under valgrind's callgrind: `convert A.psf
B.psf` (B new, then B there), then the editor's start (`--ui=headless --keys=`) in a folder of
fonts. The convert's functions come first, each group in name order. A function renamed or
added later is only laid out elsewhere (the program stays correct); run this again after
changes on those paths and compare the page faults (tests/perf/peer_series.py shows them).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

FONT = "/usr/share/consolefonts/Lat15-Terminus16.psf.gz"


def functions_run(program, argv, cwd):
    """The mangled names of the functions of program that argv runs."""
    out = os.path.join(cwd, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no",
                    f"--callgrind-out-file={out}", program] + argv,
                   cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, HOME=cwd, XDG_STATE_HOME=f"{cwd}/state",
                            XDG_DATA_HOME=f"{cwd}/data"))
    objects, names, found, current = {}, {}, set(), None

    def name_of(rest, table):
        m = re.match(r"\((\d+)\)(?: (.*))?", rest)
        if not m:
            return rest
        if m.group(2):
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1))

    with open(out) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("ob="):
                current = name_of(line[3:], objects)
            elif line.startswith("cob="):
                name_of(line[4:], objects)
            elif line.startswith("fn="):
                fn = name_of(line[3:], names)
                if current and os.path.realpath(current) == program:
                    found.add(fn)
            elif line.startswith("cfn="):
                name_of(line[4:], names)
    os.remove(out)
    # Addresses without a symbol, and callgrind's "(below main)", name no section.
    return {fn for fn in found if fn and not fn.startswith(("0x", "("))}


def main():
    if len(sys.argv) not in (2, 3) or shutil.which("valgrind") is None:
        sys.exit(__doc__)
    program = os.path.realpath(sys.argv[1])
    here = os.path.dirname(os.path.realpath(__file__))
    output = sys.argv[2] if len(sys.argv) == 3 else os.path.join(here, "..", "app",
                                                                  "startup_order.txt")
    work = tempfile.mkdtemp(prefix="kalvoset-order-")
    try:
        subprocess.run(["sh", "-c", f"zcat {FONT} > A.psf"], cwd=work, check=True)
        convert = functions_run(program, ["convert", "A.psf", "B.psf"], work)
        convert |= functions_run(program, ["convert", "A.psf", "B.psf"], work)
        fonts = os.path.join(work, "fonts")
        os.makedirs(fonts)
        for i in range(20):
            shutil.copy(os.path.join(work, "A.psf"), os.path.join(fonts, f"F{i:02d}.psf"))
            with open(os.path.join(fonts, f"R{i:02d}.F16"), "wb") as f:
                f.write(bytes(4096))
        editor = functions_run(program, ["--ui=headless", "--keys="], fonts) - convert
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(output, "w") as f:
        f.write("# The functions laid out side by side at the start of the program's code\n"
                "# (written by scripts/startup_order.py; see app/CMakeLists.txt).\n"
                "# kalvoset convert A.psf B.psf\n")
        f.write("".join(fn + "\n" for fn in sorted(convert)))
        f.write("# the editor's start\n")
        f.write("".join(fn + "\n" for fn in sorted(editor)))
    print(f"{output}: {len(convert)} + {len(editor)} functions")


if __name__ == "__main__":
    main()
