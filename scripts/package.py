#!/usr/bin/env python3
"""Writes the release archive dist/TavrinUI-<version>-win32.zip, laid out like a game folder, and the
page-author kit dist/tavrinui-pagekit-<version>.zip.

  package.py --dll BUILT_DLL --wasm SIM_MODULE [--out DIR]
  package.py --kit-only --wasm SIM_MODULE [--out DIR]

The archive holds the DLL (linked stripped), the pause page under cef/pause/ with the bridge client it loads
under cef/lib/ and the language files under cef/lang/, the pages the browser host serves (serve-as-http-tavrinui/), INSTALL.txt,
LICENSE.txt, CHANGELOG.md, SHA256SUMS for all of it but the pause page and cef/pause/SHA256SUMS for the pause page.

The kit holds, under tavrinui-pagekit-<version>/, the bridge simulator (sim/, its WebAssembly module
prebuilt), the page author's tools (scripts/check/: the doctor and the type check; scripts/pagekit/: the
pictures and the players' package), the pages folder an author works in (pages/: the example pause page,
the bridge client and its types, the language files, the host's HUD and loading screen), the guide
(docs/), a README, and a package.json with its package-lock.json (the repository's versions) whose npm
install brings the tools' packages from the npm registry: Node.js 18 or later and npm, nothing else.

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
    # The pause page's files have checksums of their own, so that a server's pause page installed in
    # cef/pause/ (with its own cef/pause/SHA256SUMS) fails nothing of the plug-in's own check.
    page = sorted(name for name in files if name.startswith("cef/pause/"))
    files["cef/pause/SHA256SUMS"] = checksums(files, page)
    files["SHA256SUMS"] = checksums(files, sorted(name for name in files if not name.startswith("cef/pause/")))
    return files


def checksums(files, names):
    """A SHA256SUMS text (sha256sum -c reads it) for these entries, by their paths in the archive."""
    return "".join(f"{hashlib.sha256(files[name]).hexdigest()}  {name}\n" for name in names).encode()


KIT_JSCONFIG = {
    "compilerOptions": {"target": "ES2018", "lib": ["ES2018", "DOM"], "checkJs": True, "strict": True, "noEmit": True},
    "include": ["*.js", "../lib/tavrin-bridge.d.ts"],
}

# What the kit's tools need from the npm registry, at the repository's own versions: the doctor's
# syntax and CSS lint, TypeScript for the type check, puppeteer-core to drive a browser for the
# pictures, and the floor browser (Chromium 72 for Linux x64, an optional package).
KIT_DEPENDENCIES = ["@eslint/js", "eslint", "eslint-plugin-compat", "espree", "globals", "puppeteer-core",
                    "stylelint", "stylelint-no-unsupported-browser-features", "typescript"]
KIT_OPTIONAL = ["chrome-aws-lambda"]
# The commands the kit's guide names; plain node commands run alike in every shell npm uses.
KIT_SCRIPTS = {
    "start": "node sim/sim.js",
    "sim": "node sim/sim.js",
    "check": "node scripts/check/doctor.js",
    "types": "node scripts/check/types.js",
    "shot": "node scripts/pagekit/shot.js",
    "package": "node scripts/pagekit/package-page.js",
}


def repository_lock():
    with open(os.path.join(ROOT, "package-lock.json"), encoding="utf-8") as file:
        return json.load(file)


def pinned(lock, names):
    """The versions the repository's lock file installs for these top-level packages."""
    packages = lock["packages"]
    missing = [name for name in names if f"node_modules/{name}" not in packages]
    if missing:
        sys.exit(f"package: the repository's package-lock.json has no {', '.join(missing)}: the kit takes its versions from there")
    return {name: packages[f"node_modules/{name}"]["version"] for name in names}


def kit_package(version, lock):
    repository = json.loads(read(os.path.join(ROOT, "package.json")))
    return {
        "name": "tavrinui-pagekit",
        "version": version,
        "private": True,
        "description": "TavrinUI page-author kit: the bridge simulator, the doctor, the type check, pictures and a players' package for a pause page",
        "license": "SEE LICENSE IN LICENSE.txt",
        "engines": {"node": ">=18"},
        # The floor, declared once: the doctor's syntax and CSS checks take it from here.
        "browserslist": repository["browserslist"],
        "scripts": KIT_SCRIPTS,
        "dependencies": pinned(lock, KIT_DEPENDENCIES),
        "optionalDependencies": pinned(lock, KIT_OPTIONAL),
    }


