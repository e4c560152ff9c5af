// The floor browser: the Chromium 72 that players' clients embed, for checking the pages on the
// oldest engine they must run in. It comes from the npm registry inside chrome-aws-lambda as one
// brotli-compressed headless_shell, unpacked once into node_modules/.cache, and is driven through
// puppeteer-core 1.11 (Playwright cannot speak to a browser this old).
const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const { trackGroup } = require("../../../gamehost/runner/ending");

const ROOT = path.resolve(__dirname, "../../..");
const FLOOR_VERSION = "HeadlessChrome/72.0.3617.0";
const ARCHIVE = "chromium-72.0.3617.0.br";
const EXECUTABLE = "chromium-72.0.3617.0";
const PACKAGE_DIR = path.join(ROOT, "node_modules", "chrome-aws-lambda");
const CACHE_DIR = path.join(ROOT, "node_modules", ".cache", "tavrin-chromium-72");

const BASE_ARGS = [
    "--no-sandbox",
    "--headless",
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--no-first-run",
    "--disable-sync",
    "--disable-quic",
    // Containers often have a tiny /dev/shm; the renderer crashes when it runs out.
    "--disable-dev-shm-usage",
    "--remote-debugging-port=0",
];

function missingPackage(what) {
    return new Error(`${what} is missing: run scripts/setup.sh (it installs the pages' tooling with npm ci)`);
}

/**
 * The floor browser's executable, unpacked on first use. The unpacked size is recorded beside it, so
 * a file cut short by an interrupted run is never taken for the browser.
 * @param {{packageDir?: string, cacheDir?: string}} [where] other folders than the repository's (tests)
 * @returns {string}
 */
function floorBrowserPath(where = {}) {
    const packageDir = where.packageDir || PACKAGE_DIR;
    const cacheDir = where.cacheDir || CACHE_DIR;
    const archive = path.join(packageDir, "bin", ARCHIVE);
    if (!fs.existsSync(archive)) throw missingPackage(`The floor browser (${archive})`);

    const executable = path.join(cacheDir, EXECUTABLE);
    const sizeFile = executable + ".size";
    const size = unpackedSize(executable);
    if (size !== null && size === recordedSize(sizeFile)) return executable;

    fs.mkdirSync(cacheDir, { recursive: true });
    const bytes = zlib.brotliDecompressSync(fs.readFileSync(archive));
    writeAtomically(executable, bytes, 0o755);
    writeAtomically(sizeFile, String(bytes.length), 0o644);
    return executable;
}

function unpackedSize(file) {
    try {
        return fs.statSync(file).size;
    } catch (error) {
        return null;
    }
}

function recordedSize(file) {
    try {
        return Number(fs.readFileSync(file, "utf8"));
    } catch (error) {
        return undefined;
    }
}

/** Another worker may unpack at the same time: each writes a name of its own, and rename is atomic. */
function writeAtomically(file, data, mode) {
    const temporary = `${file}.${process.pid}.${Math.random().toString(36).slice(2)}.tmp`;
    try {
        fs.writeFileSync(temporary, data, { mode });
        fs.chmodSync(temporary, mode);
        fs.renameSync(temporary, file);
    } finally {
        fs.rmSync(temporary, { force: true });
    }
}

function loadPuppeteer() {
    try {
        return require("puppeteer-core");
    } catch (error) {
        throw missingPackage("puppeteer-core");
    }
}

/**
 * Starts the floor browser headless with a fresh profile. `close()` waits until the browser has
 * exited, ends whatever of its process group is left and removes the profile.
 * @param {{hostResolverRules?: string, args?: string[], viewport?: {width: number, height: number}}} [options]
 * @returns {Promise<import("puppeteer-core").Browser>}
 */
async function launchFloorBrowser({ hostResolverRules, args = [], viewport = { width: 1024, height: 768 } } = {}) {
    const executablePath = floorBrowserPath();
    const puppeteer = loadPuppeteer();
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "tavrin-floor-"));
    const chromeArgs = [...BASE_ARGS, `--user-data-dir=${profile}`, ...args];
    if (hostResolverRules) chromeArgs.push(`--host-resolver-rules=${hostResolverRules}`);
    chromeArgs.push("about:blank");

    let browser;
    try {
        browser = await puppeteer.launch({
            executablePath,
            ignoreDefaultArgs: true,
            args: chromeArgs,
            defaultViewport: viewport,
            // The test runner owns the signals; puppeteer still kills the browser when Node exits.
            handleSIGINT: false,
            handleSIGTERM: false,
            handleSIGHUP: false,
        });
    } catch (error) {
        fs.rmSync(profile, { recursive: true, force: true });
        throw error;
    }

    const pid = browser.process().pid;
    // Ended with this process, however it ends (puppeteer's own handlers are off, see above).
    const forget = trackGroup(pid, "the floor browser");
    const close = browser.close.bind(browser);
    browser.close = async () => {
        try {
            await close();
        } finally {
            await endProcessGroup(pid);
            forget();
            fs.rmSync(profile, { recursive: true, force: true });
        }
    };
    return browser;
}

/** Processes of the group still running (zombies waiting for init to reap them do not count). */
function liveMembers(group) {
    const live = [];
    for (const entry of fs.readdirSync("/proc")) {
        if (!/^\d+$/.test(entry)) continue;
        let stat;
        try {
            stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
        } catch (error) {
            continue;
        }
        // "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses.
        const [state, , pgrp] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        if (Number(pgrp) === group && state !== "Z" && state !== "X") live.push(Number(entry));
    }
    return live;
}

/**
 * The browser leads its own process group (puppeteer starts it detached); its zygote and renderers
 * normally end with it, and whatever does not is killed here before close() returns.
 */
async function endProcessGroup(group) {
    const deadline = Date.now() + 5000;
    while (liveMembers(group).length > 0) {
        try {
            process.kill(-group, "SIGKILL");
        } catch (error) {
            return;
        }
        if (Date.now() > deadline) throw new Error(`the floor browser's processes ${liveMembers(group).join(", ")} do not end`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

/** The browser's product string, "HeadlessChrome/72.0.3617.0" for the floor browser. */
async function floorBrowserVersion(browser) {
    return browser.version();
}

module.exports = { FLOOR_VERSION, floorBrowserPath, launchFloorBrowser, floorBrowserVersion };
