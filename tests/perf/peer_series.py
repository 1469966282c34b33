#!/usr/bin/env python3
"""The program beside its peers, in one series (the figures of docs/performance.md).

  one-font convert    kalvoset convert A.psf B.psf   beside  psfxtable -i A.psf -o C.psf -it TABLE,
                      and the safe writer's two flushes alone (flushes_alone.c, built with cc)
  batch convert       kalvoset convert --to=psf2 --out-dir=DIR (1,000 fonts), per font,
                      beside bdf2psf converting one font
  start-up            kalvoset --ui=headless --keys= in a folder of 5,000 fonts (raw names,
                      and PSF names) beside ls -l of the same folder

The runs of a pair alternate, so that both see the same load; each figure is the median of
its runs (wall time from spawn to exit, and CPU time of the child). No figure is checked
against a target here: timings on a shared machine are benchmarks, never tests.

usage: peer_series.py KALVOSET [--dir FOLDER] [--runs N] [--before OTHER-KALVOSET]
  --dir: where the fonts and outputs are written (default: a new folder under /tmp, on the
  disk, so that the flushes of the safe writer cost what they cost there)
  --before: another build of the program (an earlier commit's), run in turn with the others in
  the one-font and start-up series, so that a change is measured beside its peer in the same run
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed(argv, cwd):
    """Runs argv in the folder cwd, its output thrown away; (wall ms, CPU ms, status, page
    faults). The folder is this process's while the child starts, so no other program is run
    first."""
    os.chdir(cwd)
    quiet = [(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0),
             (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)]
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=quiet)
    _, status, usage = os.wait4(pid, 0)
    wall = (time.perf_counter_ns() - start) / 1e6
    return (wall, (usage.ru_utime + usage.ru_stime) * 1e3, os.waitstatus_to_exitcode(status),
            usage.ru_minflt + usage.ru_majflt)


# The median page faults of each program run by alternate(), by its label.
FAULTS = {}


def alternate(pairs, runs, cwd):
    """pairs: [(label, argv)], each run runs times, in turn, in cwd. {label: (wall, cpu)}."""
    samples = {label: ([], [], []) for label, _ in pairs}
    for _ in range(runs):
        for label, argv in pairs:
            wall, cpu, status, faults = timed(argv, cwd)
            if status not in (0, 3):
                sys.exit(f"{label}: {' '.join(argv)} ended with status {status}")
            samples[label][0].append(wall)
            samples[label][1].append(cpu)
            samples[label][2].append(faults)
    for label, (_, _, faults) in samples.items():
        FAULTS[label] = statistics.median(faults)
    return {label: (statistics.median(w), statistics.median(c))
            for label, (w, c, _) in samples.items()}


def show(title, figures, ours, peer, per=1.0, unit="ms"):
    (ow, oc), (pw, pc) = figures[ours], figures[peer]
    print(f"{title}")
    print(f"  {ours:<44} wall {ow / per:9.3f} {unit}  CPU {oc / per:9.3f} {unit}")
    print(f"  {peer:<44} wall {pw:9.3f} ms  CPU {pc:9.3f} ms")
    print(f"  ratio (ours / peer)                          wall {ow / per / pw:9.3f}     "
          f"CPU {oc / per / pc if pc else float('nan'):9.3f}")
    if ours in FAULTS and peer in FAULTS:
        print(f"  page faults (ours, peer)                     {FAULTS[ours]:9.0f}        "
              f"{FAULTS[peer]:9.0f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kalvoset")
    parser.add_argument("--dir")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--before")
    args = parser.parse_args()
    program = os.path.realpath(args.kalvoset)
    for tool in ("psfxtable", "psfgettable", "bdf2psf", "ls", "cc"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed (packages kbd, bdf2psf, coreutils, gcc)")
    work = tempfile.mkdtemp(prefix="kalvoset-series-", dir=args.dir or "/tmp")
    os.environ.update(HOME=work, XDG_STATE_HOME=f"{work}/state", XDG_DATA_HOME=f"{work}/data")
    os.environ.pop("DISPLAY", None)
    try:
        print(f"series in {work}, {args.runs} runs a figure, load {os.getloadavg()[0]:.1f}")
        font = "/usr/share/consolefonts/Lat15-Terminus16.psf.gz"
        subprocess.run(["sh", "-c", f"zcat {font} > A.psf && psfgettable A.psf TABLE"],
                       cwd=work, check=True, stdout=subprocess.DEVNULL)

        # One font, PSF -> PSF2 with its table; beside them the two flushes alone (a C
        # program that writes the output's bytes, flushes, renames and flushes the folder).
        subprocess.run([program, "convert", "A.psf", "B.psf"], cwd=work, check=True)
        flusher = f"{work}/flushes_alone"
        subprocess.run([shutil.which("cc") or "cc", "-O2", "-o", flusher,
                        os.path.join(os.path.dirname(os.path.realpath(__file__)),
                                     "flushes_alone.c")], check=True)
        output_size = str(os.path.getsize(f"{work}/B.psf"))
        one_font = [("psfxtable -i A.psf -o C.psf -it TABLE",
                     [shutil.which("psfxtable"), "-i", "A.psf", "-o", "C.psf", "-it", "TABLE"]),
                    ("kalvoset convert A.psf B.psf", [program, "convert", "A.psf", "B.psf"]),
                    ("flushes alone (write, fsync, rename, fsync)",
                     [flusher, "D.psf", output_size])]
        if args.before:
            one_font.append(("the --before build's convert A.psf E.psf",
                             [os.path.realpath(args.before), "convert", "A.psf", "E.psf"]))
        figures = alternate(one_font, args.runs, work)
        show("one-font convert", figures, "kalvoset convert A.psf B.psf",
             "psfxtable -i A.psf -o C.psf -it TABLE")
        if args.before:
            show("one-font convert, the --before build", figures,
                 "the --before build's convert A.psf E.psf", "psfxtable -i A.psf -o C.psf -it TABLE")
        show("the flushes alone beside psfxtable", figures,
             "flushes alone (write, fsync, rename, fsync)", "psfxtable -i A.psf -o C.psf -it TABLE")

        # 1,000 fonts in one run beside bdf2psf's one.
        subprocess.run([program, "convert", "A.psf", "A.bdf"], cwd=work, check=True)
        sets = "/usr/share/bdf2psf/ascii.set+/usr/share/bdf2psf/linux.set"
        bdf2psf = [shutil.which("bdf2psf"), "A.bdf", "/usr/share/bdf2psf/standard.equivalents",
                   sets, "256", "D.psf"]
        os.makedirs(f"{work}/in")
        rng = random.Random(18)
        names = []
        for i in range(1000):
            name = f"in/FONT{i:04d}.F16"
            with open(f"{work}/{name}", "wb") as f:
                f.write(bytes(rng.getrandbits(8) for _ in range(4096)))
            names.append(name)
        batch_runs = max(3, args.runs // 40)
        ours, peer = [], []
        for run in range(batch_runs):
            out = f"out{run}"
            os.makedirs(f"{work}/{out}")
            ours.append(timed([program, "convert", "--to=psf2", f"--out-dir={out}"] + names,
                              work)[:2])
            for _ in range(5):
                peer.append(timed(bdf2psf, work)[:2])
        figures = {"kalvoset convert --to=psf2 (1,000 fonts), per font":
                   (statistics.median(w for w, _ in ours), statistics.median(c for _, c in ours)),
                   "bdf2psf, one font": (statistics.median(w for w, _ in peer),
                                         statistics.median(c for _, c in peer))}
        show("batch convert", figures, "kalvoset convert --to=psf2 (1,000 fonts), per font",
             "bdf2psf, one font", per=1000.0)
        (ow, _), (pw, _) = figures.values()
        print(f"  bdf2psf's time per font / ours: {pw / (ow / 1000.0):.1f} times")

        # Start-up with 5,000 fonts: raw names, and PSF names (whose headers the list reads).
        for kind in ("raw", "psf"):
            folder = f"{work}/fonts-{kind}"
            os.makedirs(folder)
            psf = open(f"{work}/B.psf", "rb").read()
            raw = bytes(4096)
            for i in range(5000):
                name = f"FONT{i:04d}.F16" if kind == "raw" else f"FONT{i:04d}.psf"
                with open(f"{folder}/{name}", "wb") as f:
                    f.write(raw if kind == "raw" else psf)
            programs = [("ls -l", ["/bin/ls", "-l"]),
                        (f"kalvoset --ui=headless --keys= ({kind} names)",
                         [program, "--ui=headless", "--keys="])]
            if args.before:
                programs.append((f"the --before build ({kind} names)",
                                 [os.path.realpath(args.before), "--ui=headless", "--keys="]))
            figures = alternate(programs, max(20, args.runs // 4), folder)
            show(f"start-up, 5,000 fonts ({kind} names)", figures,
                 f"kalvoset --ui=headless --keys= ({kind} names)", "ls -l")
            if args.before:
                show(f"start-up, 5,000 fonts ({kind} names), the --before build", figures,
                     f"the --before build ({kind} names)", "ls -l")
    finally:
        os.chdir("/")
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
