#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test (under 32-bit Wine on a virtual display), then
# prints the ten slowest. Tests that use the bridge's port or a Wine desktop run side by side, each
# in a place of its own, when run as root (scripts/isolated.sh); otherwise one at a time.
# TEST_JOBS: how many tests run at once. Arguments go to CTest, e.g. ./scripts/test.sh -R bridge.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
export WINEPREFIX=${WINEPREFIX:-$build/wine32}
# shellcheck source=lib/wine-env.sh
source "$root/scripts/lib/wine-env.sh"
cd "$build"
junit=$build/Testing/last-run.xml
rm -f "$junit"
status=0
ctest --output-on-failure -j "${TEST_JOBS:-2}" --output-junit "$junit" "$@" || status=$?
# The ten slowest of this run, from CTest's own record of it.
if [ -f "$junit" ]; then
  python3 - "$junit" <<'PY'
import sys
import xml.etree.ElementTree as ET
cases = [(float(c.get("time") or 0), c.get("name")) for c in ET.parse(sys.argv[1]).getroot().iter("testcase")]
if cases:
    print("The ten slowest tests:")
    for seconds, name in sorted(cases, reverse=True)[:10]:
        print(f"  {seconds:8.1f} s  {name}")
PY
fi
exit "$status"
