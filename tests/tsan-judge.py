#!/usr/bin/env python3
"""Runs a test under the thread sanitizer and judges its reports, for the thread sanitizer's
build (scripts/test.sh --sanitize-thread).

Qt and the web engine are not built with the sanitizer: their mutexes, wait conditions and event
queues are out of its sight, so it reports memory handed from thread to thread through them (a
block freed after a queued call and allocated again, the test library's watchdog) as races. A
report is the program's own when every access it names happens in the program's own code: the
first frame below the sanitizer's own is in the program file, not in a shared library or Qt's
headers. Only those fail the test, printed in full; the others are counted. The program's own
reports are also those of the programs the test starts (each writes a log of its own).

    tsan-judge.py COMMAND [ARGS...]
"""
import os
import re
import subprocess
import sys
import tempfile

NOT_ACCESS = re.compile(r"^  (Location is|Mutex M\d+ \(.*\) created at|Thread T\d+ .* created by|"
                        r"Mutex M\d+ created at)")
FRAME = re.compile(r"^\s+#\d+ (.*)$")


def sanitizer_frame(frame):
    return "libtsan.so" in frame or "/libsanitizer/" in frame


def own_frame(frame):
    """In the program's own code: in the program file, and not Qt's own code inlined from its
    headers (its reference counts and slot objects are as unseen as its library)."""
    module = re.search(r"\(([^()+]+)\+0x[0-9a-f]+\)\s*$", frame)
    if not module or ".so" in module.group(1):
        return False
    return "/qt6/" not in frame


def stacks(report):
    """The report's stacks of accesses: lists of frames, each headed by a line naming it."""
    result, current, counted = [], None, False
    for line in report.splitlines():
        frame = FRAME.match(line)
        if frame:
            if current is not None and counted:
                current.append(frame.group(1))
            continue
        if current:
            result.append(current)
        current, counted = [], not NOT_ACCESS.match(line)
    if current:
        result.append(current)
    return result


def top(stack):
    for frame in stack:
        if not sanitizer_frame(frame):
            return frame
    return ""


def own(report):
    """Every access the report names happens in the program's own code. One inside Qt or the
    web engine pairs with the other through synchronisation the sanitizer does not see."""
    tops = [top(stack) for stack in stacks(report) if stack]
    return bool(tops) and all(own_frame(frame) for frame in tops)


def reports(text):
    for block in text.split("==================\n"):
        if "WARNING: ThreadSanitizer:" in block:
            yield block


def main():
    with tempfile.TemporaryDirectory(prefix="tsan-") as logs:
        options = os.environ.get("TSAN_OPTIONS", "")
        options = re.sub(r"(^|:)(halt_on_error|exitcode|log_path)=[^:]*", "", options)
        os.environ["TSAN_OPTIONS"] = options + ":halt_on_error=0:exitcode=0:log_path=" + logs + "/report"
        status = subprocess.call(sys.argv[1:])
        mine, others = [], 0
        for name in sorted(os.listdir(logs)):
            with open(os.path.join(logs, name), errors="replace") as log:
                for report in reports(log.read()):
                    if own(report):
                        mine.append(report)
                    else:
                        others += 1
    if others:
        print("thread sanitizer: %d report(s) inside Qt or the web engine left aside" % others)
    for report in mine:
        sys.stdout.write("==================\n" + report)
    if mine:
        print("thread sanitizer: %d report(s) in the program's own code" % len(mine))
        return status or 1
    return status


if __name__ == "__main__":
    sys.exit(main())
