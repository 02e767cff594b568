#!/usr/bin/env bash
# What scripts/run and scripts/test ask apt-get for, with fake apt-get, dpkg-query and
# systemctl first in PATH (nothing is installed, built or started): scripts/run only what
# building and running need; scripts/test adds the test packages and servers, with
# policy-rc.d in place while apt-get runs, and disables and masks the units the install
# enabled. Both say what they install before apt-get runs.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $1"; [ -f "$work/log" ] && cat "$work/log"; echo "$out"; exit 1; }

# a copy of the scripts, so the fake build's program is the one started
mkdir -p "$work/tree/scripts/lib" "$work/tree/build" "$work/fakes"
cp "$root/scripts/run" "$root/scripts/test" "$work/tree/scripts/"
cp "$root/scripts/lib/setup.sh" "$work/tree/scripts/lib/"
fake() { printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/fakes/$1"; chmod +x "$work/fakes/$1"; }
log="$work/log"
fake dpkg-query 'exit 1'
fake sudo 'exec "$@"'
fake cmake "echo \"cmake \$*\" >>'$log'"
fake ctest "echo ctest >>'$log'"
# the install enables nginx's unit at boot, as Debian's nginx-common does
fake apt-get "echo \"apt-get \$*\" >>'$log'; echo 'apt-get runs'
[[ \" \$* \" == *' nginx '* ]] && echo nginx.service >>'$work/enabled'
exit 0"
fake systemctl "case \"\$1\" in
  list-unit-files) sed 's/\$/ enabled enabled/' '$work/enabled' ;;
  *) echo \"systemctl \$*\" >>'$log' ;;
esac"
# the policy file is only recorded: the fakes stand for tee, chmod and rm on it
for tool in tee chmod rm; do
  fake "$tool" "for a in \"\$@\"; do [ \"\$a\" = /usr/sbin/policy-rc.d ] && { echo \"$tool \$*\" >>'$log'; cat >/dev/null; exit 0; }; done
exec $(command -v "$tool") \"\$@\""
done
printf '#!/bin/sh\necho "gaugeloft $*" >>%s\n' "$log" >"$work/tree/build/gaugeloft"
chmod +x "$work/tree/build/gaugeloft"

run() {  # script, then its arguments
  : >"$log"
  echo ssh.service >"$work/enabled"  # enabled before: left alone
  out="$(env PATH="$work/fakes:$PATH" QT_QPA_PLATFORM=offscreen "$work/tree/scripts/$1" 2>&1)" \
    || fail "$1: exit status $?"
}
install_line() { grep '^apt-get .*install' "$log"; }

run run
packages="$(install_line)"
for want in g++ cmake ninja-build qt6-base-dev qt6-wayland libsensors-dev libssl-dev; do
  [[ " $packages " == *" $want "* ]] || fail "scripts/run does not install $want"
done
for unwanted in nginx tinyproxy prometheus prometheus-node-exporter libgtest-dev xvfb; do
  [[ " $packages " == *" $unwanted "* ]] && fail "scripts/run installs $unwanted"
done
grep -q -- '-DGAUGELOFT_BUILD_TESTS=OFF' "$log" || fail "scripts/run configures the tests without their libraries"
grep -q '^gaugeloft' "$log" || fail "scripts/run did not start the program"
grep -q '^systemctl' "$log" && fail "scripts/run changed a unit"
said="$(grep -n '^Installing with apt-get: .*qt6-wayland' <<<"$out" | cut -d: -f1 | head -1)"
ran="$(grep -n '^apt-get runs' <<<"$out" | cut -d: -f1 | head -1)"
[ -n "$said" ] && [ -n "$ran" ] && [ "$said" -lt "$ran" ] || fail "scripts/run did not say what it installs first"

run test
packages="$(install_line)"
for want in qt6-wayland libgtest-dev xvfb openbox nginx tinyproxy prometheus prometheus-node-exporter; do
  [[ " $packages " == *" $want "* ]] || fail "scripts/test does not install $want"
done
grep -q -- '-DGAUGELOFT_BUILD_TESTS=ON' "$log" || fail "scripts/test does not build the tests"
grep -q '^ctest' "$log" || fail "scripts/test did not run the suite"
if [ ! -e /usr/sbin/policy-rc.d ]; then
  order="$(grep -o -e '^tee /usr/sbin/policy-rc.d' -e '^apt-get .*install' -e '^rm -f /usr/sbin/policy-rc.d' "$log" | cut -c1-3 | tr '\n' ' ')"
  [ "$order" = "tee apt rm " ] || fail "policy-rc.d is not in place while apt-get installs: $order"
fi
grep -qx 'systemctl disable --quiet nginx.service' "$log" || fail "nginx.service stays enabled"
grep -qx 'systemctl mask --quiet nginx.service' "$log" || fail "nginx.service is not masked"
grep -q 'ssh.service' "$log" && fail "a unit enabled before was touched"
grep -q '^Installed: .*nginx' <<<"$out" || fail "scripts/test does not say what it installed"
grep -q 'nginx.service' <<<"$out" || fail "scripts/test does not say which unit it disabled"
echo "PASS"
