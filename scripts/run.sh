#!/usr/bin/env bash
# Sets up what is missing, builds, and runs TavrinUI.dll in the game-shaped process under Wine on a
# virtual display with the runner (gamehost/runner), which prints the transcript (browser calls, the
# browser model, the plug-in's log, game routine calls).
#   run.sh               the game keeps running with the bridge on 127.0.0.1:47651 and the real pages
#                        in Chromium beside it; type commands ('help' lists them: press ESC, screen,
#                        state, ...); Ctrl-C closes the game cleanly
#   run.sh SCENARIO      runs gamehost/scenarios/SCENARIO.scn (e.g. demo) to the end; exit code = result
#   run.sh dev [--pages-from DIR] [--visible]
#                        the same as run.sh for page authors: a saved file under pages/ (or DIR) reloads
#                        the pages that use it, each page's DevTools address is printed, and --visible
#                        shows the game window on your display
#   run.sh --built ...   takes BUILD_DIR as it is: no setup, no build (tests)
# Ended from outside (Ctrl-C, SIGTERM), the game is closed as the player closes it, or ended if it
# takes longer than a few seconds, and so are the browsers (gamehost/runner/ending.js).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "${1:-}" = --built ]; then
  shift
else
  "$root/scripts/setup.sh"
  "$root/scripts/build.sh"
fi
build=${BUILD_DIR:-$root/build}
export WINEPREFIX=${WINEPREFIX:-$build/wine32}
# The dev loop's game runs on the virtual display even on a desktop (the host's key presses and
# foreground changes stay off yours); --visible shows its window on yours.
first=""
skip=0
for argument in "$@"; do
  if [ "$skip" = 1 ]; then skip=0; continue; fi
  case "$argument" in
    --pages-from|--folder|--build) skip=1 ;;
    --*) ;;
    *) first=$argument; break ;;
  esac
done
if [ "$first" = dev ]; then
  export TAVRIN_REAL_DISPLAY=${DISPLAY:-}
  unset DISPLAY
fi
# shellcheck source=lib/wine-env.sh
source "$root/scripts/lib/wine-env.sh"
exec node "$root/gamehost/runner/run.js" --build "$build" "$@"
