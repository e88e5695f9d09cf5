#!/usr/bin/env python3
"""The base search's three rules against plain references, and the results pane's times.

usage: compare_modes.py BASE [BASE ...] --phrase PHRASE [--phrase PHRASE ...] [--bin DIR]
                        [--runs N] [--cache DIR] [--no-pane] [--no-reference]

BASE is a program folder (holding Articles/). For each base the body store is made in a fresh
cache folder (under --cache, removed at the end), then for every phrase and every rule:

  exact        letter case counts, the page's source (the search dialog's rule)
  case aside   letter case aside and "ё" read as "е", the source
  shown        the text as the page shows it, letter case counts
  shown aside  the text as the page shows it, letter case aside

  store   search_bench BASE PHRASE --store [--case-aside] [--shown-text]: the program's search
          from the body store, its own time, warm (median of N runs after one more)
  scan    the same without the store: every page read
  ref     this script's reference over the same body lines (lines 17 to n - 23 of each page):
          for the source rules the lines as bytes (folded with Python's own lower() and
          "ё" -> "е" for the case-aside one); for the shown rules the body's text as Python's
          html.parser gives it (character references read by html.unescape, markup left out, the
          insides of <script> and <style> dropped, a space for each tag that breaks the text, white
          space made one space). One run, on one core.
  pane    pane_search_bench BASE PHRASE: Enter in the results pane until the count is shown, and
          until its first screen of rows is painted (median of N runs), on the offscreen platform

Every answer of the program must equal the reference's page for page; a difference is printed
with the first pages that differ. ripgrep has no rule for the shown text, nor for letter case in
code page 1251, so it is not in these tables (compare_grep.py has it for the exact rule).
"""
import argparse
import html
import html.parser
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MODES = [
    ("exact", []),
    ("case aside", ["--case-aside"]),
    ("shown", ["--shown-text"]),
    ("shown aside", ["--shown-text", "--case-aside"]),
]
# The tags after which the text goes on elsewhere (blocks, cells, breaks, pictures, controls).
BREAKING = set("""address applet area article aside audio blockquote body br button canvas caption
center col colgroup dd details dialog dir div dl dt embed fieldset figcaption figure footer form
frame frameset h1 h2 h3 h4 h5 h6 head header hgroup hr html iframe img input legend li link main
map menu meta nav noscript object ol optgroup option p pre script section select style summary svg
table tbody td textarea tfoot th thead title tr ul video""".split())
SPACES = re.compile("[ \t\n\r\f\u00a0]+")


def pages_of(base):
    pages = []
    for folder, dirs, files in os.walk(os.path.join(base, "Articles")):
        dirs.sort()
        pages += [os.path.join(folder, f) for f in sorted(files) if f.endswith(".html")]
    return pages


def body_lines(data):
    nul = data.find(b"\0")
    if nul >= 0:
        data = data[:nul]
    lines = re.split(b"\r\n|\r|\n", data)
    if lines and lines[-1] == b"" and data:
        lines.pop()
    n = 0
    for i in range(len(lines), 0, -1):
        if b"</html>" in lines[i - 1].lower():
            n = i
            break
    else:
        n = len(lines)
        while n > 0 and lines[n - 1].strip(b" \t\x1a") == b"":
            n -= 1
    return lines[17:n - 22] if n >= 40 else []


def fold(text):
    return text.lower().replace("ё", "е")


