#!/usr/bin/env node
// npm run package -- DIR [--name NAME] [--out FILE] [--force]: the pause page in DIR as a zip for
// players: the page's files under cef/pause/, their checksums (cef/pause/SHA256SUMS, paths from the
// game folder) and a short install text. The page uses the bridge client and language files that
// TavrinUI installed (cef/lib/, cef/lang/), so they are not in it. The doctor's checks of the files
// run first: a page with problems is not packaged unless --force. Exits 0 when written, 1 when the
// checks found problems, 2 when it could not package.
"use strict";
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const { startPageTool } = require("../check/page-files");
const { checkFiles } = require("../check/doctor");
const { zipBytes } = require("./zip");

const USAGE = "usage: npm run package -- DIR [--name NAME] [--out FILE.zip] [--force]";
/** What an author's folder holds that players do not need. */
const LEFT_OUT = /^(\.|node_modules$|jsconfig\.json$|tsconfig\.json$|SHA256SUMS$|.*\.zip$|.*\.d\.ts$|.*~$)/;

function parseArguments(args) {
    const options = { dir: null, name: null, out: null, force: false };
    for (let i = 0; i < args.length; i++) {
        const arg = args[i];
        if (arg === "--force") options.force = true;
        else if (arg === "--name" || arg === "--out") options[arg.slice(2)] = args[++i];
        else if (arg === "--help" || arg === "-h") return null;
        else if (arg.startsWith("-") || options.dir !== null) throw new Error(`unknown argument: ${arg}\n${USAGE}`);
        else options.dir = arg;
    }
    if (options.dir === null || options.name === undefined || options.out === undefined) throw new Error(USAGE);
    if (options.name !== null && !/^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$/.test(options.name)) throw new Error("--name: letters, digits, dot, dash and underscore (a file name)");
    return options;
}

/** The page's files, relative to its folder with "/" separators, sorted. */
function pageFilesToShip(pageDir) {
    const found = [];
    const walk = (at, prefix) => {
        for (const entry of fs.readdirSync(at, { withFileTypes: true })) {
            if (LEFT_OUT.test(entry.name)) continue;
            const full = path.join(at, entry.name);
            if (entry.isDirectory()) walk(full, `${prefix}${entry.name}/`);
            else if (entry.isFile()) found.push(`${prefix}${entry.name}`);
        }
    };
    walk(pageDir, "");
    return found.sort();
}

function installText(name, files) {
    return [
        `${name}: a pause page for TavrinUI`,
        "=".repeat(name.length + 30),
        "",
        "This is a game server's own pause menu for TavrinUI (the plug-in that shows the pause menu over",
        "GTA San Andreas multiplayer). It needs TavrinUI installed in the game folder (the folder with",
        "gta_sa.exe): it uses TavrinUI's cef/lib/ and cef/lang/.",
        "",
        "Installing",
        "----------",
        "1. In the game folder, rename the folder cef/pause to cef/pause-tavrinui (TavrinUI's own pause",
        "   menu: keep it to go back).",
        "2. Unpack this archive into the game folder. It creates cef/pause/ with this page's files:",
        ...files.map((file) => `     cef/pause/${file}`),
        "3. Start the game. TavrinUI.log in the game folder names the page it took:",
        "   \"[CEF] Menu URL=file:///.../cef/pause/index.html\".",
        "",
        "Checking the files: in the game folder, \"sha256sum -c cef/pause/SHA256SUMS\" must report every",
        "file OK (on Windows: certutil -hashfile cef\\pause\\index.html SHA256, and compare with the",
        "line of cef/pause/SHA256SUMS). TavrinUI's own check, \"sha256sum -c SHA256SUMS\", still reports",
        "every file of TavrinUI OK: it does not cover cef/pause/.",
        "",
        "Going back to TavrinUI's own pause menu",
        "---------------------------------------",
        "Delete the folder cef/pause and rename cef/pause-tavrinui back to cef/pause. (Without a copy:",
        "unpack cef/pause/ from TavrinUI's archive again.)",
        "",
    ].join("\r\n");
}

/**
 * Writes the players' zip of the page in `pageDir`.
 * @returns {{file: string, files: string[]}}
 */
function writePackage(pageDir, name, out) {
    const files = pageFilesToShip(pageDir);
    if (!files.includes("index.html")) throw new Error(`${pageDir} has no index.html`);
    const entries = new Map();
    let newest = 0;
    for (const file of files) {
        const full = path.join(pageDir, ...file.split("/"));
        entries.set(`cef/pause/${file}`, fs.readFileSync(full));
        newest = Math.max(newest, fs.statSync(full).mtimeMs);
    }
    const sums = [...entries].map(([entry, data]) => `${crypto.createHash("sha256").update(data).digest("hex")}  ${entry}\n`).join("");
    entries.set("cef/pause/SHA256SUMS", Buffer.from(sums));
    entries.set(`${name}-INSTALL.txt`, Buffer.from(installText(name, files)));
    fs.mkdirSync(path.dirname(out), { recursive: true });
    const partial = `${out}.part`;
    fs.writeFileSync(partial, zipBytes(entries, new Date(newest || Date.now())));
    fs.renameSync(partial, out);
    return { file: out, files };
}

async function main() {
    const started = startPageTool("package", parseArguments, USAGE);
    if ("exit" in started) return started.exit;
    const { options, here, pageDir, shown } = started;
    const findings = await checkFiles(pageDir);
    for (const finding of findings) console.log(`${shown(finding.file)}:${finding.line}: ${finding.message}`);
    if (findings.length && !options.force) {
        console.log(`package: not written: the doctor found ${findings.length} problem${findings.length === 1 ? "" : "s"} (fix them, or give --force)`);
        return 1;
    }
    // The page's own name: its folder's, or the folder around a pause/ folder.
    const base = path.basename(pageDir) === "pause" ? path.basename(path.dirname(pageDir)) : path.basename(pageDir);
    const name = options.name || base.replace(/[^A-Za-z0-9._-]+/g, "-").replace(/^[^A-Za-z0-9]+/, "") || "pause-page";
    const out = path.resolve(here, options.out || `${name}-pause-page.zip`);
    try {
        const written = writePackage(pageDir, name, out);
        console.log(`package: ${shown(written.file)}: cef/pause/ with ${written.files.length} file${written.files.length === 1 ? "" : "s"}, cef/pause/SHA256SUMS and ${name}-INSTALL.txt`);
    } catch (error) {
        console.error(`package: could not write it: ${error.message}`);
        return 2;
    }
    return 0;
}

if (require.main === module) {
    main().then((code) => { process.exitCode = code; }, (error) => {
        console.error(`package: could not finish: ${error.stack || error.message}`);
        process.exitCode = 2;
    });
}

module.exports = { writePackage, pageFilesToShip };
