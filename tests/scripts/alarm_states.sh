#!/usr/bin/env bash
# Alarms of the real program (X11 on Xvfb, a private session bus with the test's notification
# server and tray host) on fake hwmon chips in a private mount namespace, one scenario a run:
#   no-reading      a temperature with a low threshold whose input stops giving a number: one
#                   "CPUTIN: no reading", never a "below", and no 0.0 shown for it
#   back-to-normal  a voltage over its high threshold and back: "Vcore: 1.30 V (above 1.20 V)",
#                   then "Vcore: back to normal (1.10 V)" replacing it
#   critical        a temperature past the chip's critical limit is announced as critical
#   threshold-in-f  a threshold given in 'F on a window in 'C: 80 C is under 185 F, 90 C over
#   threshold-in-c  a threshold given in 'C on a window in 'F: 176 F is under 85 C, 194 F over
#   hanging-command a flapping voltage whose command never ends: one run, one copy alive
#   remote-silent   a Libre Hardware Monitor machine that stops answering: "alpha: CPU Package:
#                   no reading"
# Every scenario's dashboard has a last tile whose alarm is always raised and whose command
# marks that the program polls with readings.
#   alarm_states.sh PROGRAM BUSRECORDER SCENARIO [A11YTREE]   (under dbus-run-session, xvfb-run)
set -u
source "$(dirname "$0")/fake_hwmon.sh"
fake_hwmon_namespace "$0" "$@"

program="$1"
recorder="$2"
scenario="$3"
a11ytree="${4:-}"
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  # the copies of a command that hangs, by the ids they wrote down
  [ -f "$work/starts" ] && while read -r pid _; do kill "$pid" 2>/dev/null; done <"$work/starts"
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($scenario): $1"
  tail -n 20 "$work/bus.log" 2>/dev/null
  tail -n 20 "$work/program.log" 2>/dev/null
  exit 1
}

mkdir -m 700 "$work/run" "$work/config" "$work/config/gaugeloft" "$work/config/Marrowind"
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" HOME="$work"
export COMPUTERNAME=alarmbox QT_QPA_PLATFORM=xcb GAUGELOFT_UPDATES_ROOT=http://127.0.0.1:9/
unset GAUGELOFT_SENSOR_FILE GAUGELOFT_DEMO_TILES

# ---- the chips: a CPU, a Super I/O chip and an ACPI zone
fake_hwmon_device platform/coretemp.0 bus/platform
fake_hwmon_device platform/nct6775.656 bus/platform
fake_hwmon_chip hwmon0 coretemp platform/coretemp.0 \
  temp1_input=45000 "temp1_label=Package id 0" temp1_max=80000 temp1_crit=100000 \
  temp2_input=44000 "temp2_label=Core 0"
fake_hwmon_chip hwmon1 nct6798 platform/nct6775.656 \
  in0_input=1100 in0_label=Vcore in1_input=3300 in1_label=+3.3V \
  temp1_input=30500 temp1_label=SYSTIN temp2_input=45500 temp2_label=CPUTIN fan1_input=1200
fake_hwmon_chip hwmon2 acpitz - temp1_input=30000
package=/hwmon/coretemp-isa-0000/temp1
vcore=/hwmon/nct6798-isa-0290/in0
systin=/hwmon/nct6798-isa-0290/temp1
cputin=/hwmon/nct6798-isa-0290/temp2
marker=/hwmon/acpitz-virtual-0/temp1

# ---- the program's files
settings() {  # settings <line>...: the settings store, with updates off
  {
    printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Marrowind\\Gaugeloft]\n'
    printf '"Do Web Update"=dword:00000000\n'
    printf '%s\n' "$@"
  } >"$work/config/Marrowind/registry.reg"
}
# dashboard <provider suffix> <id of tile 0> <alarm line of tile 0>...: tile 0 and the marker
dashboard() {
  local suffix="$1" id="$2" line
  shift 2
  {
    printf '[Sensors%s]\nCount=2\nId0=%s\nId1=%s\n[Alarms%s]\n' "$suffix" "$id" "${marker_id:-$marker}" "$suffix"
    for line in "$@"; do printf '%s\n' "$line"; done
    printf 'High1=25\nNotify1=0\nCommand1=touch %s/ready\n' "$work"
    printf '[Screen]\nLeft=40\nTop=40\nWidth=760\nHeight=420\n'
  } >"$work/config/gaugeloft/gaugeloft.alarmbox.ini"
}
# A command that writes down its alarm and the tile it names.
printf '#!/bin/sh\nprintf "%%s|%%s|%%s\\n" "$GAUGELOFT_ALARM" "$GAUGELOFT_TILE" "$GAUGELOFT_MACHINE" >>"%s/command.out"\n' \
  "$work" >"$work/record.sh"
