#!/usr/bin/env python3
"""Times search_bench against `LC_ALL=C grep -rlF PHRASE Articles` over one base, side by side.

usage: compare_grep.py SEARCH_BENCH BASE_FOLDER PHRASE [--runs N] [--manifest FILE]

Both programs run alternately, N times each after one warm-up run of each (so the page cache is
warm for both), and the wall time of each whole process is taken. grep gets the phrase in code
page 1251, as the pages hold it; it also lists pages that hold the phrase outside the body, so
its count is at least the search's. With --manifest (from make-base.py) the pages found are
checked against the manifest's answer for the phrase.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time


def timed(cmd, cwd):
    start = time.perf_counter()
    out = subprocess.run(cmd, cwd=cwd, env=dict(os.environ, LC_ALL="C"),
                         stdout=subprocess.PIPE, check=False).stdout
    return time.perf_counter() - start, out


def check_manifest(manifest, base, phrase, listed):
    plants = {p["phrase"]: p for p in json.load(open(manifest, encoding="utf-8"))["plants"]}
    if phrase not in plants:
        return "phrase not in the manifest"
    want = {os.path.join(base, p["path"].replace("\\", "/")) for p in plants[phrase]["found"]}
    got = {os.path.normpath(p) for p in listed}
    want = {os.path.normpath(p) for p in want}
    return "matches the manifest (%d pages)" % len(want) if want == got else \
        "DIFFERS from the manifest: %d missing, %d extra" % (len(want - got), len(got - want))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bench")
    ap.add_argument("base")
    ap.add_argument("phrase")
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--manifest")
    args = ap.parse_args()
    base = os.path.abspath(args.base)
    bench = [os.path.abspath(args.bench), base, args.phrase]
    grep = ["grep", "-rlF", args.phrase.encode("cp1251"), "Articles"]

    _, listing = timed(bench + ["--list"], base)
    lines = listing.decode().splitlines()
    print("search_bench found", lines[0], "pages")
    if args.manifest:
        print("  ", check_manifest(args.manifest, base, args.phrase, lines[2:]))
    _, grepped = timed(grep, base)
    print("grep listed", len(grepped.splitlines()), "pages (body and header/footer)")

    times = {"search_bench": [], "grep": []}
    for _ in range(args.runs):
        times["search_bench"].append(timed(bench, base)[0])
        times["grep"].append(timed(grep, base)[0])
    for name, values in times.items():
        print("%-12s median %7.1f ms  min %7.1f ms  max %7.1f ms" %
              (name, 1e3 * statistics.median(values), 1e3 * min(values), 1e3 * max(values)))
    ratio = statistics.median(times["grep"]) / statistics.median(times["search_bench"])
    print("grep time / search_bench time (medians): %.2f" % ratio)


if __name__ == "__main__":
    sys.exit(main())
