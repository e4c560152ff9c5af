// One run of the game-shaped process with the runnable host and the real TavrinUI.dll, under Wine,
// in a game folder: it lays the folder out, starts gta_sa.exe, reads the host's events into its
// model of the browsers, the game's routine calls and the keys that reached the game, follows the
// plug-in's log, sends the host its commands, and prints the transcript a person reads. With a
// browser side (gamehost/browser) every browser is a real page in Chromium in this same process.
//
// Scenarios, ./scripts/run.sh, the package check (gamehost/runner/run.js) and the pages' browser
// tests (tests/pages) all run the game through this class.
const { spawn } = require("child_process");
const fs = require("fs");
const path = require("path");
const { BrowserSide } = require("../browser/browser-side");
const { BRIDGE_PORT, bridgeGet, portTaken, sleep } = require("./bridge");
const { parseHostLine, describeEvent, describeCall, isRoutineQuery } = require("./host-protocol");
const { Runner, CommandFailed } = require("./commands");
const { trackGroup } = require("./ending");
const { LogFollower } = require("./log-follower");

const ROOT = path.resolve(__dirname, "..", "..");
const BUILD = process.env.TAVRIN_BUILD || path.join(ROOT, "build");
const GAME_FILES = ["gta_sa.exe", "gamesim.dll", "TavrinUI.dll", "tavrin_host.dll"];
const WINE_RUN = path.join(ROOT, "scripts", "wine-run.sh");
const PORT_WAIT_MS = 60000;
const LOG_POLL_MS = 20;
// How long the host may take to answer a command once it runs (Wine on a busy machine), and to
// start running at all (a new Wine prefix takes a minute).
const HOST_ANSWER_MS = 20000;
const HOST_START_MS = 120000;

/**
 * Lays out a game folder from the build: the game, the host, the plug-in, and cef/ a link to
 * pages/ (or `pagesFrom`), so an edited page shows at its next load. `fresh` empties it first.
 */
function prepareFolder(folder, { build = BUILD, pagesFrom = path.join(ROOT, "pages"), fresh = true } = {}) {
    const source = path.join(build, "gamehost");
    if (fresh) fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    for (const name of GAME_FILES) {
        const file = path.join(source, name);
        if (!fs.existsSync(file)) throw new Error(`${file} is missing: build first (scripts/build.sh)`);
        fs.copyFileSync(file, path.join(folder, name));
    }
    const cef = path.join(folder, "cef");
    fs.rmSync(cef, { recursive: true, force: true });
    fs.symlinkSync(path.resolve(pagesFrom), cef);
}

/** "[   1234] tag text": what the game did, stamped with the milliseconds since it started. */
function stamped(ms, tag, text) {
    return `[${String(ms).padStart(7)}] ${tag} ${text}`;
}

/** "[ tag   ] text": what the runner did. */
function noted(tag, text) {
    return `[ ${tag.padEnd(5)} ] ${text}`;
}

