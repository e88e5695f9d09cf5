#!/usr/bin/env python3
"""The program's base search side by side with grep, ripgrep and a bare read of every page.

usage: compare_grep.py BASE [BASE ...] --phrase PHRASE [--bin DIR] [--runs N] [--warm-only]

BASE is a program folder made by make-base.py (holding Articles/); its manifest is read from
BASE.json unless --manifest names it (one base only then). Over each base, these run alternately,
each as a whole process timed by its wall time, N rounds after one warm-up round:

  scan     search_bench BASE PHRASE               the program's search on every core
  grep     LC_ALL=C grep -rlF PHRASE Articles     one thread
  rg       rg -l PHRASE Articles                  every core; the phrase in code page 1251 is not
                                                  UTF-8, which rg -F refuses, so it is given as
                                                  the same bytes escaped: (?-u)\\xC7\\xE0...
  bare     bare_read Articles                     every page read whole on every core, no search
  bare-own bare_read Articles --own-fd-tables     the same, each thread with its own table of
                                                  open files, as the scan does

Warm: the pages stay in the page cache between runs. Cold: before every single run the cache is
dropped (sync; echo 3 > /proc/sys/vm/drop_caches), when the machine lets this process do it.

The pages found are checked against the manifest: the scan must list exactly the manifest's
"found" pages; grep and rg, which also see the phrase outside the body, exactly "found" and
"not_found" together; bare_read must read every page of the manifest. The table gives each
median and the ratio of each other time to the scan's (above 1: the scan is faster), and the
scan's time as search_bench reports it, without the start of its process.

ripgrep comes from Debian; the set-up installs it when it is missing (apt-get install ripgrep).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def install_ripgrep():
    if shutil.which("rg"):
        return True
    print("installing ripgrep from Debian (apt-get install ripgrep)")
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    for step in (["apt-get", "install", "-y", "-qq", "ripgrep"],
                 ["apt-get", "update", "-qq"], ["apt-get", "install", "-y", "-qq", "ripgrep"]):
        if subprocess.run(sudo + step, env=env).returncode == 0 and shutil.which("rg"):
            return True
    return bool(shutil.which("rg"))


def can_drop_caches():
    try:
        drop_caches()
        return True
    except OSError:
        return False


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def rg_pattern(phrase_bytes):
    try:
        text = phrase_bytes.decode("ascii")
    except UnicodeDecodeError:
        return "(?-u)" + "".join("\\x%02X" % b for b in phrase_bytes)
    return "(?-u)" + "".join("\\x%02X" % ord(c) if not c.isalnum() else c for c in text)


def commands(bin_dir, base, phrase):
    cp1251 = phrase.encode("cp1251")
    bench = os.path.join(bin_dir, "search_bench")
    bare = os.path.join(bin_dir, "bare_read")
    return {
        "scan": [bench, base, phrase],
        "grep": ["grep", "-rlF", cp1251, "Articles"],
        "rg": ["rg", "-l", rg_pattern(cp1251), "Articles"],
        "bare": [bare, "Articles"],
        "bare-own": [bare, "Articles", "--own-fd-tables"],
    }


def run(cmd, cwd):
    start = time.perf_counter()
    out = subprocess.run(cmd, cwd=cwd, env=dict(os.environ, LC_ALL="C"), stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, check=False).stdout
    return time.perf_counter() - start, out


def native(base, stored):
    return os.path.normpath(os.path.join(base, stored.replace("\\", "/")))


def check(name, cmd, base, manifest, phrase):
    """What the tool finds against what the manifest says it must."""
    plants = {p["phrase"]: p for p in manifest["plants"]}
    if phrase not in plants:
        return "phrase not in the manifest"
    body = {native(base, p["path"]) for p in plants[phrase]["found"]}
    anywhere = body | {native(base, p["path"]) for p in plants[phrase]["not_found"]}
    if name == "scan":
        out = run(cmd + ["--list"], base)[1].decode().splitlines()
        got, want = {os.path.normpath(p) for p in out[2:]}, body
    elif name in ("grep", "rg"):
        got = {native(base, p) for p in run(cmd, base)[1].decode("utf-8", "replace").splitlines()}
        want = anywhere
    else:
        count = int(run(cmd, base)[1].decode().splitlines()[0])
        pages = len(manifest["pages"])
        return "ok (%d pages read)" % count if count == pages else \
            "WRONG: %d pages read of %d" % (count, pages)
    if got == want:
        return "ok (%d pages)" % len(got)
    return "WRONG: %d missing, %d extra" % (len(want - got), len(got - want))


def measure(cmds, base, runs, cold):
    """Medians of the wall times, and of the time the scan itself reports (its process's start,
    which loads the libraries, left out)."""
    times = {name: [] for name in cmds}
    inside = []
    names = list(cmds)
    for round_no in range(runs + 1):
        order = names[round_no % len(names):] + names[:round_no % len(names)]
        for name in order:
            if cold:
                drop_caches()
            elapsed, out = run(cmds[name], base)
            if round_no > 0 or cold:
                times[name].append(elapsed)
                if name == "scan":
                    inside.append(float(out.decode().splitlines()[1].split()[0]) / 1e3)
    medians = {name: statistics.median(values) for name, values in times.items() if values}
    return medians, statistics.median(inside)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("bases", nargs="+")
    ap.add_argument("--phrase", required=True)
    ap.add_argument("--bin", default=os.path.join(HERE, "..", "build", "bench"),
                    help="folder of search_bench and bare_read (default: build/bench)")
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--manifest")
    ap.add_argument("--warm-only", action="store_true")
    args = ap.parse_args()
    if args.manifest and len(args.bases) > 1:
        ap.error("--manifest goes with one base")
    if not install_ripgrep():
        sys.exit("ripgrep is missing and could not be installed")
    cold_possible = not args.warm_only and can_drop_caches()
    if not args.warm_only and not cold_possible:
        print("cold runs left out: this process may not drop the page cache")
    modes = ["warm"] + (["cold"] if cold_possible else [])

    rows = []
    for base in args.bases:
        base = os.path.abspath(base)
        manifest = json.load(open(args.manifest or base.rstrip("/") + ".json", encoding="utf-8"))
        cmds = commands(os.path.abspath(args.bin), base, args.phrase)
        pages = len(manifest["pages"])
        print("%s: %d pages" % (base, pages))
        for name, cmd in cmds.items():
            print("  %-9s %s" % (name, check(name, cmd, base, manifest, args.phrase)))
        for mode in modes:
            rows.append((pages, mode, measure(cmds, base, args.runs, mode == "cold")))

    names = list(commands("", "", args.phrase))
    print()
    print("medians of %d runs, ms; ratio = tool time / scan time; in-process: the scan's own time" % args.runs)
    print("%8s %5s %10s " % ("pages", "cache", "in-process") + " ".join("%9s" % n for n in names) + "  "
          + " ".join("%13s" % (n + "/scan") for n in names if n != "scan"))
    for pages, mode, (medians, inside) in rows:
        scan = medians["scan"]
        print("%8d %5s %10.1f " % (pages, mode, 1e3 * inside)
              + " ".join("%9.1f" % (1e3 * medians[n]) for n in names) + "  "
              + " ".join("%13.2f" % (medians[n] / scan) for n in names if n != "scan"))

if __name__ == "__main__":
    sys.exit(main())