chmod +x "$work/record.sh"

# ---- running it
wait_for() {  # wait_for <tenths of a second> <command...>
  local tenths="$1"
  shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  "$@"
}
note_count() { grep -c '^notify' "$work/bus.log"; }
has_notes() { [ "$(note_count)" -ge "$1" ]; }
note() {  # note <n>: sets id replaces body urgency of the n-th notification (from 1)
  local line
  line=$(grep '^notify' "$work/bus.log" | sed -n "${1}p")
  IFS=$'\t' read -r _ id replaces _ _ _ body _ urgency _ <<<"$line"
}
start() {  # start [VARIABLE=value...]: the bus services, then the program
  local services=(--notifications --tray --details)
  [ -n "$a11ytree" ] && services+=(--a11y)
  "$recorder" "${services[@]}" >"$work/bus.log" 2>&1 &
  pids+=($!)
  wait_for 50 grep -q '^ready' "$work/bus.log" || fail "no notification server on the bus"
  # with a reader of accessible objects, the program's are on the session bus itself
  local accessible=()
  [ -n "$a11ytree" ] && accessible=(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
  env -u AT_SPI_BUS_ADDRESS "$@" "${accessible[@]}" "$program" >"$work/program.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  wait_for 200 test -e "$work/ready" || fail "the marker tile's alarm never ran its command"
}
commands() { [ -f "$work/command.out" ] && cat "$work/command.out"; }
# What the window shows, told by its accessible objects (tiles, tree rows), with every branch
# of the tree expanded first: a click on each top-level row and '*' (bottom row first, so that
# the rows above stay where they are), through the X server's test extension. Waits until a
# line matches the pattern given.
shown_texts() {  # shown_texts <Perl pattern>
  [ -n "$a11ytree" ] || return 1
  "$a11ytree" "$program_pid" 2>"$work/a11y.err" | grep -P '^4\ttree item\t' \
    | awk -F'\t' '$8 > 0 {print int($6 + $8 / 2), int($7 + $9 / 2)}' | tac >"$work/rows"
  python3 - "$work/rows" <<'PY' || return 1
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
xtest = ctypes.cdll.LoadLibrary("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XStringToKeysym.restype = ctypes.c_ulong
display = ctypes.c_void_p(x11.XOpenDisplay(None))
if not display:
    sys.exit("no X display")
asterisk = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"KP_Multiply"))
for line in open(sys.argv[1]):
    x, y = (int(v) for v in line.split())
    xtest.XTestFakeMotionEvent(display, -1, x, y, 0)
    xtest.XTestFakeButtonEvent(display, 1, 1, 0)
    xtest.XTestFakeButtonEvent(display, 1, 0, 0)
    xtest.XTestFakeKeyEvent(display, asterisk, 1, 0)
    xtest.XTestFakeKeyEvent(display, asterisk, 0, 0)
    x11.XSync(display, 0)
PY
  for _ in $(seq 20); do
    "$a11ytree" "$program_pid" >"$work/dump" 2>"$work/a11y.err" || return 1
    grep -Pq "$1" "$work/dump" && break
    sleep 0.2
  done
  cat "$work/dump"
}

