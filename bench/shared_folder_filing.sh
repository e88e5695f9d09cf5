#!/usr/bin/env bash
# Two copies of the filing at once, each through its own bindfs mount of one folder, as two
# computers file into a base on one network folder. Prints the filings reported done, the
# entries the base holds, the page paths named twice, the pages on disk, the filings that
# failed and the writes done again.
#
#   bench/shared_folder_filing.sh FILING_CHILD [COUNT] [one|two]
#
# FILING_CHILD is build/tests/authoring/filing_child; COUNT filings per copy (60); "one" files
# both copies into one category, "two" into one category each. Needs bindfs and /dev/fuse.
set -euo pipefail

child=$(realpath "$1")
count=${2:-60}
categories=${3:-one}
area=$(mktemp -d)
trap 'fusermount3 -u -z "$area/a" 2>/dev/null || true; fusermount3 -u -z "$area/b" 2>/dev/null || true; rm -rf "$area"' EXIT
mkdir -p "$area/base/Category" "$area/base/Articles" "$area/a" "$area/b" "$area/run"
chmod 700 "$area/run"
bindfs "$area/base" "$area/a"
bindfs "$area/base" "$area/b"
export XDG_RUNTIME_DIR="$area/run" TMPDIR="$area/run" QT_QPA_PLATFORM=offscreen

if [ "$categories" = one ]; then
    first=(Общая Статья "") second=(Общая Статья "?")
else
    first=(Первая Одна "") second=(Вторая Другая "")
fi
"$child" "$area/a/" "${first[@]}" "$count" >"$area/out1" 2>"$area/err1" &
"$child" "$area/b/" "${second[@]}" "$count" >"$area/out2" 2>"$area/err2" &
wait || true

reported=$(cat "$area/out1" "$area/out2" | grep -c '^FILED ' || true)
again=$(cat "$area/out1" "$area/out2" | awk '/^AGAIN /{n += $2} END {print n + 0}')
failed=$(cat "$area/err1" "$area/err2" | grep -c '^FAILED ' || true)
entries=$(cat "$area/base/Category/"* | grep -c '^\[' || true)
twice=$(cat "$area/base/Category/"* | grep -i '^path=' | sort | uniq -d | wc -l)
pages=$(find "$area/base/Articles" -name '*.html' | wc -l)
echo "copies: 2 x $count, categories: $categories"
echo "filings reported done: $reported, entries in the base: $entries, page paths named twice: $twice"
echo "pages on disk: $pages, filings failed: $failed, writes done again: $again"
sort "$area/err1" "$area/err2" | grep '^ERROR' | sed 's/[0-9]\+/N/g' | sort | uniq -c | head -5 || true
