#!/usr/bin/env bash
# Takes an install under a prefix away again: the files that `cmake --install build --prefix
# PREFIX` put there, as its record PREFIX/share/mobirum/installed-files lists them, and the
# folders it made, each only when nothing else lies in it. Your bases are not in the record and
# stay. A package's files have no such record (apt removes those).
#   scripts/uninstall.sh [PREFIX]        PREFIX is ~/.local unless named
set -euo pipefail

prefix=${1:-$HOME/.local}
prefix=${prefix%/}
record="$prefix/share/mobirum/installed-files"
fail() { echo "uninstall: $*" >&2; exit 1; }

[ -f "$record" ] || fail "$record not found: nothing was installed under $prefix, or an older install wrote no record"

# Every line must name a place under the prefix; a record that names anything else is not taken.
while IFS= read -r line; do
    path=${line#* }
    case "$line" in
        "file $prefix/"* | "folder $prefix/"*) ;;
        *) fail "the record names a place outside $prefix: $line" ;;
    esac
    case "$path" in */../* | */./*) fail "the record names a place outside $prefix: $line" ;; esac
done < "$record"

if command -v dpkg-query > /dev/null; then
    while IFS= read -r line; do
        [ "${line%% *}" = file ] || continue
        if dpkg-query -S "${line#file }" > /dev/null 2>&1; then
            fail "${line#file } belongs to an installed package; remove that with apt"
        fi
    done < "$record"
fi

removed=0
while IFS= read -r line; do
    kind=${line%% *}
    path=${line#* }
    if [ "$kind" = file ]; then
        if [ -f "$path" ] || [ -L "$path" ]; then
            rm -f -- "$path"
            removed=$((removed + 1))
        fi
    elif [ -d "$path" ]; then
        rmdir -- "$path" 2> /dev/null || true # holds something that is not the install's
    fi
done < "$record"
echo "removed $removed files installed under $prefix"
