#!/usr/bin/env bash
# Runs the pages' browser tests (tests/pages, Playwright with Debian's Chromium) against the real
# plug-in under Wine. Arguments go to Playwright, e.g. scripts/pages-tests.sh -g "settings".
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export TAVRIN_BUILD=${TAVRIN_BUILD:-${BUILD_DIR:-$root/build}}
export WINEPREFIX=${WINEPREFIX:-$TAVRIN_BUILD/wine32}
# shellcheck source=lib/wine-env.sh
source "$root/scripts/lib/wine-env.sh"
# The plug-in's default language is the system's (Wine takes it from the locale): tests fix it.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
cd "$root"
exec npx --no-install playwright test --config tests/pages/playwright.config.js "$@"
