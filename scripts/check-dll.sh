#!/usr/bin/env bash
# Checks that the plug-in exports exactly the host's entry points (the list below), undecorated, and imports
# only system DLLs. Usage: check-dll.sh path/to/TavrinUI.dll
set -euo pipefail
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")

exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s+\[ *[0-9]+\]' | sed -E 's/^\s+\[ *[0-9]+\] //' | sort)
expected=$(printf '%s\n' cef_browser_created cef_connect cef_disconnect cef_dxreset cef_initialize cef_quit cef_samp_mainloop)
if [ "$exports" != "$expected" ]; then
  echo "FAIL: exports differ"; echo "expected:"; echo "$expected"; echo "found:"; echo "$exports"; exit 1
fi

imports=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u)
for name in $imports; do
  case "$name" in
    KERNEL32.DLL|USER32.DLL|WS2_32.DLL|MSVCRT.DLL|BCRYPT.DLL) ;;
    *) echo "FAIL: imports $name"; exit 1 ;;
  esac
done
echo "exports: $(echo $exports)"
echo "imports: $(echo $imports)"
echo "1 passed, 0 failed"
