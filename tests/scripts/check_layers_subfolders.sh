#!/usr/bin/env bash
# The layer check reads files in subfolders and judges them by their top folder.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/platform/version" "$tree/ui/tiles" "$tree/update/net"
printf '#include "platform/safefile.h"\n' > "$tree/platform/version/fine.cpp"
printf '#include "dashboard/tilelist.h"\n#include "update/net/webclient.h"\n' > "$tree/ui/tiles/fine.cpp"
bash "$check" "$tree" >/dev/null || { echo "FAIL: downward includes from subfolders were refused"; exit 1; }

printf '#include "update/net/webclient.h"\n' > "$tree/platform/version/wrong.cpp"
printf '#include "ui/widgets/linklabel.h"\n' > "$tree/update/net/wrong.h"
if out="$(bash "$check" "$tree" 2>&1)"; then
  echo "FAIL: upward includes from subfolders were let through"; exit 1
fi
for expected in 'platform/version/wrong.cpp includes "update/...": platform must not depend on update' \
                'update/net/wrong.h includes "ui/...": update must not depend on ui'; do
  grep -qF "$expected" <<<"$out" || { echo "FAIL: missing: $expected"; echo "$out"; exit 1; }
done
echo PASS
