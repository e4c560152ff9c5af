#!/usr/bin/env bash
# Builds the release DLL and writes dist/TavrinUI-<version>-win32.zip (docs/install.md); builds the
# simulator's WebAssembly module and writes the page-author kit dist/tavrinui-pagekit-<version>.zip
# (docs/page-tools.md).
#   package.sh [--build DIR] [--out DIR] [--no-setup]
#     --build  where the release build goes (default build-package)
#     --out    where the archive goes (default dist)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-package
out=$root/dist
setup=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --no-setup) setup=0; shift ;;
    *) echo "package.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ "$setup" = 1 ] && "$root/scripts/setup.sh"
# Smallest code, stripped by the linker itself (a later strip would stamp the time into the DLL).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_SHARED_LINKER_FLAGS=-s >/dev/null
cmake --build "$build" --target TavrinUI >/dev/null
"$root/scripts/build-sim.sh" "$build/sim" >/dev/null
python3 "$root/scripts/package.py" --dll "$build/TavrinUI.dll" --wasm "$build/sim/tavrin_sim.wasm" --out "$out"