case "$scenario" in
no-reading)
  settings
  dashboard "" "$cputin" "Low0=20" "Notify0=1" "Command0='$work/record.sh'"
  start
  fake_hwmon_set hwmon1/temp2_input garbage
  wait_for 100 has_notes 1 || fail "no notification for the failed reading"
  sleep 3  # none follows while the input stays broken
  [ "$(note_count)" -eq 1 ] || fail "$(note_count) notifications, not 1"
  grep '^notify' "$work/bus.log" | grep -q below && fail "a reading that failed counted as below the threshold"
  note 1
  [ "$body" = "CPUTIN: no reading" ] || fail "body: $body"
  wait_for 50 test -s "$work/command.out" || fail "the command did not run"
  [ "$(commands)" = "no-reading|CPUTIN|" ] || [ "$(commands)" = "no-reading|CPUTIN|alarmbox" ] \
    || fail "the command saw: $(commands)"
  if [ -n "$a11ytree" ]; then
    shown_texts '\ttree item\tCPUTIN\b' >"$work/shown" || fail "no accessible texts: $(cat "$work/a11y.err")"
    grep -P '\tfiller\tCPUTIN\t' "$work/shown" >"$work/cputin" || fail "no tile CPUTIN: $(head -c 3000 "$work/shown")"
    grep -P '\ttree item\tCPUTIN\b' "$work/shown" >>"$work/cputin" || fail "no tree row CPUTIN: $(cut -f2,3 "$work/shown")"
    # the tile's and the tree row's texts of CPUTIN carry no reading of 0
    if cut -f3,4 "$work/cputin" | grep -Eq "(^|[^0-9.])0(\.0)? 'C"; then
      fail "a missing reading is shown as 0: $(cut -f2-4 "$work/cputin")"
    fi
  fi
  ;;
back-to-normal)
  settings
  dashboard "" "$vcore" "High0=1.2" "Low0=0.5" "Notify0=1" "Command0='$work/record.sh'"
  start
  fake_hwmon_set hwmon1/in0_input 1300
  wait_for 100 has_notes 1 || fail "no notification above the threshold"
  note 1
  first="$id"
  # (the voltage's decimals are the tile's)
  [[ "$body" =~ ^Vcore:\ 1\.30+\ V\ \(above\ 1\.20+\ V\)$ ]] || fail "raised: $body"
  [ "$replaces" = 0 ] || fail "the first notification replaces $replaces"
  [ "$urgency" != 2 ] || fail "a voltage over its threshold is not critical"
  fake_hwmon_set hwmon1/in0_input 1100
  wait_for 100 has_notes 2 || fail "no notification back to normal"
  sleep 2
  [ "$(note_count)" -eq 2 ] || fail "$(note_count) notifications, not 2"
  note 2
  [[ "$body" =~ ^Vcore:\ back\ to\ normal\ \(1\.10+\ V\)$ ]] || fail "cleared: $body"
  [ "$replaces" = "$first" ] || fail "back to normal replaces $replaces, not the raised one ($first)"
  wait_for 50 test -s "$work/command.out" || fail "the command did not run"
  head -1 "$work/command.out" | grep -q '^high|Vcore|' || fail "the command saw: $(commands)"
  ;;
critical)
  settings
  dashboard "" "$package" "High0=85" "Notify0=1"
  start
  fake_hwmon_set hwmon0/temp1_input 105000
  wait_for 100 has_notes 1 || fail "no notification above the threshold"
  note 1
  [ "$body" = "CPU Package: 105.0 'C (above 85.0 'C)" ] || fail "body: $body"
  [ "$urgency" = 2 ] || fail "past the critical limit of 100 'C with urgency '$urgency', not 2"
  ;;
threshold-in-f | threshold-in-c)
  # the reading as the window shows it, the threshold in either unit (decimals are the tile's)
  if [ "$scenario" = threshold-in-f ]; then
    settings
    dashboard "" "$systin" "High0=185" "Unit0=F" "Notify0=1"
    expected="^SYSTIN: 90(\.0)? 'C \(above (85(\.0)? 'C|185(\.0)? 'F)\)$"
  else
    settings '"Show Fahrenheit"=dword:00000001'
    dashboard "" "$systin" "High0=85" "Unit0=C" "Notify0=1"
    expected="^SYSTIN: 194(\.0)? 'F \(above (85(\.0)? 'C|185(\.0)? 'F)\)$"
  fi
  start
  fake_hwmon_set hwmon1/temp1_input 80000  # 176 'F
  sleep 3
  [ "$(note_count)" -eq 0 ] || { note 1; fail "an alarm at 80 'C: $body"; }
  fake_hwmon_set hwmon1/temp1_input 90000  # 194 'F
  wait_for 100 has_notes 1 || fail "no notification at 90 'C"
  note 1
  [[ "$body" =~ $expected ]] || fail "body: $body"
  ;;