def kit_lock(package, lock):
    """The kit's lock file: the part of the repository's that its dependencies need, so that the kit
    installs exactly what the repository's tools are tested with."""
    packages = lock["packages"]
    wanted = {}

    def resolve(location, name):
        # Node's lookup: the package's own node_modules, then each one above it.
        at = location
        while True:
            candidate = f"{at}/node_modules/{name}" if at else f"node_modules/{name}"
            if candidate in packages:
                return candidate
            if not at:
                return None
            at = at.rsplit("/node_modules/", 1)[0] if "/node_modules/" in at else ""

    def take(location, optional):
        if location in wanted:
            wanted[location] = wanted[location] and optional
            return
        wanted[location] = optional
        entry = packages[location]
        for field in ("dependencies", "optionalDependencies", "peerDependencies"):
            for name in entry.get(field, {}):
                found = resolve(location, name)
                if found is None:
                    if field == "dependencies":
                        sys.exit(f"package: {location} needs {name}, which the repository's lock file does not have")
                    continue  # another platform's optional package
                take(found, optional or field == "optionalDependencies")

    for name in package["dependencies"]:
        take(f"node_modules/{name}", False)
    for name in package["optionalDependencies"]:
        take(f"node_modules/{name}", True)
    entries = {"": {key: package[key] for key in ("name", "version", "license", "dependencies", "optionalDependencies", "engines")}}
    for location in sorted(wanted):
        entry = {key: value for key, value in packages[location].items() if key not in ("dev", "devOptional", "peer", "optional")}
        if wanted[location]:
            entry["optional"] = True
        entries[location] = entry
    return {"name": package["name"], "version": package["version"], "lockfileVersion": 3, "requires": True, "packages": entries}


def as_json(value):
    return (json.dumps(value, indent=2) + "\n").encode()


def node_builtins():
    listed = subprocess.run(["node", "-p", "require('module').builtinModules.join(' ')"], check=True,
                            capture_output=True, text=True).stdout.split()
    return set(listed) | {f"node:{name}" for name in listed}


def check_kit_requires(files, dependencies):
    """The kit's scripts may require Node's own modules, the packages its package.json installs and
    its own files."""
    builtins = node_builtins()
    for name, data in files.items():
        if not name.endswith(".js") or not name.startswith(("sim/", "scripts/")) or name.startswith("sim/panel/"):
            continue
        for wanted in re.findall(rb"""require\(\s*["']([^"']+)["']\s*\)""", data):
            wanted = wanted.decode()
            package = "/".join(wanted.split("/")[:2]) if wanted.startswith("@") else wanted.split("/")[0]
            if wanted in builtins or package in dependencies:
                continue
            target = os.path.normpath(os.path.join(os.path.dirname(name), wanted)).replace(os.sep, "/")
            if not wanted.startswith(".") or not any(f"{target}{end}" in files for end in ("", ".js", "/index.js")):
                sys.exit(f"package: the kit's {name} requires {wanted}, which the kit does not have")


def kit_guide(text):
    """The guide as the kit has it: passages about the repository left out, the kit's own put in
    (in docs/pages.md, "<!-- repository -->...<!-- /repository -->" and "<!-- in the kit:\n...\n-->")."""
    text = re.sub(rb"<!-- repository -->\n.*?<!-- /repository -->\n", b"", text, flags=re.S)
    text = re.sub(rb"<!-- in the kit:\n(.*?)-->\n", lambda match: match.group(1), text, flags=re.S)
    if b"<!-- repository" in text or b"<!-- in the kit" in text:
        sys.exit("package: docs/pages.md has an unclosed repository or kit passage")
    return text


def kit_contents(wasm, version):
    files = {}
    sim = os.path.join(ROOT, "sim")
    for relative, full in files_under(sim):
        if relative.endswith((".js", ".html", ".css")):
            files[f"sim/{relative}"] = read(full)
    files["sim/tavrin_sim.wasm"] = read(wasm)
    for tool in ("check", "pagekit"):
        for relative, full in files_under(os.path.join(ROOT, "scripts", tool)):
            if relative.endswith(".js"):
                files[f"scripts/{tool}/{relative}"] = read(full)
    files["stylelint.config.js"] = read(os.path.join(ROOT, "stylelint.config.js"))
    for relative, full in files_under(os.path.join(ROOT, "pages")):
        if relative.startswith(("lib/", "lang/", "hud/", "loading/")):
            files[f"pages/{relative}"] = read(full)
    for relative, full in files_under(os.path.join(ROOT, "examples", "minimal-pause")):
        files[f"pages/pause/{relative}"] = read(full)
    files["pages/pause/jsconfig.json"] = as_json(KIT_JSCONFIG)
    files["docs/pages.md"] = kit_guide(read(os.path.join(ROOT, "docs", "pages.md")))
    files["docs/translating.md"] = read(os.path.join(ROOT, "docs", "translating.md"))
    files["README.md"] = read(os.path.join(ROOT, "packaging", "pagekit", "README.md")).replace(b"@VERSION@", version.encode())
    files["LICENSE.txt"] = read(os.path.join(ROOT, "LICENSE.txt"))
    lock = repository_lock()
    package = kit_package(version, lock)
    files["package.json"] = as_json(package)
    files["package-lock.json"] = as_json(kit_lock(package, lock))
    check_kit_requires(files, set(package["dependencies"]) | set(package["optionalDependencies"]))
    files["SHA256SUMS"] = checksums(files, sorted(files))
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
