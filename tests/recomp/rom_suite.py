"""The checks that need the user's ROM (CTest label rom). Without a ROM in the build they
exit with 77, which CTest reports as skipped.

    rom_suite.py report  --rom=IMAGE --report=FILE
    rom_suite.py hashlog --rom=IMAGE --vtr2=PROGRAM --out=DIR [--frames=N]
"""
import argparse
import os
import re
import subprocess
import sys

SKIP = 77
MISS_GOAL = 5.0  # per cent of dispatches, once the manifests are complete


def report(args):
    if not os.path.exists(args.report):
        print("no report at %s: build first" % args.report, file=sys.stderr)
        return 1
    with open(args.report) as f:
        text = f.read()
    summary = re.search(r"^Summary: (.*)$", text, re.M)
    tables = text[text.find("Generated tables"):] if "Generated tables" in text else ""
    print(summary.group(1) if summary else "(no summary line)")
    print(tables.rstrip())
    m = re.search(r"^Mismatches: ([\d,]+)$", text, re.M)
    if not m:
        print("the report has no mismatch count", file=sys.stderr)
        return 1
    if m.group(1) != "0":
        block = text[m.start():].split("\n\n")[0]
        print(block, file=sys.stderr)
        return 1
    return 0


def status(out):
    m = re.search(r"rc_hits=(\d+) misses=(\d+) vxg_hits=(\d+) vxg_misses=(\d+)", out)
    return tuple(int(x) for x in m.groups()) if m else None


def hashlog(args):
    os.makedirs(args.out, exist_ok=True)
    logs, lines = [], []
    for name, extra in (("translated", []), ("interp", ["--interp", "--interp-vxg"])):
        log = os.path.join(args.out, "rom_%s.txt" % name)
        cmd = [args.vtr2, "--frames", str(args.frames), *extra, "--hashlog", log, args.rom]
        r = subprocess.run(cmd, capture_output=True, text=True)
        if r.returncode != 0:
            print("%s failed (%d):\n%s%s" % (" ".join(cmd), r.returncode, r.stdout, r.stderr),
                  file=sys.stderr)
            return 1
        with open(log) as f:
            logs.append(f.read())
        lines.append(r.stdout.strip().splitlines()[-1] if r.stdout.strip() else "")
        print("%s: %s" % (name, lines[-1]))
    st = status(lines[0])
    if not st:
        print("no status line from the translated run", file=sys.stderr)
        return 1
    hits, misses, vhits, vmisses = st
    steps, vsteps = hits + misses, vhits + vmisses
    miss = 100.0 * misses / steps if steps else 100.0
    vmiss = 100.0 * vmisses / vsteps if vsteps else 100.0
    print("misses: %.2f %% of %d 65816 dispatches (goal under %.0f %% once the manifests are "
          "complete), %.2f %% of %d coprocessor dispatches" % (miss, steps, MISS_GOAL, vmiss, vsteps))
    if not logs[0]:
        print("empty hash log", file=sys.stderr)
        return 1
    if logs[0] != logs[1]:
        a, b = logs[0].splitlines(), logs[1].splitlines()
        first = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
        print("hash logs differ from line %d:\n  translated: %s\n  interp:     %s"
              % (first + 1, a[first] if first < len(a) else "(end)",
                 b[first] if first < len(b) else "(end)"), file=sys.stderr)
        return 1
    if hits == 0:
        print("no translated code ran", file=sys.stderr)
        return 1
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", choices=["report", "hashlog"])
    ap.add_argument("--rom", default="")
    ap.add_argument("--report", default="")
    ap.add_argument("--vtr2", default="")
    ap.add_argument("--out", default=".")
    ap.add_argument("--frames", type=int, default=3000)
    args = ap.parse_args()
    if not args.rom:
        print("skipped: no ROM in this build (configure with -DVTR2_ROM=<image>, "
              "or run tools/build <image>)")
        return SKIP
    return report(args) if args.what == "report" else hashlog(args)


if __name__ == "__main__":
    sys.exit(main())
