// The page loaded in the floor browser, the Chromium 72 of players' games, against the bridge
// simulator: what the page throws, logs as an error or fails to load, with the file and line it
// comes from. The floor browser (chrome-aws-lambda's headless Chromium 72, as the page tests use it)
// is built for Linux x64 only; elsewhere this step says why it did not run.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { pageFiles } = require("./page-files");

const ROOT = path.resolve(__dirname, "..", "..");
const BRIDGE_ORIGIN = "http://127.0.0.1:47651";
// After the menu opens, the page's setup (onMenuOpened, the first state documents) gets this long
// to go wrong before the browser closes.
const SETTLE_MS = 1500;
// Where the client names the author's line after a mistake.
const CALLED_AT = / \(called at ((?:https?|file):\/\/\S+?):(\d+):\d+\)$/;
const READY_LIMIT_MS = 10000;

/** Why the floor browser cannot run here, or null when it can. */
function whyNotHere() {
    if (process.platform !== "linux" || process.arch !== "x64") {
        return `the floor browser (Chromium 72) is built for Linux x64 and this is ${process.platform} ${process.arch}: run the check on Linux, in WSL or in CI to load the page in it`;
    }
    return null;
}

/** The folder beside the page that the game's cef/ would have (lib/, lang/), or this copy's own. */
function sharedFolder(pageDir, name, file) {
    const beside = path.join(pageDir, "..", name);
    return fs.existsSync(path.join(beside, file)) ? beside : path.join(ROOT, "pages", name);
}

/**
 * @param {string} pageDir the folder with the page's index.html
 * @param {string} authorPrefix how the client begins a page author's mistake (the catalogue's)
 * @param {function(string): void} [note] progress lines
 * @returns {Promise<{skipped: string}|{findings: {file: string, line: number, message: string}[]}>}
 */
