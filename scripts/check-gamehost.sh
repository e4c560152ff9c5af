#!/usr/bin/env bash
# Checks the layout of the game-shaped executable: image base 0x400000, one section covering the
# game's fixed addresses (its routines from 0x500000 up to the data at 0xCA0000 and our no-access
# page at 0xCB0000), and all of its own code below 0x500000. Usage: check-gamehost.sh gta_sa.exe
set -euo pipefail
exe=$1
base=$(i686-w64-mingw32-objdump -p "$exe" | awk '$1 == "ImageBase" {print $2}')
if [ "$((16#$base))" != "$((0x400000))" ]; then
  echo "FAIL: image base 0x$base, not 0x400000"; exit 1
fi
# objdump -h prints each section on two lines: "idx name size vma ..." then its flags.
covered="" bad=0 name=""
while read -r first second third fourth rest; do
  if [[ $first =~ ^[0-9]+$ ]]; then
    name=$second size=$((16#$third)) vma=$((16#$fourth))
    continue
  fi
  [ -n "$name" ] || continue
  end=$((vma + size))
  if [ "$vma" -le $((0x500000)) ] && [ "$end" -ge $((0xCB1000)) ]; then covered=$name; fi
  if [[ "$first $second $third $fourth $rest" == *CODE* ]]; then
    printf 'code: %s 0x%X-0x%X\n' "$name" "$vma" "$end"
    if [ "$end" -gt $((0x500000)) ]; then echo "FAIL: code section $name reaches 0x500000"; bad=1; fi
  fi
  name=""
done < <(i686-w64-mingw32-objdump -h "$exe")
if [ -z "$covered" ]; then echo "FAIL: no section covers 0x500000-0xCB1000"; exit 1; fi
echo "game memory: section $covered"
[ "$bad" = 0 ] || exit 1
echo "image base: 0x$base"
echo "1 passed, 0 failed"
