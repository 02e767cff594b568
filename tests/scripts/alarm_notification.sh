#!/usr/bin/env bash
# An alarm in the real program (X11 on Xvfb, a private session bus with the test's own
# notification server and tray host): a tile whose reading stands above its threshold raises
# its alarm once; the desktop notification names the program, its icon and the reading; the
# user's command runs once, without a shell, with the sensor's name (quotes, $(...), spaces)
# verbatim in its environment; the tray icon's tooltip names the tile; the tile that stays
# inside its thresholds says nothing.
#   alarm_notification.sh PROGRAM BUSRECORDER SENSORS   (under dbus-run-session and xvfb-run)
set -u
program="$1"
recorder="$2"
sensors="$3"
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $1"; cat "$work/bus.log" "$work/program.log" 2>/dev/null | tail -n 30; exit 1; }

mkdir -m 700 "$work/run" "$work/config" "$work/config/gaugeloft"
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" HOME="$work"
export COMPUTERNAME=alarmbox QT_QPA_PLATFORM=xcb GAUGELOFT_UPDATES_ROOT=http://127.0.0.1:9/

# the sensor on the first tile runs hot and has a name no shell should see
name="CPU \"hot\" \$(touch $work/expanded) it's"
hot=/lpc/nct6798d/0/temperature/0
python3 - "$sensors" "$work/sensors.json" "$hot" "$name" <<'PY'
import json, sys
source, target, hot, name = sys.argv[1:]
data = json.load(open(source))
for sensor in data["Sensor"]:
    if sensor["Identifier"] == hot:
        sensor.update(Name=name, Value=91.0, Max=91.0)
json.dump(data, open(target, "w"))
PY
printf '#!/bin/sh\nprintf "%%s\\n" "$@" "$GAUGELOFT_SENSOR" "$GAUGELOFT_VALUE" "$GAUGELOFT_UNIT" "$GAUGELOFT_THRESHOLD" "$GAUGELOFT_ALARM" "$GAUGELOFT_TILE" "[$GAUGELOFT_MACHINE]" >>"%s/command.out"\n' \
  "$work" >"$work/record.sh"
chmod +x "$work/record.sh"
cat >"$work/config/gaugeloft/gaugeloft.alarmbox.ini" <<INI
[Sensors]
Count=2
Id0=$hot
Id1=/lpc/nct6798d/0/voltage/0
[Alarms]
High0=85
Notify0=1
Command0='$work/record.sh' "two words"
High1=100
Low1=0.5
Notify1=1
[Screen]
Left=40
Top=40
Width=700
Height=330
INI

"$recorder" --notifications --tray >"$work/bus.log" 2>&1 & pids+=($!)
for _ in $(seq 50); do grep -q '^ready' "$work/bus.log" && break; sleep 0.1; done
grep -q '^ready' "$work/bus.log" || fail "no notification server on the bus"

GAUGELOFT_SENSOR_FILE="$work/sensors.json" "$program" >"$work/program.log" 2>&1 & pids+=($!)
for _ in $(seq 150); do grep -q '^notify' "$work/bus.log" && break; sleep 0.1; done
grep -q '^notify' "$work/bus.log" || fail "no notification"
sleep 3  # no second one comes while the alarm stays raised

mapfile -t notes < <(grep '^notify' "$work/bus.log")
[ "${#notes[@]}" -eq 1 ] || fail "${#notes[@]} notifications, not 1"
IFS=$'\t' read -r _ _ replaces app icon summary body entry <<<"${notes[0]}"
[ "$app" = Gaugeloft ] && [ "$summary" = Gaugeloft ] || fail "application '$app', title '$summary'"
[ "$icon" = gaugeloft ] && [ "$entry" = example.marrowind.gaugeloft ] || fail "icon '$icon', desktop entry '$entry'"
[ "$replaces" = 0 ] || fail "the first notification replaces $replaces"
case "$body" in
  "$name: 91.0 'C (above 85.0 'C)") ;;
  *) fail "body: $body" ;;
esac

for _ in $(seq 50); do [ -s "$work/command.out" ] && break; sleep 0.1; done
mapfile -t got <"$work/command.out"
expected=("two words" "$name" "91" "'C" "85" "high" "$name" "[]")
[ "${#got[@]}" -eq 8 ] || fail "the command ran with ${#got[@]} lines: ${got[*]}"
for i in "${!expected[@]}"; do
  [ "${got[$i]}" = "${expected[$i]}" ] || fail "command line $i: '${got[$i]}', not '${expected[$i]}'"
done
[ -e "$work/expanded" ] && fail "something expanded the sensor's name"

# the tray icon's tooltip names the tile in alarm
item=$(grep '^tray ' "$work/bus.log" | head -1 | cut -d' ' -f2)
if [ -n "$item" ]; then
  tooltip=$(dbus-send --session --print-reply --dest="$item" /StatusNotifierItem \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem string:ToolTip 2>&1)
  case "$tooltip" in
    *"Alarm: $name"*) ;;
    *) fail "the tray tooltip does not name the tile: $tooltip" ;;
  esac
else
  fail "the tray icon did not register"
fi
echo "PASS"
