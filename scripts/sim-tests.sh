#!/usr/bin/env bash
# Runs the bridge simulator's tests (tests/sim, Playwright with Debian's Chromium): the contract test
# replays one sequence against the simulator and against the real plug-in under Wine; the page
# tests run the shipped pages against the simulator. Both use the bridge's port. Arguments go to
# Playwright, e.g. scripts/sim-tests.sh contract.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export TAVRIN_BUILD=${TAVRIN_BUILD:-${BUILD_DIR:-$root/build}}
export WINEPREFIX=${WINEPREFIX:-$TAVRIN_BUILD/wine32}
# shellcheck source=lib/wine-env.sh
source "$root/scripts/lib/wine-env.sh"
# The plug-in's default language is the system's (Wine takes it from the locale); the simulator's is
# English: the contract test fixes the locale so that both start alike.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
"$root/scripts/build-sim.sh" "$TAVRIN_BUILD/sim"
cd "$root"
exec npx --no-install playwright test --config tests/sim/playwright.config.js "$@"
