#!/usr/bin/env bash
# The environment variables that gaugeloft --help, README.md and the man page list are the same.
set -u
program="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
fail() { echo "FAIL: $1"; exit 1; }

# --help: the names at the start of the lines of its Environment section
help="$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help | sed -n '/^Environment:/,$p' \
  | sed -n 's/^  \([^ ].*\)$/\1/p' | sed 's/  .*//' | tr ',' '\n' | tr -d ' ' | sort -u)"
# README: the first column of the table under "Environment variables"
readme="$(sed -n '/^## Environment variables/,/^## /p' "$root/README.md" | grep '^| `' \
  | cut -d'|' -f2 | grep -o '`[^`]*`' | tr -d '`' | sort -u)"
# the man page: the names after .TP in its ENVIRONMENT section
man="$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH FILES/p' "$root/docs/gaugeloft.1" | grep -A1 '^\.TP' \
  | sed -n 's/^\.BR\{0,1\} //p' | tr -d '"' | tr ',' '\n' | tr -d ' ' | sort -u)"

[ -n "$help" ] && [ -n "$readme" ] && [ -n "$man" ] || fail "a list is empty"
[ "$help" = "$readme" ] || fail "--help and README differ: $(diff <(echo "$help") <(echo "$readme") | grep '^[<>]' | tr '\n' ' ')"
[ "$man" = "$readme" ] || fail "the man page and README differ: $(diff <(echo "$man") <(echo "$readme") | grep '^[<>]' | tr '\n' ' ')"
echo "PASS ($(wc -l <<<"$readme") variables)"