async function loadInFloorBrowser(pageDir, authorPrefix, note = () => {}) {
    const notHere = whyNotHere();
    if (notHere) return { skipped: notHere };
    let floor;
    try {
        floor = require("./floor-browser");
        floor.floorBrowserPath();
    } catch (error) {
        return { skipped: error.message };
    }
    const { startSimulator } = require(path.join(ROOT, "sim", "server"));
    const { DEFAULT_WASM } = require(path.join(ROOT, "sim", "engine"));
    if (!fs.existsSync(DEFAULT_WASM)) return { skipped: `the bridge simulator's module (${DEFAULT_WASM}) is not built: run scripts/build-sim.sh` };

    // The simulator serves a folder shaped like the game's cef/: the page as pause/, with lib/ and lang/.
    const served = fs.mkdtempSync(path.join(os.tmpdir(), "tavrin-check-"));
    const folders = {
        pause: path.resolve(pageDir),
        lib: sharedFolder(pageDir, "lib", "tavrin-bridge.js"),
        lang: sharedFolder(pageDir, "lang", "languages.js"),
    };
    for (const [name, target] of Object.entries(folders)) fs.symlinkSync(target, path.join(served, name), "dir");

    let sim = null;
    let browser = null;
    try {
        try {
            sim = await startSimulator({ pagesFrom: served, pagesPort: 0, watch: false });
        } catch (error) {
            if (error.code === "EADDRINUSE") return { skipped: `the bridge's port ${BRIDGE_ORIGIN} is taken (the simulator or the game is running): stop it and check again` };
            throw error;
        }
        browser = await floor.launchFloorBrowser();
        const page = await browser.newPage();
        const session = await page.target().createCDPSession();
        const findings = [];
        const where = (url, line) => locate(url, line, sim.origin, folders);
        session.on("Runtime.exceptionThrown", ({ exceptionDetails: details }) => {
            const frame = authorsFrame(details.stackTrace, sim.origin);
            const at = where(frame ? frame.url : details.url, frame ? frame.lineNumber : details.lineNumber);
            const description = details.exception && details.exception.description ? details.exception.description.split("\n")[0] : "";
            const text = /^Uncaught( \(in promise\))?$/.test(details.text) && description ? `${details.text} ${description}` : details.text;
            const advice = /\(in promise\)/.test(details.text)
                ? "a rejected promise that nothing catches: add .catch() and tell the player what failed"
                : "in players' games the script stops here; fix it";
            if (at) findings.push({ ...at, message: `${text} (in Chromium 72): ${advice}` });
        });
        session.on("Runtime.consoleAPICalled", ({ type, args, stackTrace }) => {
            let text = args.map((arg) => (arg.value !== undefined ? String(arg.value) : arg.description || arg.type)).join(" ");
            // The client's warnings about the page's own mistakes name the author's line.
            const authors = text.startsWith(authorPrefix);
            if (type !== "error" && type !== "assert" && !(type === "warning" && authors)) return;
            const called = CALLED_AT.exec(text);
            if (called) text = text.slice(0, called.index);
            const frame = authorsFrame(stackTrace, sim.origin);
            const at = called ? where(called[1], Number(called[2]) - 1)
                : frame ? where(frame.url, frame.lineNumber) : { file: path.join(pageDir, "index.html"), line: 1 };
            if (at) findings.push({ ...at, message: authors ? `${text} (in Chromium 72)` : `console error in Chromium 72: ${text}` });
        });
        session.on("Log.entryAdded", ({ entry }) => {
            // Addresses elsewhere are the remote-resources check's to report (the bridge's, the client's).
            if (entry.level !== "error" || !entry.url || !entry.url.startsWith(sim.origin + "/")) return;
            const missing = where(entry.url, 0);
            if (!missing) return;
            findings.push({ ...referenceTo(missing.file, pageDir), message: `${path.basename(missing.file)} did not load in Chromium 72 (${entry.text}): check its path` });
        });
        await session.send("Runtime.enable");
        await session.send("Log.enable");

        note("loading index.html in Chromium 72 against the bridge simulator");
        await page.goto(sim.url("pause/index.html"), { waitUntil: "load", timeout: 30000 });
        // The player opens the menu once the game's pause browser is ready: the page's setup for an
        // opening runs too.
        const readyBy = Date.now() + READY_LIMIT_MS;
        while (!(sim.status().browsers.pause || {}).ready && Date.now() < readyBy) await delay(50);
        await sim.control("open-menu");
        await delay(SETTLE_MS);
        return { findings };
    } finally {
        if (browser) await browser.close().catch(() => {});
        if (sim) await sim.close().catch(() => {});
        fs.rmSync(served, { recursive: true, force: true });
    }
}

/** The innermost call in the page's own files (the client's and the language files' report for it), or the innermost call. */
function authorsFrame(stackTrace, origin) {
    const frames = (stackTrace && stackTrace.callFrames) || [];
    return frames.find((frame) => frame.url.startsWith(`${origin}/pause/`)) || frames[0] || null;
}

function delay(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * The author's file and 1-based line behind an address the simulator served (0-based line), or
 * null for the simulator's own scripts and the bridge (the client reports the bridge's answers).
 */
function locate(url, line, origin, folders) {
    if (!url) return null;
    if (!url.startsWith(origin + "/")) return { file: url, line: line + 1 };
    const [folder, ...rest] = decodeURIComponent(new URL(url).pathname).slice(1).split("/");
    if (!folders[folder]) return null;
    return { file: path.join(folders[folder], ...rest), line: line + 1 };
}

/** Where the page names a file (the first line of its files that has the file's name), or index.html. */
function referenceTo(file, pageDir) {
    const name = path.basename(file);
    for (const candidate of pageFiles(pageDir)) {
        const lines = fs.readFileSync(candidate, "utf8").split("\n");
        const at = lines.findIndex((text) => text.includes(name));
        if (at >= 0) return { file: candidate, line: at + 1 };
    }
    return { file: path.join(pageDir, "index.html"), line: 1 };
}

module.exports = { loadInFloorBrowser };
