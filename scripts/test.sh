#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test (under 32-bit Wine on a virtual display).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
export WINEPREFIX=${WINEPREFIX:-$build/wine32}
# shellcheck source=lib/wine-env.sh
source "$root/scripts/lib/wine-env.sh"
cd "$build"
ctest --output-on-failure -j "${TEST_JOBS:-2}" "$@"
