#!/usr/bin/env bash
# Checks the release archive: two builds of the same sources give the same bytes; the archive's DLL
# exports and imports what it must and carries its version; unpacked into a fresh game folder beside
# gta_sa.exe, the plug-in loads from it, finds its pause page as a file:/// URL, and the demo
# scenario passes. The page-author kit: two builds give the same bytes, its SHA256SUMS match, and
# unpacked into an empty folder it installs and starts with Node alone and serves the example page to
# a browser (tests/sim/kit.test.js). Usage: check-package.sh BUILD_DIR (the main build, for the game
# and the host)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
work=$build/package-check
version=$(head -n1 "$root/VERSION")
zip=TavrinUI-$version-win32.zip
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
"$root/scripts/package.sh" --no-setup --build "$work/build-a" --out "$work/a"
"$root/scripts/package.sh" --no-setup --build "$work/build-b" --out "$work/b"
cmp "$work/a/$zip" "$work/b/$zip" || fail "two builds of the same sources gave different archives"
echo "reproducible: both builds gave $(sha256sum "$work/a/$zip" | cut -c1-16)..."
kit=tavrinui-pagekit-$version.zip
cmp "$work/a/$kit" "$work/b/$kit" || fail "two builds of the same sources gave different page-author kits"
echo "reproducible: both kits gave $(sha256sum "$work/a/$kit" | cut -c1-16)..."
mkdir -p "$work/kit"
(cd "$work/kit" && python3 -m zipfile -e "$work/a/$kit" . && cd "tavrinui-pagekit-$version" && sha256sum --check --quiet SHA256SUMS) ||
  fail "the kit's SHA256SUMS does not match its files"
TAVRIN_PAGEKIT="$work/a/$kit" TAVRIN_BUILD="$build" "$root/scripts/sim-tests.sh" kit || fail "the page-author kit"

game=$work/game
mkdir -p "$game"
cp "$build/gamehost/gta_sa.exe" "$build/gamehost/gamesim.dll" "$build/gamehost/tavrin_host.dll" "$game/"
(cd "$game" && python3 -m zipfile -e "$work/a/$zip" .)
(cd "$game" && sha256sum --check --quiet SHA256SUMS && sha256sum --check --quiet cef/pause/SHA256SUMS) ||
  fail "SHA256SUMS or cef/pause/SHA256SUMS does not match the unpacked files"
[ -f "$game/cef/pause/index.html" ] && [ -f "$game/cef/lib/tavrin-bridge.js" ] || fail "no pause page under cef/"
for language in "$root"/pages/lang/*.js; do
  [ -f "$game/cef/lang/${language##*/}" ] || fail "no language file cef/lang/${language##*/}"
done
for page in hud/index.html loading/index.html pause/index.html lib/tavrin-bridge.js lang/languages.js lang/en.js; do
  [ -f "$game/serve-as-http-tavrinui/$page" ] || fail "no served page $page"
done

"$root/scripts/check-dll.sh" "$game/TavrinUI.dll" >/dev/null || fail "exports or imports of the archive's DLL"
size=$(stat -c %s "$game/TavrinUI.dll")
echo "TavrinUI.dll: $size bytes ($((size / 1024)) KB), exports and imports as they must be"

export WINEPREFIX=${WINEPREFIX:-$build/wine32}
# shellcheck source=lib/wine-env.sh
source "$root/scripts/lib/wine-env.sh"
info=$(wine "$build/tests/package/version_info.exe" "$game/TavrinUI.dll" | tr -d '\r')
echo "$info"
for expected in "ProductName=TavrinUI" "ProductVersion=$version" "FileVersion=$version" \
                "OriginalFilename=TavrinUI.dll" "FixedFileVersion=$version.0"; do
  grep -qx "$expected" <<<"$info" || fail "version resource lacks $expected"
done

# The archive's own pages: the pause page from cef/ of the game folder, the host's from the
# folder the archive says to serve as http://tavrinui.
node "$root/gamehost/runner/run.js" --build "$build" --folder "$game" --as-is \
  --pages-from "$game/serve-as-http-tavrinui" \
  "$root/gamehost/scenarios/demo.scn" >"$work/demo.txt" 2>&1 || { tail -40 "$work/demo.txt"; fail "the demo scenario"; }
grep -q "http://tavrinui serves build/package-check/game/serve-as-http-tavrinui/" "$work/demo.txt" ||
  fail "the browser side did not serve the archive's pages"
grep -q "PASS  \] scenario demo.scn" "$work/demo.txt" || fail "the demo scenario did not pass"
url=$(grep -a -o "\[CEF\] Menu URL=[^[:cntrl:]]*" "$game/TavrinUI.log" | head -n1)
case "$url" in
  "[CEF] Menu URL=file:///"*"/package-check/game/cef/pause/index.html") echo "pause page: ${url#*=}" ;;
  *) fail "the plug-in did not find the archive's pause page: $url" ;;
esac
# A server's pause page, packaged as the kit packages it and installed as its install text says:
# the plug-in's own check still passes, and the page's own check covers the page.
node "$root/scripts/pagekit/package-page.js" "$root/examples/minimal-pause" --name example --out "$work/example-pause-page.zip" >/dev/null ||
  fail "the kit's players' package of the example page"
mv "$game/cef/pause" "$game/cef/pause-tavrinui"
(cd "$game" && python3 -m zipfile -e "$work/example-pause-page.zip" . &&
  sha256sum --check --quiet SHA256SUMS && sha256sum --check --quiet cef/pause/SHA256SUMS) ||
  fail "a server's pause page installed as its install text says fails a check"
grep -q "rename the folder cef/pause to cef/pause-tavrinui" "$game/example-INSTALL.txt" || fail "the server's install text"
echo "a server's pause page in cef/pause/: both checks pass"
echo "1 passed, 0 failed"
