#!/usr/bin/env bash
# A soak of the real plug-in (not part of the tests, not in CI): the game-shaped process with the
# pause page open, four tool clients polling /state, the menu toggled every 2 s and a flood of
# requests with foreign Origins, for N minutes; then a table of what held (scripts/soak.js).
#   scripts/soak.sh [--minutes N]    (10 unless given; beside other runs, in a place of its own:
#                                     scripts/isolated.sh build scripts/soak.sh)
# It uses the build in build/ (TAVRIN_BUILD or BUILD_DIR for another), which scripts/build.sh makes.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
minutes=10
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes=${2:?--minutes takes a number}; shift 2 ;;
    --minutes=*) minutes=${1#*=}; shift ;;
    *) echo "usage: scripts/soak.sh [--minutes N]" >&2; exit 2 ;;
  esac
done
export TAVRIN_BUILD=${TAVRIN_BUILD:-${BUILD_DIR:-$root/build}}
export WINEPREFIX=${WINEPREFIX:-$TAVRIN_BUILD/wine32}
# shellcheck source=lib/wine-env.sh
source "$root/scripts/lib/wine-env.sh"
# The plug-in's default language is the system's (Wine takes it from the locale).
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# The Windows tool that reads the game's handle count and private bytes from Wine.
mkdir -p "$TAVRIN_BUILD/soak"
i686-w64-mingw32-gcc -O2 -Wall -o "$TAVRIN_BUILD/soak/process_stats.exe" "$root/scripts/lib/process_stats.c" -lpsapi
cd "$root"
exec node scripts/soak.js --minutes "$minutes" --stats "$TAVRIN_BUILD/soak/process_stats.exe"
