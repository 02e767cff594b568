#!/usr/bin/env bash
# gaugeloft -v/--version and -h/--help print and exit 0 without a display, and without waiting
# for the single-instance lock that another copy holds; an unknown option is an error on
# standard error with exit status 2; the update's "/cleanu;<script>" argument is no option.
set -u
program="$1"
work=$(mktemp -d)
holder=
cleanup() { [ -n "$holder" ] && { pkill -P "$holder" 2>/dev/null; kill "$holder" 2>/dev/null; }; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $1"; exit 1; }

export XDG_RUNTIME_DIR="$work"
# its output away from the test's: ctest waits for every holder of that pipe
flock "$work/TALLYVANE_MUTEX.lock" sleep 60 >/dev/null 2>&1 &
holder=$!
for _ in $(seq 50); do [ -e "$work/TALLYVANE_MUTEX.lock" ] && break; sleep 0.1; done

plain=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 5 "$program")
# arguments | exit status | what standard output starts with | what standard error holds
while IFS='|' read -r args want_status want_out want_err; do
  read -r -a argv <<<"$args"
  out=$("${plain[@]}" "${argv[@]}" 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  [ "$status" -eq "$want_status" ] || fail "$args: exit status $status, not $want_status"
  [[ "$out" == "$want_out"* ]] || fail "$args: printed '$out'"
  [ -z "$want_err" ] || grep -q -- "$want_err" <<<"$err" || fail "$args: standard error says '$err'"
done <<'CASES'
--version|0|Gaugeloft |
-v|0|Gaugeloft |
/cleanu;x --version|0|Gaugeloft |
-platform offscreen -v|0|Gaugeloft |
--help|0|Usage: gaugeloft|
-h|0|Usage: gaugeloft|
--bogus|2||Unknown option 'bogus'
-x|2||Unknown option 'x'
CASES
out=$("${plain[@]}" --version)
[[ "$out" =~ ^Gaugeloft\ [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $out"
out=$("${plain[@]}" --help)
for word in --version --help -v -h GAUGELOFT_SENSOR_FILE; do
  grep -q -- "$word" <<<"$out" || fail "--help does not name $word"
done
echo "PASS"
