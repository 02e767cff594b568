# Fake hwmon chips for tests of the real program, sourced by a test script. The script runs
# itself again in a private mount namespace (as root a mount namespace alone; as a normal user
# first a user namespace where it is root, to mount, then a nested one where it has its own
# uid again, so that the session bus still knows it); there a tmpfs over /sys/class holds the
# chips, the lm-sensors configuration is empty and /etc/hosts names 127.0.0.1 "alpha".
#
#   source "$(dirname "$0")/fake_hwmon.sh"
#   fake_hwmon_namespace "$0" "$@"      # returns only inside the namespace
#   fake_hwmon_device platform/coretemp.0 bus/platform
#   fake_hwmon_chip hwmon0 coretemp platform/coretemp.0 temp1_input=45000 temp1_label="Package id 0"
#   fake_hwmon_set hwmon0/temp1_input 91000   # rewritten in place: the program keeps it open
#
# A script that cannot have the namespace prints "SKIP: ..." and ends.

fake_hwmon_sys=/sys/class
fake_hwmon_devices=/sys/class/.devices  # the devices the chips belong to, inside the tmpfs

fake_hwmon_namespace() {
  local script="$1"
  shift
  case "${GAUGELOFT_FAKE_HWMON_STAGE:-}" in
    inside) return 0 ;;
    mount)
      fake_hwmon_mount || { echo "FAIL: cannot mount the fake chips"; exit 1; }
      if [ -n "${GAUGELOFT_FAKE_HWMON_UID:-}" ]; then
        GAUGELOFT_FAKE_HWMON_STAGE=inside exec unshare --map-user="$GAUGELOFT_FAKE_HWMON_UID" \
          --map-group="$GAUGELOFT_FAKE_HWMON_GID" bash "$script" "$@"
      fi
      export GAUGELOFT_FAKE_HWMON_STAGE=inside
      return 0 ;;
  esac
  local namespace=(unshare --mount --propagation private)
  if [ "$(id -u)" -ne 0 ]; then
    namespace=(unshare --user --map-root-user --mount --propagation private)
    export GAUGELOFT_FAKE_HWMON_UID="$(id -u)" GAUGELOFT_FAKE_HWMON_GID="$(id -g)"
  fi
  if ! "${namespace[@]}" true 2>/dev/null; then
    echo "SKIP: no private mount namespace here (${namespace[*]})"
    exit 0
  fi
  GAUGELOFT_FAKE_HWMON_STAGE=mount exec "${namespace[@]}" bash "$script" "$@"
}

fake_hwmon_mount() {
  mount -t tmpfs -o mode=755 gaugeloft-fake-hwmon "$fake_hwmon_sys" || return 1
  mkdir -p "$fake_hwmon_sys/hwmon" "$fake_hwmon_sys/power_supply" "$fake_hwmon_devices/bus/platform" \
    "$fake_hwmon_devices/bus/pci" "$fake_hwmon_devices/class/nvme" "$fake_hwmon_sys/.etc" || return 1
  # the machine's own lm-sensors configuration would rename or scale the fake inputs
  : >"$fake_hwmon_sys/.etc/sensors3.conf"
  [ -f /etc/sensors3.conf ] && { mount --bind "$fake_hwmon_sys/.etc/sensors3.conf" /etc/sensors3.conf || return 1; }
  [ -d /etc/sensors.d ] && { mount -t tmpfs -o mode=755 gaugeloft-fake-sensors-d /etc/sensors.d || return 1; }
  printf '127.0.0.1 localhost alpha\n::1 localhost\n' >"$fake_hwmon_sys/.etc/hosts"
  mount --bind "$fake_hwmon_sys/.etc/hosts" /etc/hosts || return 1
  chmod -R a+rX "$fake_hwmon_sys"
}

fake_hwmon_device() {  # fake_hwmon_device <path below .devices> <subsystem folder below .devices> [parent]
  mkdir -p "$fake_hwmon_devices/$1"
  ln -s "$fake_hwmon_devices/$2" "$fake_hwmon_devices/$1/subsystem"
  [ -n "${3:-}" ] && ln -s "$fake_hwmon_devices/$3" "$fake_hwmon_devices/$1/device"
  return 0
}

fake_hwmon_chip() {  # fake_hwmon_chip <hwmonN> <name> <device or -> <file=content>...
  local folder="$fake_hwmon_sys/hwmon/$1" entry
  mkdir -p "$folder"
  printf '%s\n' "$2" >"$folder/name"
  [ "$3" != - ] && ln -s "$fake_hwmon_devices/$3" "$folder/device"
  shift 3
  for entry in "$@"; do
    printf '%s\n' "${entry#*=}" >"$folder/${entry%%=*}"
  done
}

fake_hwmon_set() {  # fake_hwmon_set <hwmonN/file> <content>: one write into the same file
  printf '%s\n' "$2" >"$fake_hwmon_sys/hwmon/$1"
}
