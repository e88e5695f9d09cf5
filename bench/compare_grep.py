#!/usr/bin/env python3
"""The program's base search side by side: from its body store, by scanning every page, and by
ripgrep, grep and a bare read of every page, warm and cold.

usage: compare_grep.py BASE [BASE ...] --phrase PHRASE [--phrase PHRASE ...] [--bin DIR]
                       [--runs N] [--warm-only] [--tools store,scan,rg,grep,bare] [--window]
                       [--cache DIR] [--index-from N]

BASE is a program folder made by make-base.py (holding Articles/); its manifest is read from
BASE.json unless --manifest names it (one base only then). For each base:

 1. The body store is made in a fresh cache folder (under --cache, removed at the end): the time
    it took and its size. Then the check a later open makes, warm and cold.
 2. Every answer is checked, for every phrase: the scan must list exactly the manifest's "found"
    pages; the store exactly the scan's pages in the scan's order; grep and rg, which also see the
    phrase outside the body, exactly "found" and "not_found" together; bare_read every page.
 3. The tools run alternately, N rounds after one warm-up round, warm (the pages stay in the page
    cache) and cold (before every single run the page cache is dropped, when this process may).

  store   search_bench BASE PHRASE --store      the program's search from the body store, its own
                                                time once the store is open (cold: the cache is
                                                dropped after the open, before the search)
  scan    search_bench BASE PHRASE              the program's scan of every page, its own time
  rg      rg -l PHRASE Articles                 every core, the whole process; the phrase in code
                                                page 1251 is not UTF-8, which rg -F refuses, so it
                                                is given as the same bytes escaped: (?-u)\\xC7...
  grep    LC_ALL=C grep -rlF PHRASE Articles    one thread (slow on large bases: leave it out with
                                                --tools)
  bare    bare_read Articles --own-fd-tables    every page read whole on every core, no search
  window  (with --window) window_search_bench: the search dialog's click until the tree is filled,
          from the store (--store) and scanning (a cache folder that cannot be written), warm only

The tables give medians in ms, each time's ratio to rg's (below 1: faster than rg), and the peak
memory of the program's searches. ripgrep comes from Debian; it is installed when missing.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ALL_TOOLS = ["store", "scan", "rg", "grep", "bare"]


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


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def can_drop_caches():
    try:
        drop_caches()
        return True
    except OSError:
        return False


def rg_pattern(phrase_bytes):
    try:
        text = phrase_bytes.decode("ascii")
    except UnicodeDecodeError:
        return "(?-u)" + "".join("\\x%02X" % b for b in phrase_bytes)
    return "(?-u)" + "".join("\\x%02X" % ord(c) if not c.isalnum() else c for c in text)


class Tools:
    def __init__(self, bin_dir, base, store_root, index_from):
        self.bench = os.path.join(bin_dir, "search_bench")
        self.bare = os.path.join(bin_dir, "bare_read")
        self.window = os.path.join(bin_dir, "window_search_bench")
        self.base = base
        self.store_root = store_root  # XDG_CACHE_HOME for the window; the store root is .../mobirum
        self.index = ["--index-from", str(index_from)] if index_from is not None else []

    def store_args(self):
        return ["--store", "--cache", os.path.join(self.store_root, "mobirum")] + self.index

    def command(self, name, phrase, cold=False):
        cp1251 = phrase.encode("cp1251")
        extra = ["--cold"] if cold else []
        return {
            "store": [self.bench, self.base, phrase] + self.store_args() + extra,
            "scan": [self.bench, self.base, phrase] + extra,
            "rg": ["rg", "-l", rg_pattern(cp1251), "Articles"],
            "grep": ["grep", "-rlF", cp1251, "Articles"],
            "bare": [self.bare, "Articles", "--own-fd-tables"],
        }[name]


def run(cmd, cwd, env=None):
    start = time.perf_counter()
    done = subprocess.run(cmd, cwd=cwd, env=dict(os.environ, LC_ALL="C", **(env or {})),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    return time.perf_counter() - start, done.stdout, done.stderr


# "12.34 ms for 200000 pages, 0 unreadable, peak memory 27.3 MB, 0.4 MB kept after"
BENCH_LINE = re.compile(rb"([\d.]+) ms for (\d+) pages, (\d+) unreadable, peak memory ([\d.]+) MB, ([-\d.]+) MB kept")


def bench_figures(out):
    lines = out.splitlines()
    match = BENCH_LINE.match(lines[1]) if len(lines) > 1 else None
    if not match:
        raise RuntimeError("search_bench said: %r" % out[:300])
    return {"ms": float(match.group(1)), "peak": float(match.group(4)), "kept": float(match.group(5))}


def native(base, stored):
    return os.path.normpath(os.path.join(base, stored.replace("\\", "/")))


def check(name, tools, manifest, phrase, scan_list):
    """What the tool finds against what it must find."""
    base = tools.base
    plants = {p["phrase"]: p for p in manifest["plants"]}
    if phrase not in plants:
        return "phrase not in the manifest"
    body = {native(base, p["path"]) for p in plants[phrase]["found"]}
    anywhere = body | {native(base, p["path"]) for p in plants[phrase]["not_found"]}
    cmd = tools.command(name, phrase)
    if name in ("scan", "store"):
        _, out, err = run(cmd + ["--list"], base)
        listed = [os.path.normpath(p) for p in out.decode().splitlines()[2:]]
        if name == "store" and b"not current" in err:
            return "WRONG: the store was not used"
        if name == "scan":
            scan_list[phrase] = listed
            ok = set(listed) == body and len(listed) == len(body)
            return "ok (%d pages)" % len(listed) if ok else \
                "WRONG: %d missing, %d extra" % (len(body - set(listed)), len(set(listed) - body))
        same = listed == scan_list.get(phrase)
        return "ok (%d pages, the scan's order)" % len(listed) if same else "WRONG: not the scan's answer"
    if name in ("grep", "rg"):
        got = {native(base, p) for p in run(cmd, base)[1].decode("utf-8", "replace").splitlines()}
        return "ok (%d pages)" % len(got) if got == anywhere else \
            "WRONG: %d missing, %d extra" % (len(anywhere - got), len(got - anywhere))
    count = int(run(cmd, base)[1].decode().splitlines()[0])
    pages = len(manifest["pages"])
    return "ok (%d pages read)" % count if count == pages else "WRONG: %d pages read of %d" % (count, pages)


def measure(tools, names, phrase, runs, cold):
    """Medians: the program's own times for store and scan, the whole process for the others;
    and the peak memory of the program's searches."""
    times = {name: [] for name in names}
    peaks = {name: [] for name in names}
    for round_no in range(runs + (0 if cold else 1)):
        order = names[round_no % len(names):] + names[:round_no % len(names)]
        for name in order:
            in_process = name in ("store", "scan")
            if cold and not in_process:
                drop_caches()
            elapsed, out, _ = run(tools.command(name, phrase, cold and in_process), tools.base)
            if round_no == 0 and not cold:
                continue
            if in_process:
                figures = bench_figures(out)
                times[name].append(figures["ms"] / 1e3)
                peaks[name].append(figures["peak"])
            else:
                times[name].append(elapsed)
    medians = {n: statistics.median(v) for n, v in times.items() if v}
    peak = {n: max(v) for n, v in peaks.items() if v}
    return medians, peak


