#!/usr/bin/env bash
# Lints the pages against their browser floor (the browserslist entry of package.json: Chromium 72)
# and checks that they load nothing from the network but the bridge and that every text players
# read is in the language files, and type-checks them (JSDoc, strict) against the bridge client's
# declarations (tsconfig.json). The examples for page authors (examples/) keep the same floor and
# type check and load nothing from the network either; their texts are in the page (they do not
# ship to players).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
npx --no-install eslint .
npx --no-install stylelint "pages/**/*.css" "examples/**/*.css"
npx --no-install tsc --noEmit -p tsconfig.json
node tests/pages/support/check-local-only.js pages
node tests/pages/support/check-local-only.js examples
node tests/pages/support/check-page-texts.js pages
