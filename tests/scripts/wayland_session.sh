#!/usr/bin/env bash
# The program as a Wayland client: sway with its headless backend as the compositor, on a
# private session bus where busrecorder stands in for the desktop's tray host. The window
# maps; dragging its title strip asks the compositor to move it (xdg_toplevel.move, seen in
# the client's protocol log) and the compositor moves it, as its corner resizes it; the tray icon registers over
# StatusNotifierItem; a screenshot (grim) shows the tiles; Ctrl+S saves the dashboard with the
# position stored before (Wayland tells a window nothing of where it is) and Ctrl+Q ends it.
#   wayland_session.sh PROGRAM BUSRECORDER VIRTUALPOINTER SENSORS
set -u
# sway refuses to run as root: as root, the test runs as nobody; then on a bus of its own
if [ "$(id -u)" -eq 0 ]; then
  exec setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all bash "$0" "$@"
fi
if [ -z "${WAYLAND_SESSION_BUS:-}" ]; then
  WAYLAND_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
program="$1"
recorder="$2"
pointer="$3"
sensors="$4"
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null; [ -n "${WAYLAND_KEEP:-}" ] && cp -r "$work" "$WAYLAND_KEEP"; rm -rf "$work"; }
trap cleanup EXIT
fail() {
  echo "FAIL: $1"
  tail -n 30 "$work/sway.log" 2>/dev/null
  grep -v '^\[' "$work/program.log" 2>/dev/null | tail -n 30
  exit 1
}
for tool in sway swaymsg grim wtype python3 convert; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

mkdir -m 700 "$work/run" "$work/config" "$work/config/gaugeloft"
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" HOME="$work" COMPUTERNAME=waylandbox
unset DISPLAY WAYLAND_DISPLAY
cat >"$work/sway.conf" <<'CONF'
output HEADLESS-1 resolution 1280x800 position 0 0 bg #204060 solid_color
default_border none
default_floating_border none
focus_follows_mouse no
xwayland disable
for_window [app_id=".*"] floating enable
CONF
printf '%s\n' '[Screen]' Left=40 Top=40 Width=700 Height=330 Theme=0 '[General]' AutoTheme=0 \
  >"$work/config/gaugeloft/gaugeloft.waylandbox.ini"

WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway --unsupported-gpu -c "$work/sway.conf" >"$work/sway.log" 2>&1 & pids+=($!)
for _ in $(seq 100); do
  socket=$(cd "$work/run" && ls wayland-* 2>/dev/null | grep -v lock | head -1)
  [ -n "$socket" ] && swaymsg -s "$work/run"/sway-ipc.* -t get_version >/dev/null 2>&1 && break
  sleep 0.1
done
[ -n "${socket:-}" ] || fail "sway did not start"
export WAYLAND_DISPLAY="$socket" SWAYSOCK=$(ls "$work/run"/sway-ipc.*)

"$recorder" --tray >"$work/bus.log" 2>&1 & pids+=($!)
for _ in $(seq 50); do grep -q '^ready' "$work/bus.log" && break; sleep 0.1; done
grep -q '^ready' "$work/bus.log" || fail "no tray host on the bus"

QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client GAUGELOFT_SENSOR_FILE="$sensors" GAUGELOFT_DEMO_TILES=4 \
  GAUGELOFT_UPDATES_ROOT=http://127.0.0.1:9/ "$program" >"$work/program.log" 2>&1 & program_pid=$!
pids+=("$program_pid")

# the window as the compositor has it: x y width height of the program's surface
geometry() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("pid") == int(sys.argv[1]) and node.get("visible"):
        r = node["rect"]; print(r["x"], r["y"], r["width"], r["height"]); sys.exit(0)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))' "$program_pid"
}
for _ in $(seq 150); do read -r X Y W H < <(geometry) && [ "${W:-0}" -gt 100 ] && break; sleep 0.1; done
[ "${W:-0}" -gt 100 ] || fail "the window did not map"
echo "mapped at $X,$Y ${W}x$H"

for _ in $(seq 100); do grep -q '^tray ' "$work/bus.log" && break; sleep 0.1; done
grep -q '^tray ' "$work/bus.log" || fail "the tray icon did not register over StatusNotifierItem"

sleep 3  # a few readings on the tiles
grim "$work/shot.png" || fail "no screenshot"
[ -n "${WAYLAND_SHOT:-}" ] && cp "$work/shot.png" "$WAYLAND_SHOT"
colours=$(convert "$work/shot.png" -crop "$((W - 40))x$((H - 60))+$((X + 20))+$((Y + 40))" +repage -format %k info:)
echo "colours in the window: $colours"
[ "$colours" -ge 50 ] || fail "the screenshot shows no tiles ($colours colours)"

# drag the title strip by its middle: press, move past the drag distance, release
printf '%s\n' "at $((X + W / 2)) $((Y + 8))" "wait 300" press "wait 100" "by 10 6" "wait 300" "by 20 12" "wait 100" "by 20 12" \
  "wait 300" release "wait 300" | "$pointer" 1280 800 || fail "no virtual pointer"
grep -q 'xdg_toplevel@[0-9]*\.move(' "$work/program.log" || fail "no move request reached the compositor"
read -r X2 Y2 _ _ < <(geometry)
echo "after the drag at $X2,$Y2"
[ "$X2" -ne "$X" ] || [ "$Y2" -ne "$Y" ] || fail "the compositor did not move the window"

# and the bottom right corner resizes it through the compositor (xdg_toplevel.resize)
X=$X2 Y=$Y2
printf '%s\n' "at $((X + W - 2)) $((Y + H - 2))" "wait 300" press "wait 300" "by 30 20" "wait 100" "by 30 20" \
  "wait 300" release "wait 300" | "$pointer" 1280 800 || fail "no virtual pointer"
grep -q 'xdg_toplevel@[0-9]*\.resize(' "$work/program.log" || fail "no resize request reached the compositor"
read -r _ _ W2 H2 < <(geometry)
echo "after resizing ${W2}x$H2"
[ "$W2" -gt "$W" ] && [ "$H2" -gt "$H" ] || fail "the compositor did not resize the window"

# the keyboard reaches it too: Ctrl+S saves the dashboard, Ctrl+Q ends the program
file="$work/config/gaugeloft/gaugeloft.waylandbox.ini"
wtype -s 300 -M ctrl -s 100 s -s 100 -m ctrl -s 300
for _ in $(seq 50); do grep -q '^Split=' "$file" && break; sleep 0.1; done
grep -q '^Split=' "$file" || fail "Ctrl+S did not save the dashboard"
wtype -s 300 -M ctrl -s 100 q -s 100 -m ctrl -s 300
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "Ctrl+Q did not end the program"
grep -q '^Left=40$' "$file" && grep -q '^Top=40$' "$file" || fail "the stored position was overwritten: $(grep -E '^(Left|Top)=' "$file" | tr '\n' ' ')"
echo "PASS"