def store_figures(tools, phrase, cold_possible):
    """Made anew: time and size; then the check at a later open, warm and cold."""
    shutil.rmtree(os.path.join(tools.store_root, "mobirum"), ignore_errors=True)
    made = checked_warm = checked_cold = None
    _, _, err = run(tools.command("store", phrase), tools.base)
    match = re.search(rb"store made in ([\d.]+) ms", err)
    made = float(match.group(1)) if match else None
    size = 0
    for folder, _, files in os.walk(os.path.join(tools.store_root, "mobirum")):
        size += sum(os.path.getsize(os.path.join(folder, f)) for f in files)
    checks = []
    for _ in range(3):
        _, _, err = run(tools.command("store", phrase), tools.base)
        match = re.search(rb"store checked in ([\d.]+) ms", err)
        if match:
            checks.append(float(match.group(1)))
    checked_warm = statistics.median(checks) if checks else None
    if cold_possible:
        drop_caches()
        _, _, err = run(tools.command("store", phrase), tools.base)
        match = re.search(rb"store checked in ([\d.]+) ms", err)
        checked_cold = float(match.group(1)) if match else None
    return made, size, checked_warm, checked_cold


def window_medians(tools, phrase):
    """The dialog's click to the filled tree, from the store and scanning."""
    figures = {}
    for name, env, extra in (("window-store", {"XDG_CACHE_HOME": tools.store_root}, ["--store"]),
                             ("window-scan", {"XDG_CACHE_HOME": "/proc/no-cache-here"}, [])):
        env = dict(env, QT_QPA_PLATFORM="offscreen")
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"  # the page view's sandbox cannot run as root
        _, out, _ = run([tools.window, tools.base, phrase, "5"] + extra, tools.base, env)
        match = re.search(rb"median ([\d.]+) ms", out)
        figures[name] = float(match.group(1)) / 1e3 if match else None
    return figures


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("bases", nargs="+")
    ap.add_argument("--phrase", action="append", required=True)
    ap.add_argument("--bin", default=os.path.join(HERE, "..", "build", "bench"),
                    help="folder of search_bench, bare_read and window_search_bench (default: build/bench)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--manifest")
    ap.add_argument("--warm-only", action="store_true")
    ap.add_argument("--tools", default="store,scan,rg,bare")
    ap.add_argument("--window", action="store_true")
    ap.add_argument("--cache", default=None, help="where the stores are made (default: a temporary folder)")
    ap.add_argument("--index-from", type=int, default=None,
                    help="the store of a base of this many pages or more has the trigram index (default: the program's)")
    args = ap.parse_args()
    if args.manifest and len(args.bases) > 1:
        ap.error("--manifest goes with one base")
    names = [n for n in args.tools.split(",") if n]
    if any(n not in ALL_TOOLS for n in names):
        ap.error("tools are %s" % ",".join(ALL_TOOLS))
    if "store" in names and "scan" not in names:
        ap.error("the store's answer is checked against the scan's: keep scan")
    if ("rg" in names or "grep" in names) and not install_ripgrep():
        sys.exit("ripgrep is missing and could not be installed")
    cold_possible = not args.warm_only and can_drop_caches()
    if not args.warm_only and not cold_possible:
        print("cold runs left out: this process may not drop the page cache")
    modes = ["warm"] + (["cold"] if cold_possible else [])
    cache = args.cache or tempfile.mkdtemp(prefix="mobirum-stores-")

    rows, stores, windows = [], [], []
    try:
        for base in args.bases:
            base = os.path.abspath(base)
            manifest = json.load(open(args.manifest or base.rstrip("/") + ".json", encoding="utf-8"))
            pages = len(manifest["pages"])
            base_bytes = sum(p.get("size", 0) for p in manifest["pages"]) or None
            tools = Tools(os.path.abspath(args.bin), base, os.path.join(cache, os.path.basename(base)), args.index_from)
            print("%s: %d pages" % (base, pages))
            if "store" in names:
                made, size, warm, cold = store_figures(tools, args.phrase[0], cold_possible)
                stores.append((pages, made, size, warm, cold, base_bytes or folder_bytes(base)))
            scan_list = {}
            for phrase in args.phrase:
                for name in sorted(names, key=lambda n: n != "scan"):
                    print("  %-22s %-6s %s" % (phrase, name, check(name, tools, manifest, phrase, scan_list)))
            for phrase in args.phrase:
                for mode in modes:
                    medians, peak = measure(tools, names, phrase, args.runs, mode == "cold")
                    rows.append((pages, phrase, mode, medians, peak))
                if args.window:
                    windows.append((pages, phrase, window_medians(tools, phrase), measure(tools, ["rg"], phrase, 3, False)[0]))
    finally:
        if not args.cache:
            shutil.rmtree(cache, ignore_errors=True)

    print()
    print("medians of %d runs, ms (store and scan: the program's own search time; the others: the "
          "whole process); x/rg = time / ripgrep's" % args.runs)
    others = [n for n in names if n != "rg"]
    print("%8s %-22s %5s " % ("pages", "phrase", "cache") + " ".join("%9s" % n for n in names) + "  "
          + " ".join("%9s" % (n + "/rg") for n in others) + "  peak MB store/scan")
    for pages, phrase, mode, medians, peak in rows:
        rg = medians.get("rg")
        print("%8d %-22s %5s " % (pages, phrase, mode)
              + " ".join("%9.1f" % (1e3 * medians[n]) for n in names) + "  "
              + " ".join("%9s" % ("%.3f" % (medians[n] / rg) if rg else "-") for n in others)
              + "  %s/%s" % tuple("%.1f" % peak[n] if n in peak else "-" for n in ("store", "scan")))
    if stores:
        print()
        print("%8s %12s %10s %12s %16s %16s" % ("pages", "store made", "size MB", "size/pages", "check warm ms",
                                                "check cold ms"))
        for pages, made, size, warm, cold, base_bytes in stores:
            print("%8d %10.0f ms %10.1f %12.2f %16s %16s" % (
                pages, made or -1, size / 1e6, size / base_bytes if base_bytes else 0,
                "%.0f" % warm if warm else "-", "%.0f" % cold if cold else "-"))
    if windows:
        print()
        print("the search dialog's click to the filled tree, median of 5, warm:")
        print("%8s %-22s %14s %13s %10s %16s %15s" % ("pages", "phrase", "window-store", "window-scan", "rg",
                                                      "window-store/rg", "window-scan/rg"))
        for pages, phrase, figures, rg in windows:
            rg = rg.get("rg")
            ws, wc = figures.get("window-store"), figures.get("window-scan")
            print("%8d %-22s %14s %13s %10.1f %16s %15s" % (
                pages, phrase, "%.1f" % (1e3 * ws) if ws else "-", "%.1f" % (1e3 * wc) if wc else "-", 1e3 * rg,
                "%.3f" % (ws / rg) if ws else "-", "%.3f" % (wc / rg) if wc else "-"))


def folder_bytes(base):
    total = 0
    for folder, _, files in os.walk(os.path.join(base, "Articles")):
        total += sum(os.path.getsize(os.path.join(folder, f)) for f in files if f.endswith(".html"))
    return total


if __name__ == "__main__":
    sys.exit(main())
