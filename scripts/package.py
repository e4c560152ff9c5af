#!/usr/bin/env python3
"""Writes the release archive dist/TavrinUI-<version>-win32.zip, laid out like a game folder, and the
page-author kit dist/tavrinui-pagekit-<version>.zip.

  package.py --dll BUILT_DLL --wasm SIM_MODULE [--out DIR]
  package.py --kit-only --wasm SIM_MODULE [--out DIR]

The archive holds the DLL (linked stripped), the pause page under cef/pause/ with the bridge client it loads
under cef/lib/ and the language files under cef/lang/, the pages the browser host serves (serve-as-http-tavrinui/), INSTALL.txt,
LICENSE.txt, CHANGELOG.md and SHA256SUMS.

The kit holds, under tavrinui-pagekit-<version>/, the bridge simulator (sim/, its WebAssembly module
prebuilt), the pages folder an author works in (pages/: the example pause page, the bridge client and
its types, the language files, the host's HUD and loading screen), the guide (docs/), a README and a
package.json whose npm install and npm start need Node.js 18 or later and nothing else.

The same inputs give the same bytes: entries are sorted and every entry carries the time of the last
commit (or SOURCE_DATE_EPOCH).
"""
import json
import re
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


KIT_JSCONFIG = {
    "compilerOptions": {"target": "ES2018", "lib": ["ES2018", "DOM"], "checkJs": True, "strict": True, "noEmit": True},
    "include": ["*.js", "../lib/tavrin-bridge.d.ts"],
}


def kit_package_json(version):
    package = {
        "name": "tavrinui-pagekit",
        "version": version,
        "private": True,
        "description": "TavrinUI page-author kit: the bridge simulator, the bridge client and an example pause page",
        "license": "SEE LICENSE IN LICENSE.txt",
        "engines": {"node": ">=18"},
        # Plain node commands: they run alike in every shell npm uses (cmd.exe, sh).
        "scripts": {"start": "node sim/sim.js", "sim": "node sim/sim.js"},
    }
    return (json.dumps(package, indent=2) + "\n").encode()


def node_builtins():
    listed = subprocess.run(["node", "-p", "require('module').builtinModules.join(' ')"], check=True,
                            capture_output=True, text=True).stdout.split()
    return set(listed) | {f"node:{name}" for name in listed}


def check_kit_requires(files):
    """The kit installs nothing: its scripts may require only Node's own modules and its own files."""
    builtins = node_builtins()
    for name, data in files.items():
        if not name.startswith("sim/") or not name.endswith(".js") or name.startswith("sim/panel/"):
            continue
        for wanted in re.findall(rb"""require\(\s*["']([^"']+)["']\s*\)""", data):
            wanted = wanted.decode()
            if wanted in builtins:
                continue
            target = os.path.normpath(os.path.join(os.path.dirname(name), wanted)).replace(os.sep, "/")
            if not wanted.startswith(".") or not any(f"{target}{end}" in files for end in ("", ".js", "/index.js")):
                sys.exit(f"package: the kit's {name} requires {wanted}, which the kit does not have")


def kit_contents(wasm, version):
    files = {}
    sim = os.path.join(ROOT, "sim")
    for relative, full in files_under(sim):
        if relative.endswith(".js"):
            files[f"sim/{relative}"] = read(full)
    files["sim/tavrin_sim.wasm"] = read(wasm)
    for relative, full in files_under(os.path.join(ROOT, "pages")):
        if relative.startswith(("lib/", "lang/", "hud/", "loading/")):
            files[f"pages/{relative}"] = read(full)
    for relative, full in files_under(os.path.join(ROOT, "examples", "minimal-pause")):
        files[f"pages/pause/{relative}"] = read(full)
    files["pages/pause/jsconfig.json"] = (json.dumps(KIT_JSCONFIG, indent=2) + "\n").encode()
    for relative, full in files_under(sim):
        if relative.startswith("panel/"):
            files[f"sim/{relative}"] = read(full)
    # The guide points at the example where the kit has it.
    guide = read(os.path.join(ROOT, "docs", "pages.md"))
    if b"](../examples/minimal-pause/)" not in guide:
        sys.exit("package: docs/pages.md no longer links the example as ../examples/minimal-pause/: update the kit's link")
    files["docs/pages.md"] = guide.replace(b"](../examples/minimal-pause/)", b"](../pages/pause/)")
    files["docs/translating.md"] = read(os.path.join(ROOT, "docs", "translating.md"))
    files["README.md"] = read(os.path.join(ROOT, "packaging", "pagekit", "README.md")).replace(b"@VERSION@", version.encode())
    files["LICENSE.txt"] = read(os.path.join(ROOT, "LICENSE.txt"))
    files["package.json"] = kit_package_json(version)
    check_kit_requires(files)
    files["SHA256SUMS"] = "".join(f"{hashlib.sha256(files[name]).hexdigest()}  {name}\n" for name in sorted(files)).encode()
    top = f"tavrinui-pagekit-{version}"
    return {f"{top}/{name}": data for name, data in files.items()}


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
    parser = argparse.ArgumentParser(description="Write the release archive and the page-author kit.")
    parser.add_argument("--dll", help="TavrinUI.dll as built, stripped")
    parser.add_argument("--wasm", required=True, help="the simulator's module as built (scripts/build-sim.sh)")
    parser.add_argument("--kit-only", action="store_true", help="write only the page-author kit")
    parser.add_argument("--out", default=os.path.join(ROOT, "dist"))
    args = parser.parse_args()
    if not args.kit_only and not args.dll:
        parser.error("--dll is needed for the release archive (or --kit-only)")
    version = read(os.path.join(ROOT, "VERSION")).decode().strip()
    os.makedirs(args.out, exist_ok=True)
    if not args.kit_only:
        files = contents(args.dll, version)
        path = os.path.join(args.out, f"TavrinUI-{version}-win32.zip")
        write_zip(path, files)
        print(f"package: {path} ({os.path.getsize(path)} bytes; TavrinUI.dll {len(files['TavrinUI.dll'])} bytes)")
    kit = os.path.join(args.out, f"tavrinui-pagekit-{version}.zip")
    write_zip(kit, kit_contents(args.wasm, version))
    print(f"package: {kit} ({os.path.getsize(kit)} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
