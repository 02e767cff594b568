# Shared set-up for the scripts: installs missing Debian packages, configures and builds.
# Source it; then call gaugeloft_build <build-dir> [extra cmake arguments...] [--target NAME].

set -euo pipefail

GAUGELOFT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# What building and running the program need: all that scripts/run installs.
GAUGELOFT_BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-wayland libgl-dev libxcb1-dev
  libsensors-dev libssl-dev zlib1g-dev
)
# What the tests and benchmarks add: their libraries, an X server with a window manager and a
# session bus, a headless Wayland compositor with its screenshot and keyboard tools, the tools
# the update calls, and the servers the tests start themselves on 127.0.0.1 (never as system
# services).
GAUGELOFT_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus-daemon openbox x11-utils
  sway grim wtype libwayland-dev imagemagick python3
  openssl cabextract gcab
)
GAUGELOFT_SERVER_PACKAGES=(nginx tinyproxy prometheus prometheus-node-exporter)

# What gaugeloft_build installs when missing; a script adds what it needs besides.
GAUGELOFT_PACKAGES=("${GAUGELOFT_BUILD_PACKAGES[@]}")

gaugeloft_add_test_packages() {
  GAUGELOFT_PACKAGES+=("${GAUGELOFT_TEST_PACKAGES[@]}" "${GAUGELOFT_SERVER_PACKAGES[@]}")
}

gaugeloft_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# Units enabled at boot, one a line (none without systemctl).
gaugeloft_enabled_units() {
  command -v systemctl >/dev/null || return 0
  local unit _
  { systemctl list-unit-files --state=enabled --no-legend 2>/dev/null || true; } | while read -r unit _; do
    echo "$unit"
  done | sort -u
}

# Installs what GAUGELOFT_PACKAGES names and is missing, saying first what. Nothing it installs
# is started (policy-rc.d forbids it while apt-get runs), and units the packages enabled at
# boot are disabled and masked again: the tests start their servers themselves.
gaugeloft_install_packages() {
  local missing=()
  local package
  for package in "${GAUGELOFT_PACKAGES[@]}"; do
    gaugeloft_installed "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing with apt-get: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  local policy=/usr/sbin/policy-rc.d placed=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null && "${sudo[@]}" chmod 755 "$policy" && placed=1
  fi
  local before status=0
  before="$(gaugeloft_enabled_units)"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq || status=$?
  [ "$status" -eq 0 ] && { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${missing[@]}" || status=$?; }
  [ -n "$placed" ] && "${sudo[@]}" rm -f "$policy"
  local unit disabled=()
  while read -r unit; do
    [ -n "$unit" ] || continue
    "${sudo[@]}" systemctl disable --quiet "$unit" && "${sudo[@]}" systemctl mask --quiet "$unit" && disabled+=("$unit")
  done < <(comm -13 <(printf '%s\n' "$before") <(gaugeloft_enabled_units))
  [ "$status" -eq 0 ] && echo "Installed: ${missing[*]}"
  [ ${#disabled[@]} -gt 0 ] && echo "Not started at boot (disabled and masked; systemctl unmask to undo): ${disabled[*]}"
  return "$status"
}

gaugeloft_build() {
  local dir="$1"
  shift
  local configure=() target=()
  while [ $# -gt 0 ]; do
    if [ "$1" = "--target" ]; then
      target=(--target "$2")
      shift 2
    else
      configure+=("$1")
      shift
    fi
  done
  # A build that names no type is a Release (CMakeLists.txt); the scripts' builds keep their
  # debugging information unless the caller or an earlier configuration chose a type.
  if ! printf '%s\n' "${configure[@]}" | grep -q '^-DCMAKE_BUILD_TYPE=' \
      && ! grep -qs '^CMAKE_BUILD_TYPE:[A-Z]*=.' "$GAUGELOFT_ROOT/$dir/CMakeCache.txt"; then
    configure+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  fi
  gaugeloft_install_packages
  # without the test libraries (scripts/run installs none) the build leaves tests and benchmarks out
  if ! printf '%s\n' "${configure[@]}" | grep -q '^-DGAUGELOFT_BUILD_TESTS='; then
    gaugeloft_installed libgtest-dev && gaugeloft_installed libgmock-dev || configure+=(-DGAUGELOFT_BUILD_TESTS=OFF)
  fi
  if ! printf '%s\n' "${configure[@]}" | grep -q '^-DGAUGELOFT_BUILD_BENCH='; then
    gaugeloft_installed libbenchmark-dev || configure+=(-DGAUGELOFT_BUILD_BENCH=OFF)
  fi
  cmake -S "$GAUGELOFT_ROOT" -B "$GAUGELOFT_ROOT/$dir" -G Ninja "${configure[@]}" >/dev/null
  cmake --build "$GAUGELOFT_ROOT/$dir" --parallel "$(nproc)" "${target[@]}"
}