// The pause page's address carries this run's bridge secret in its fragment (and a request may
// carry it as its query field): the transcript shows neither. Tests read the real address from
// the host's model of the browsers (pauseAddress), never from the transcript.
const SECRETS = [[/(#tavrinui-secret=)[0-9A-Fa-f]+/g, "$1(hidden)"], [/([?&]secret=)[0-9A-Fa-f]{32}(?![0-9A-Fa-f])/g, "$1(hidden)"]];

/** The line as the transcript shows it: every bridge secret in it hidden. */
function hideSecrets(line) {
    return SECRETS.reduce((text, [pattern, replacement]) => text.replace(pattern, replacement), line);
}

class Game {
    /**
     * Lays out the game folder, starts the game in it and, unless told otherwise, waits until the
     * bridge answers and the pause browser is ready.
     * @param {string} folder
     * @param {{switches?: string[], hostOptions?: string[], pagesFrom?: string, layout?: "fresh"|"as-is", keepFolder?: boolean,
     *          build?: string, waitForBridge?: boolean, waitForPauseBrowser?: boolean,
     *          browserSide?: {serve?: string, live?: boolean, devtools?: boolean, onLive?: function(string): void,
     *                         chromium?: {executable: string, args?: string[]}},
     *          out?: function(string): void}} [options]
     *   switches: gta_sa.exe's (before the DLL); hostOptions: the host's (after it); pagesFrom: what
     *   cef/ links to; layout: a fresh folder laid out from the build (default), or the folder as it
     *   is (laid out already, or a game folder with the release installed); keepFolder: as it is if
     *   it holds a game already (a restart in the same game folder); browserSide: real pages in Chromium
     *   (serve: what http://tavrinui serves; live: the game window shows them; devtools: each page's
     *   DevTools address is said; onLive: each new picture of the game window; chromium: another
     *   browser than Debian's Chromium, see gamehost/browser/browser-side.js); out: where the
     *   transcript goes as it grows (nowhere unless TAVRIN_SHOW_TRANSCRIPT is set).
     */
    static async start(folder, options = {}) {
        const laidOut = options.layout === "as-is" || (options.keepFolder && fs.existsSync(path.join(folder, "gta_sa.exe")));
        if (!laidOut) prepareFolder(folder, { build: options.build, pagesFrom: options.pagesFrom });
        const out = options.out || (process.env.TAVRIN_SHOW_TRANSCRIPT ? (line) => console.log(line) : () => {});
        if (await portTaken(BRIDGE_PORT)) {
            out(noted("run", `127.0.0.1:${BRIDGE_PORT} is taken by another program; waiting up to ${PORT_WAIT_MS / 1000} s`));
            const deadline = Date.now() + PORT_WAIT_MS;
            while (await portTaken(BRIDGE_PORT)) {
                if (Date.now() > deadline) throw new CommandFailed(`127.0.0.1:${BRIDGE_PORT} stays taken by another program`);
                await sleep(500);
            }
        }
        const game = new Game(folder, { ...options, out });
        if (options.waitForBridge !== false) {
            try {
                await game.waitForBridge();
                if (options.waitForPauseBrowser !== false) await game.send("expect browser pause ready within 15000");
            } catch (error) {
                game.kill();
                throw error;
            }
        }
        return game;
    }

    constructor(folder, options) {
        this.folder = folder;
        this.out = options.out;
        this.build = options.build || BUILD;
        /** Every line of the transcript, in order. */
        this.transcript = [];
        /** Errors the host reported (the run has failed). */
        this.errors = [];
        /** The host's model of every browser, by name, as its events say. */
        this.browsers = new Map();
        this.gameMenuOpen = false;
        /** Every game routine call, in order: {name, this, args}. */
        this.calls = [];
        /** The virtual-key codes of the key presses that reached the game's window, in order. */
        this.gameKeys = [];
        this.exitCode = null;
        this.ended = false;
        this.started = Date.now();
        this.pending = new Map();
        this.nextId = 1;
        /** Called with every event of the host, as it comes (gamehost/runner/host-protocol.js lists them). */
        this.eventListeners = new Set();
        /** Resolves when the host runs (it is about to call cef_initialize); rejects when the game ended first. */
        this.up = new Promise((resolve, reject) => { this.hostStarted = resolve; this.hostNeverStarted = reject; });
        this.up.catch(() => undefined);
        this.runner = new Runner({ game: this });
        this.logFollower = new LogFollower(path.join(folder, "TavrinUI.log"), (line) => this.stamp("log ", line));

        const hostOptions = [...(options.hostOptions || [])];
        if (options.browserSide && !hostOptions.some((option) => option.startsWith("--host-ready"))) {
            hostOptions.push("--host-ready=pages");
        }
        const command = ["gta_sa.exe", ...(options.switches || []), "tavrin_host.dll", ...hostOptions];
        if (options.browserSide) {
            this.side = new BrowserSide({
                folder,
                pictures: path.join(folder, "pictures"),
                pages: options.browserSide.serve,
                live: options.browserSide.live,
                devtools: options.browserSide.devtools,
                onLive: options.browserSide.onLive,
                chromium: options.browserSide.chromium,
                say: (text) => this.say("pages", text),
                pageSays: (name, text) => this.say(name, text),
                tellHost: (line) => this.host(line).catch(() => undefined),
                ended: (reason) => {
                    this.say("ERROR", `the browser side ended (${reason}); the game goes on without real pages`);
                    this.host(`browser-side-gone ${reason}`).catch(() => undefined);
                },
            });
        }
        this.say("run", "starting: wine " + command.join(" "));
        // Its own process group: Ctrl-C at a terminal reaches the runner only, which then closes the game.
        this.process = spawn(WINE_RUN, command, {
            cwd: folder,
            stdio: ["pipe", "pipe", "pipe"],
            detached: true,
            env: { ...process.env, WINEPREFIX: process.env.WINEPREFIX || path.join(this.build, "wine32") },
        });
        this.process.stdin.on("error", () => {});
        // Its own process group: ended with this process, however this process ends.
        const forget = this.process.pid ? trackGroup(this.process.pid, "the game") : () => undefined;
        this.process.once("exit", forget);
        const outputEnded = new Promise((resolve) => this.process.stdout.once("end", resolve));
        this.readLines(this.process.stdout, (line) => this.onHostLine(line));
        this.readLines(this.process.stderr, (line) => this.record(`[stderr] ${line}`));
        const logTimer = setInterval(() => this.logFollower.poll(), LOG_POLL_MS);
        /** Resolves with the exit code once the game has ended and everything it wrote has been read. */
        this.exited = new Promise((resolve) => {
            const finish = async (code, how) => {
                if (this.ended) return;
                this.exitCode = code;
                this.ended = true;
                this.hostNeverStarted(new CommandFailed(`the game ended (${how}) before the host ran`));
                await Promise.race([outputEnded, sleep(2000)]);
                clearInterval(logTimer);
                this.logFollower.poll();
                this.logFollower.stop();
                for (const waiter of this.pending.values()) waiter.fail(`the game ended (${how}) during: ${waiter.line}`);
                this.pending.clear();
                if (this.side) await this.side.close();
                resolve(code);
            };
            this.process.once("exit", (code, signal) => finish(code, signal || `code ${code}`));
            this.process.once("error", (error) => {
                this.say("ERROR", `the game could not start: ${error.message}`);
                finish(null, "not started");
            });
        });
    }

    readLines(stream, take) {
        let partial = "";
        stream.setEncoding("utf8");
        stream.on("data", (chunk) => {
            partial += chunk;
            let end;
            while ((end = partial.indexOf("\n")) >= 0) {
                take(partial.slice(0, end).replace(/\r$/, ""));
                partial = partial.slice(end + 1);
            }
        });
    }

    // ---- the transcript -------------------------------------------------------------------------

    record(written) {
        const line = hideSecrets(written);
        this.transcript.push(line);
        this.out(line);
    }

    /** A line of what the game did: "[   1234] tag text". */
    stamp(tag, text) {
        this.record(stamped(Date.now() - this.started, tag, text));
    }

    /** A line of what the runner did: "[ tag   ] text". */
    say(tag, text) {
        this.record(noted(tag, text));
    }

    // ---- the host's events ----------------------------------------------------------------------

    onHostLine(line) {
        const event = parseHostLine(line);
        if (!event) {
            this.record(line);
            return;
        }
        this.apply(event);
        for (const listener of this.eventListeners) listener(event);
        const described = describeEvent(event);
        if (!described.length) return;
        for (const [tag, text] of described) this.stamp(tag, text);
        // The log lines the plug-in wrote meanwhile come right after what caused them.
        this.logFollower.poll();
    }

    apply(event) {
        switch (event.ev) {
        case "plugin":
            if (event.call === "cef_initialize") this.hostStarted();
            break;
        case "initialized":
            this.logFollower.start();
            break;
        case "view":
            this.browsers.set(event.browser.name, event.browser);
            if (this.side) this.side.onView(event.change, event.browser);
            break;
        case "calls":
            this.calls.push(...event.calls);
            break;
        case "gameKey":
            this.gameKeys.push(event.vk);
            break;
        case "gameMenu":
            this.gameMenuOpen = event.open;
            if (this.side) this.side.onGameMenu(event.open);
            break;
        case "error":
            this.errors.push(event.text);
            break;
        case "done":
        case "failed": {
            const waiter = this.pending.get(Number(event.id));
            if (!waiter) break;
            this.pending.delete(Number(event.id));
            if (event.ev === "done") waiter.done();
            else waiter.fail(event.reason);
            break;
        }
        default:
            break;
        }
    }

    /**
     * Sends the host one command of its control channel (gamehost/host/control_channel.cpp) and
     * waits for its answer; rejects with the host's reason when it failed.
     */
    host(line) {
        if (this.ended) return Promise.reject(new CommandFailed(`the game has ended; could not send: ${line}`));
        const id = this.nextId++;
        return new Promise((resolve, reject) => {
            let timer;
            // Sent at once: a command sent before the game runs waits in the pipe and runs in its
            // first frames (a server page announced before the loading screen is requested).
            this.whenUp().then(() => {
                timer = setTimeout(() => {
                    this.pending.delete(id);
                    reject(new CommandFailed(`no answer from the host within ${HOST_ANSWER_MS} ms: ${line}`));
                }, HOST_ANSWER_MS);
            }, () => undefined);
            this.pending.set(id, {
                line,
                done: () => { clearTimeout(timer); resolve(); },
                fail: (reason) => { clearTimeout(timer); reject(new CommandFailed(reason)); },
            });
            this.process.stdin.write(`${id} ${line}\n`);
        });
    }

    /** Waits until the host runs: the time a command may take counts from then on. */
    whenUp() {
        let timer;
        const late = new Promise((resolve, reject) => {
            timer = setTimeout(() => reject(new CommandFailed(`the host did not start within ${HOST_START_MS / 1000} s`)), HOST_START_MS);
        });
        return Promise.race([this.up, late]).finally(() => clearTimeout(timer));
    }

    // ---- what tests and scenarios ask -----------------------------------------------------------

    /**
     * Runs one command of the runner's language (the same as a scenario line or a line typed at
     * ./scripts/run.sh; `help` lists them) and waits for its end; rejects when it failed.
     */
    send(line) {
        return this.runner.run(line);
    }

    async waitForBridge(timeoutMs = 30000) {
        const deadline = Date.now() + timeoutMs;
        for (;;) {
            try {
                const answer = await bridgeGet("/state", 2000);
                if (answer.status === 200) return;
            } catch (notYet) {
                // the bridge is not listening yet
            }
            if (this.ended) {
                throw new CommandFailed(`the game ended (code ${this.exitCode}) before its bridge answered:\n${this.transcript.slice(-15).join("\n")}`);
            }
            if (Date.now() > deadline) throw new CommandFailed("the bridge did not answer");
            await sleep(100);
        }
    }

    /**
     * The pause page's address as the plug-in created its browser (fragment and all), as a browser
     * on this side opens it: Wine's Z: drive is the Linux root.
     */
    pauseAddress() {
        const pause = this.browsers.get("pause");
        if (!pause) throw new Error("the plug-in has not created the pause browser yet");
        const wine = /^file:\/\/\/[A-Za-z]:\/(.*)$/.exec(pause.url);
        return wine ? "file:///" + wine[1] : pause.url;
    }

    /** The state document, read from outside the browser. */
    async state() {
        const answer = await bridgeGet("/state");
        return JSON.parse(answer.body);
    }

    /**
     * GET to the bridge from outside the browser, as a tool sends it: no Origin unless given, and
     * then X-TavrinUI-Client: runner (a header given as null is left out).
     */
    bridge(pathAndQuery, headers = {}) {
        return bridgeGet(pathAndQuery, 5000, headers);
    }

    /** The lines of TavrinUI.log so far, each with its time of day in milliseconds. */
    logEntries() {
        return this.log(true).map((line) => {
            const stamp = /^\[(\d\d):(\d\d):(\d\d)\.(\d\d\d)\] /.exec(line);
            if (!stamp) return { ms: NaN, text: line };
            const [hours, minutes, seconds, millis] = stamp.slice(1).map(Number);
            return { ms: ((hours * 60 + minutes) * 60 + seconds) * 1000 + millis, text: line.slice(stamp[0].length) };
        });
    }

    /** The lines of TavrinUI.log so far, without their time stamps (with them when asked). */
    log(withTimes = false) {
        this.logFollower.poll();
        const lines = this.logFollower.lines.filter(Boolean);
        return withTimes ? lines : lines.map((line) => line.replace(/^\[\d\d:\d\d:\d\d\.\d\d\d\] /, ""));
    }

    /** Waits until `count` log lines (1 unless given) contain `text`; returns the last of them. */
    async waitForLog(text, timeoutMs = 5000, count = 1) {
        const deadline = Date.now() + timeoutMs;
        for (;;) {
            const lines = this.log().filter((entry) => entry.includes(text));
            if (lines.length >= count) return lines[count - 1];
            if (Date.now() > deadline) throw new Error(`fewer than ${count} log lines contain: ${text}`);
            await sleep(50);
        }
    }

    /** The game's routine calls as the transcript shows them ("SetKeyBinding(this=0xB70198, 12, 75, 0)"). */
    gameCalls() {
        return this.calls.filter((call) => !isRoutineQuery(call)).map(describeCall);
    }

    /** Closes the game window as the player does and waits for the game to end. Returns the exit code. */
    async close(timeoutMs = 20000) {
        if (!this.ended) {
            this.host("quit").catch(() => undefined);
            const ended = await Promise.race([this.exited, sleep(timeoutMs).then(() => "timeout")]);
            if (ended === "timeout") {
                this.say("run", `the game did not end within ${timeoutMs / 1000} s; killing it`);
                this.kill();
            }
        }
        return this.exited;
    }

    kill() {
        if (this.ended) return;
        try {
            process.kill(-this.process.pid, "SIGKILL");
        } catch (gone) {
            // it has just ended
        }
    }
}

module.exports = { Game, prepareFolder, noted, hideSecrets, bridgeGet, portTaken, sleep, BUILD, ROOT, BRIDGE_PORT };