class ShownText(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = [" "]
        self.raw = 0

    def handle_starttag(self, tag, attrs):
        if tag in BREAKING:
            self.parts.append(" ")
        if tag in ("script", "style"):
            self.raw += 1

    def handle_startendtag(self, tag, attrs):
        if tag in BREAKING:
            self.parts.append(" ")

    def handle_endtag(self, tag):
        if tag in BREAKING:
            self.parts.append(" ")
        if tag in ("script", "style"):
            self.raw = max(0, self.raw - 1)

    def handle_data(self, data):
        if not self.raw:
            self.parts.append(data)

    def text(self):
        self.close()
        return SPACES.sub(" ", "".join(self.parts) + " ")


def reference_holds(data, phrase, mode):
    lines = body_lines(data)
    if mode.startswith("shown"):
        parser = ShownText()
        parser.feed(b"\n".join(lines).decode("cp1251", errors="replace"))
        shown = parser.text()
        wanted = SPACES.sub(" ", phrase)
        return fold(wanted) in fold(shown) if mode == "shown aside" else wanted in shown
    if mode == "case aside":
        wanted = fold(phrase)
        return any(wanted in fold(line.decode("cp1251", errors="replace")) for line in lines)
    try:
        wanted = phrase.encode("cp1251")
    except UnicodeEncodeError:
        return False
    return any(wanted in line for line in lines)


def reference(base, phrase, mode):
    started = time.monotonic()
    found = set()
    for page in pages_of(base):
        with open(page, "rb") as f:
            if reference_holds(f.read(), phrase, mode):
                found.add(os.path.relpath(page, base))
    return found, time.monotonic() - started


def run(command, env=None):
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), result.stderr))
    return result.stdout.splitlines()


def own_time(lines):
    return float(lines[1].split(" ms")[0])


def program(bin_dir, base, phrase, flags, cache, runs, store):
    command = [os.path.join(bin_dir, "search_bench"), base, phrase, "--list"] + flags
    if store:
        command += ["--store", "--cache", cache]
    lines = run(command)
    found = {os.path.relpath(p, base) for p in lines[2:]}
    times = [own_time(run(command[:3] + command[4:])) for _ in range(runs)]
    return found, statistics.median(times)


def pane(bin_dir, base, phrase, flags, cache_home, runs):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CACHE_HOME=cache_home,
               XDG_CONFIG_HOME=os.path.join(cache_home, "config"), QTWEBENGINE_DISABLE_SANDBOX="1")
    lines = run([os.path.join(bin_dir, "pane_search_bench"), base, phrase, str(runs)] + flags, env)
    m = re.search(r"count shown after median ([\d.]+) ms.*first screen painted after median ([\d.]+) ms", lines[1])
    return int(lines[0]), float(m.group(1)), float(m.group(2))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bases", nargs="+")
    parser.add_argument("--phrase", action="append", required=True)
    parser.add_argument("--bin", default=os.path.join(HERE, "..", "build", "bench"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cache", default=tempfile.gettempdir())
    parser.add_argument("--no-pane", action="store_true")
    parser.add_argument("--no-reference", action="store_true")
    args = parser.parse_args()
    failures = 0
    for base in args.bases:
        cache_home = tempfile.mkdtemp(prefix="compare-modes-", dir=args.cache)
        cache = os.path.join(cache_home, "mobirum")
        try:
            print("== %s (%d pages)" % (base, len(pages_of(base))))
            run([os.path.join(args.bin, "search_bench"), base, "ЫЭ", "--store", "--cache", cache])
            print("%-22s %-12s %8s %10s %10s %10s %12s %12s  %s" % (
                "phrase", "rule", "found", "store ms", "scan ms", "ref s", "pane count", "pane 1st", "same as ref"))
            for phrase in args.phrase:
                for mode, flags in MODES:
                    found, store_ms = program(args.bin, base, phrase, flags, cache, args.runs, True)
                    scanned, scan_ms = program(args.bin, base, phrase, flags, cache, 1, False)
                    same = "-"
                    ref_s = float("nan")
                    if not args.no_reference:
                        expected, ref_s = reference(base, phrase, mode)
                        same = "yes" if found == expected and scanned == expected else "NO"
                        if same == "NO":
                            failures += 1
                            print("   store-ref %s, ref-store %s, scan-ref %s" % (
                                sorted(found - expected)[:3], sorted(expected - found)[:3], sorted(scanned - expected)[:3]))
                    pane_count = pane_ms = pane_first = float("nan")
                    if not args.no_pane:
                        count, pane_ms, pane_first = pane(args.bin, base, phrase, flags, cache_home, args.runs)
                        if count != len(found):
                            same += " (pane %d)" % count
                    print("%-22s %-12s %8d %10.1f %10.1f %10.1f %12.1f %12.1f  %s" % (
                        phrase, mode, len(found), store_ms, scan_ms, ref_s, pane_ms, pane_first, same))
        finally:
            shutil.rmtree(cache_home, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
