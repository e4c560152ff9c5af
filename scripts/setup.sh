#!/usr/bin/env bash
# Installs what building and testing need, only where it is missing (a no-op in seconds otherwise).
set -euo pipefail

SUDO=""
if [ "$(id -u)" != 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo" >&2; exit 1; }
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

# libnss3 and libexpat1 are what the floor browser (the Chromium 72 from chrome-aws-lambda) links
# against beyond libc; Debian's Chromium brings them too, they are named for the floor browser's sake.
# clang, lld and the wasm32-wasi C and C++ libraries build the bridge simulator's WebAssembly module.
# fonts-liberation2: Liberation Sans has Arial's metrics (the pages' first font), so the layout test
# measures texts at the widths players see. unicode-cldr-core: the Unicode CLDR's locale data, which
# the languages test checks the language files' quotation marks against.
PACKAGES=(g++-mingw-w64-i686 cmake ninja-build doctest-dev wine wine32:i386 xvfb curl python3 binutils-mingw-w64-i686
          clang libclang-rt-14-dev chromium libnss3 libexpat1
          lld wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32
          fonts-liberation2 unicode-cldr-core)
# Node.js runs the pages' lint and browser tests; Debian's own is taken only where none is installed
# (another package of Node.js brings npm with it and conflicts with Debian's npm).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  PACKAGES+=(nodejs npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

apt_updated=0
apt_update() {
  [ "$apt_updated" = 1 ] && return
  $SUDO apt-get update -qq
  apt_updated=1
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  apt_update
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The win32-thread compiler is the one this project builds with.
if [ -x /usr/bin/i686-w64-mingw32-g++-win32 ] && \
   [ "$(readlink -f /usr/bin/i686-w64-mingw32-g++)" != /usr/bin/i686-w64-mingw32-g++-win32 ]; then
  $SUDO update-alternatives --set i686-w64-mingw32-g++ /usr/bin/i686-w64-mingw32-g++-win32 >/dev/null
  $SUDO update-alternatives --set i686-w64-mingw32-gcc /usr/bin/i686-w64-mingw32-gcc-win32 >/dev/null
fi

# Some virtual machines cannot run 32-bit code natively (the kernel refuses i386 programs).
# There 32-bit Wine runs through qemu's user-mode emulation, registered with binfmt_misc;
# qemu 8 or later is needed for usable speed, so it comes from bookworm-backports.
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  qemu_ok=0
  if command -v qemu-i386-static >/dev/null; then
    major=$(qemu-i386-static --version | sed -n 's/.*version \([0-9]*\).*/\1/p' | head -n1)
    [ "${major:-0}" -ge 8 ] && qemu_ok=1
  fi
  if [ "$qemu_ok" = 0 ]; then
    echo "setup: this kernel cannot run 32-bit programs; installing qemu user-mode emulation"
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    if [ "$codename" = bookworm ] && ! grep -rqs "bookworm-backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
      echo "deb http://deb.debian.org/debian bookworm-backports main" | $SUDO tee /etc/apt/sources.list.d/bookworm-backports.list >/dev/null
      apt_updated=0
    fi
    apt_update
    if [ "$codename" = bookworm ]; then
      $SUDO apt-get install -y -qq --no-install-recommends -t bookworm-backports qemu-user-static >/dev/null
    else
      $SUDO apt-get install -y -qq --no-install-recommends qemu-user-static >/dev/null
    fi
  fi
  if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
    $SUDO mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  fi
  # Re-register so that the entry points at the installed qemu (the F flag pins the binary).
  if [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    echo -1 | $SUDO tee /proc/sys/fs/binfmt_misc/qemu-i386 >/dev/null
  fi
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
    | $SUDO tee /proc/sys/fs/binfmt_misc/register >/dev/null
  /usr/lib/wine/wine --version >/dev/null 2>&1 || { echo "setup: 32-bit Wine still cannot run" >&2; exit 1; }
fi
# The pages' tooling from the npm registry, exactly as the lock file has it. Playwright drives
# Debian's Chromium and puppeteer-core the floor browser that chrome-aws-lambda carries; neither
# downloads a browser of its own.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lock_hash=$(sha256sum "$root/package-lock.json" | cut -d' ' -f1)
stamp="$root/node_modules/.tavrin-lock-hash"
if [ -L "$root/node_modules" ]; then
  # A second checkout that borrows another's packages: npm ci would empty the other checkout's folder.
  [ "$(cat "$stamp" 2>/dev/null)" = "$lock_hash" ] ||
    echo "setup: node_modules is a link to another checkout's packages, installed for another lock file; left alone" >&2
elif [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_hash" ]; then
  echo "setup: installing the pages' tooling (npm ci)"
  (cd "$root" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_CHROMIUM_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  echo "$lock_hash" >"$stamp"
fi
echo "setup: everything is in place"
