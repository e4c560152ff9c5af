#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the plug-in under Wine in a host of ours, printing
# what it does: every browser call it makes, and its log.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
export WINEPREFIX=${WINEPREFIX:-$build/wine32}
# shellcheck source=lib/wine-env.sh
source "$root/scripts/lib/wine-env.sh"
cd "$build/run"
exec wine plugin_smoke.exe "$@"