hanging-command)
  settings
  printf '#!/bin/bash\necho "$$ $GAUGELOFT_ALARM" >>"%s/starts"\nexec -a gaugeloft-hang-%s sleep 1000\n' \
    "$work" "$$" >"$work/hang.sh"
  chmod +x "$work/hang.sh"
  dashboard "" "$vcore" "High0=1.2" "Low0=0.5" "Notify0=1" "Command0='$work/hang.sh'"
  start
  for _ in 1 2; do  # over its threshold and back, each for a little more than two polls
    fake_hwmon_set hwmon1/in0_input 1300
    sleep 2.5
    fake_hwmon_set hwmon1/in0_input 1100
    sleep 2.5
  done
  [ -f "$work/starts" ] || fail "the command never ran"
  runs=$(wc -l <"$work/starts")
  [ "$runs" -eq 1 ] || fail "the command ran $runs times: $(cat "$work/starts")"
  alive=0
  for cmdline in /proc/[0-9]*/cmdline; do
    tr '\0' ' ' <"$cmdline" 2>/dev/null | grep -q "^gaugeloft-hang-$$ " && alive=$((alive + 1))
  done
  [ "$alive" -eq 1 ] || fail "$alive copies of the command alive, not 1"
  ;;
remote-silent)
  cat >"$work/data.json" <<'JSON'
{"id": 0, "Text": "Sensor", "Min": "Min", "Value": "Value", "Max": "Max", "ImageURL": "", "Children": [
 {"id": 1, "Text": "alpha", "Min": "", "Value": "", "Max": "", "ImageURL": "images_icon/computer.png", "Children": [
  {"id": 2, "Text": "Intel Core i5", "Min": "", "Value": "", "Max": "", "ImageURL": "images_icon/cpu.png", "HardwareId": "/intelcpu/0", "Children": [
   {"id": 3, "Text": "Temperatures", "Min": "", "Value": "", "Max": "", "ImageURL": "images_icon/temperature.png", "Children": [
    {"id": 4, "Text": "CPU Package", "Min": "40,0 °C", "Value": "45,0 °C", "Max": "50,0 °C", "SensorId": "/intelcpu/0/temperature/0", "Type": "Temperature", "RawMin": 40.0, "RawValue": 45.0, "RawMax": 50.0, "ImageURL": "images/transparent.png", "Children": []},
    {"id": 5, "Text": "CPU Core #1", "Min": "40,0 °C", "Value": "44,0 °C", "Max": "50,0 °C", "SensorId": "/intelcpu/0/temperature/1", "Type": "Temperature", "RawMin": 40.0, "RawValue": 44.0, "RawMax": 50.0, "ImageURL": "images/transparent.png", "Children": []}
   ]}
  ]}
 ]}
]}
JSON
  python3 - "$work/data.json" "$work/port" >"$work/server.log" 2>&1 <<'PY' &
import http.server, sys
document, port_file = sys.argv[1:]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = open(document, "rb").read()
        self.send_response(200 if self.path.startswith("/data.json") else 404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".new", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(port_file + ".new", port_file)
server.serve_forever()
PY
  server=$!
  pids+=("$server")
  wait_for 50 test -s "$work/port" || fail "the data.json server did not start: $(cat "$work/server.log")"
  settings '"WMI Provider"=dword:00000001' "\"Provider Address #1\"=\"http://alpha:$(cat "$work/port")/\""
  marker_id=/intelcpu/0/temperature/1
  dashboard "#1" /intelcpu/0/temperature/0 "Low0=10" "Notify0=1" "Command0='$work/record.sh'"
  start
  [ "$(note_count)" -eq 0 ] || { note 1; fail "a notification while the machine answers: $body"; }
  kill "$server"
  wait "$server" 2>/dev/null
  wait_for 200 has_notes 1 || fail "no notification after the machine stopped answering"
  sleep 2
  [ "$(note_count)" -eq 1 ] || fail "$(note_count) notifications, not 1"
  note 1
  [ "$body" = "alpha: CPU Package: no reading" ] || fail "body: $body"
  wait_for 50 test -s "$work/command.out" || fail "the command did not run"
  # the tile as it is named, with or without its machine
  [ "$(commands)" = "no-reading|CPU Package|alpha" ] || [ "$(commands)" = "no-reading|alpha: CPU Package|alpha" ] \
    || fail "the command saw: $(commands)"
  ;;
*)
  fail "no scenario named $scenario"
  ;;
esac
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
echo "PASS"
