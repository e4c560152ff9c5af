#!/usr/bin/env python3
"""Writes the release archive dist/TavrinUI-<version>-win32.zip, laid out like a game folder.

  package.py --dll BUILT_DLL [--out DIR]

The archive holds the DLL (linked stripped), the pause page under cef/pause/ with the bridge client it loads
under cef/lib/ and the language files under cef/lang/, the pages the browser host serves (serve-as-http-tavrinui/), INSTALL.txt,
LICENSE.txt, CHANGELOG.md and SHA256SUMS. The same inputs give the same bytes: entries are sorted
and every entry carries the time of the last commit (or SOURCE_DATE_EPOCH).
"""
import argparse
import hashlib
import os
import subprocess
import sys
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVED = "serve-as-http-tavrinui"


def read(path):
    with open(path, "rb") as file:
        return file.read()


def windows_text(data):
    """Text files for players get CR LF line ends (old Notepad shows nothing else)."""
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def stripped_dll(path):
    """The DLL as linked; it must carry no symbols or debug sections (package.sh links it with -s)."""
    sections = subprocess.run(["i686-w64-mingw32-objdump", "-h", path], check=True, capture_output=True, text=True).stdout
    symbols = subprocess.run(["i686-w64-mingw32-nm", path], capture_output=True, text=True)
    if ".debug_" in sections or symbols.stdout.strip():
        sys.exit(f"package: {path} is not stripped (link it with -s, as package.sh does)")
    return read(path)


def files_under(folder):
    for base, folders, names in os.walk(folder):
        folders.sort()
        for name in sorted(names):
            full = os.path.join(base, name)
            yield os.path.relpath(full, folder).replace(os.sep, "/"), full


def archive_time():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch:
        try:
            epoch = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%ct"], check=True,
                                   capture_output=True, text=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            epoch = ""
    seconds = max(int(epoch), 315532800) if epoch.isdigit() else 315532800  # not before 1980, zip's first year
    return time.gmtime(seconds)[:6]


def contents(dll, version):
    files = {"TavrinUI.dll": stripped_dll(dll)}
    pages = os.path.join(ROOT, "pages")
    for relative, full in files_under(pages):
        files[f"{SERVED}/{relative}"] = read(full)
        if relative.startswith(("pause/", "lib/", "lang/")):
            files[f"cef/{relative}"] = read(full)
    install = read(os.path.join(ROOT, "packaging", "INSTALL.txt")).replace(b"@VERSION@", version.encode())
    files["INSTALL.txt"] = windows_text(install)
    files["LICENSE.txt"] = windows_text(read(os.path.join(ROOT, "LICENSE.txt")))
    files["CHANGELOG.md"] = read(os.path.join(ROOT, "CHANGELOG.md"))
    sums = "".join(f"{hashlib.sha256(files[name]).hexdigest()}  {name}\n" for name in sorted(files))
    files["SHA256SUMS"] = sums.encode()
    return files


def write_zip(path, files):
    stamp = archive_time()
    partial = path + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        for name in sorted(files):
            entry = zipfile.ZipInfo(name, date_time=stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 0
            entry.external_attr = 0
            archive.writestr(entry, files[name], compresslevel=9)
    os.replace(partial, path)


def main():
    parser = argparse.ArgumentParser(description="Write the release archive.")
    parser.add_argument("--dll", required=True, help="TavrinUI.dll as built, stripped")
    parser.add_argument("--out", default=os.path.join(ROOT, "dist"))
    args = parser.parse_args()
    version = read(os.path.join(ROOT, "VERSION")).decode().strip()
    files = contents(args.dll, version)
    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, f"TavrinUI-{version}-win32.zip")
    write_zip(path, files)
    print(f"package: {path} ({os.path.getsize(path)} bytes; TavrinUI.dll {len(files['TavrinUI.dll'])} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
