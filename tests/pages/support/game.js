// One run of the game-shaped process with the runnable host and the real TavrinUI.dll, under Wine,
// in a game folder of its own. The host's control channel stays open: tests press keys, announce
// server pages and read the transcript, the plug-in's log and the game's routine calls.
const { spawn } = require("child_process");
const fs = require("fs");
const http = require("http");
const net = require("net");
const path = require("path");

const ROOT = path.resolve(__dirname, "../../..");
const BUILD = process.env.TAVRIN_BUILD || path.join(ROOT, "build");
const GAME_FILES = ["gta_sa.exe", "gamesim.dll", "TavrinUI.dll", "tavrin_host.dll"];
const BRIDGE_PORT = 47651;
const ACK = /^\[\s*\d+\] (done|FAIL) (.*)$/;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function portTaken(port) {
    return new Promise((resolve) => {
        const socket = net.connect({ host: "127.0.0.1", port });
        socket.once("connect", () => { socket.destroy(); resolve(true); });
        socket.once("error", () => resolve(false));
    });
}

/** GET from the bridge, as a program without a browser (no Origin header unless given) would. */
function bridgeGet(pathAndQuery, timeoutMs = 5000, headers = {}) {
    return new Promise((resolve, reject) => {
        const request = http.get({ host: "127.0.0.1", port: BRIDGE_PORT, path: pathAndQuery, timeout: timeoutMs, headers }, (answer) => {
            let body = "";
            answer.setEncoding("utf8");
            answer.on("data", (chunk) => { body += chunk; });
            answer.on("end", () => resolve({ status: answer.statusCode, body }));
        });
        request.on("timeout", () => request.destroy(new Error("the bridge did not answer in time")));
        request.on("error", reject);
    });
}

/** Lays out a fresh game folder: the game, the host, the plug-in, and cef/ a link to pages/ (or `pagesFrom`). */
function prepareFolder(folder, pagesFrom = path.join(ROOT, "pages"), keep = false) {
    const source = path.join(BUILD, "gamehost");
    if (keep && fs.existsSync(path.join(folder, "gta_sa.exe"))) return; // a restart in the same game folder
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    for (const name of GAME_FILES) {
        const file = path.join(source, name);
        if (!fs.existsSync(file)) throw new Error(`${file} is missing: build first (scripts/build.sh)`);
        fs.copyFileSync(file, path.join(folder, name));
    }
    fs.symlinkSync(pagesFrom, path.join(folder, "cef"));
}

class Game {
    /**
     * Starts the game in `folder` and waits until the bridge answers.
     * @param {string} folder
     * @param {{switches?: string[], hostOptions?: string[], waitForPauseBrowser?: boolean, pagesFrom?: string, keepFolder?: boolean}} [options]
     */
    static async start(folder, options = {}) {
        prepareFolder(folder, options.pagesFrom, options.keepFolder);
        const deadline = Date.now() + 30000;
        while (await portTaken(BRIDGE_PORT)) {
            if (Date.now() > deadline) throw new Error(`127.0.0.1:${BRIDGE_PORT} stays taken by another program`);
            await sleep(250);
        }
        const game = new Game(folder, options.switches || [], options.hostOptions || []);
        await game.waitForBridge();
        if (options.waitForPauseBrowser !== false) await game.send("expect browser pause ready within 15000");
        return game;
    }

    constructor(folder, switches, hostOptions) {
        this.folder = folder;
        this.transcript = [];
        this.pending = [];
        this.exitCode = null;
        const command = ["gta_sa.exe", ...switches, "tavrin_host.dll", ...hostOptions];
        this.process = spawn("wine", command, { cwd: folder, stdio: ["pipe", "pipe", "pipe"] });
        this.exited = new Promise((resolve) => {
            this.process.on("exit", (code) => {
                this.exitCode = code;
                for (const waiter of this.pending.splice(0)) waiter.reject(new Error(`the game ended (code ${code}) during: ${waiter.line}`));
                resolve(code);
            });
        });
        let partial = "";
        const read = (chunk) => {
            partial += chunk.toString("utf8");
            let end;
            while ((end = partial.indexOf("\n")) >= 0) {
                this.onLine(partial.slice(0, end).replace(/\r$/, ""));
                partial = partial.slice(end + 1);
            }
        };
        this.process.stdout.on("data", read);
        this.process.stderr.on("data", (chunk) => { this.transcript.push("[stderr] " + chunk.toString("utf8").trimEnd()); });
        this.process.stdin.on("error", () => {});
    }

    onLine(line) {
        this.transcript.push(line);
        if (process.env.TAVRIN_SHOW_TRANSCRIPT) console.log(line);
        const ack = ACK.exec(line);
        if (!ack) return;
        const waiter = this.pending.shift();
        if (!waiter) return;
        if (ack[1] === "done") waiter.resolve(line);
        else waiter.reject(new Error(`host: ${line}`));
    }

    /**
     * Runs one host command (see gamehost/host/control_channel.cpp) and waits for its end.
     * @param {string} line
     * @param {number} [graceMs]  how long to wait beyond the command's own "within"
     */
    send(line, graceMs = 20000) {
        if (this.exitCode !== null) return Promise.reject(new Error(`the game has ended; could not send: ${line}`));
        const within = /\bwithin (\d+)/.exec(line);
        const wait = /^wait (\d+)/.exec(line);
        const limitMs = graceMs + (within ? Number(within[1]) : wait ? Number(wait[1]) : 3000);
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`no answer from the host within ${limitMs} ms: ${line}`)), limitMs);
            this.pending.push({
                line,
                resolve: (value) => { clearTimeout(timer); resolve(value); },
                reject: (error) => { clearTimeout(timer); reject(error); },
            });
            this.process.stdin.write(line + "\n");
        });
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
            if (this.exitCode !== null) {
                throw new Error(`the game ended (code ${this.exitCode}) before its bridge answered:\n${this.transcript.slice(-15).join("\n")}`);
            }
            if (Date.now() > deadline) throw new Error("the bridge did not answer");
            await sleep(100);
        }
    }

    /**
     * The pause page's address as the plug-in created its browser (fragment and all), as the
     * host's browser side opens it: Wine's Z: drive is the Linux root.
     */
    pauseAddress() {
        const created = this.transcript.map((line) => / host createBrowser\(pause, (.*), hidden=\d, focused=\d\)$/.exec(line)).find(Boolean);
        if (!created) throw new Error("the plug-in has not created the pause browser yet");
        const wine = /^file:\/\/\/[A-Za-z]:\/(.*)$/.exec(created[1]);
        return wine ? "file:///" + wine[1] : created[1];
    }

    /** The state document, read from outside the browser. */
    async state() {
        const answer = await bridgeGet("/state");
        return JSON.parse(answer.body);
    }

    /** GET to the bridge from outside the browser (no Origin unless given), as curl sends it. */
    bridge(pathAndQuery, headers = {}) {
        return bridgeGet(pathAndQuery, 5000, headers);
    }

    /** The lines of TavrinUI.log so far, each with its time of day in milliseconds. */
    logEntries() {
        const file = path.join(this.folder, "TavrinUI.log");
        if (!fs.existsSync(file)) return [];
        return fs.readFileSync(file, "utf8").replace(/^\uFEFF/, "").split("\r\n").filter(Boolean).map((line) => {
            const stamp = /^\[(\d\d):(\d\d):(\d\d)\.(\d\d\d)\] /.exec(line);
            if (!stamp) return { ms: NaN, text: line };
            const [hours, minutes, seconds, millis] = stamp.slice(1).map(Number);
            return { ms: ((hours * 60 + minutes) * 60 + seconds) * 1000 + millis, text: line.slice(stamp[0].length) };
        });
    }

    /** The lines of TavrinUI.log so far, without their time stamps. */
    log() {
        return this.logEntries().map((entry) => entry.text);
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

    /** Transcript lines of the game's routine calls ("game SetKeyBinding(...)"). */
    gameCalls() {
        return this.transcript.filter((line) => / game  ?[A-Z][A-Za-z]+\(/.test(line)).map((line) => line.replace(/^\[\s*\d+\] game\s+/, ""));
    }

    /** Closes the game window as the player does and waits for the game to end. Returns the exit code. */
    async close(timeoutMs = 20000) {
        if (this.exitCode === null) {
            this.process.stdin.write("quit\n");
            const ended = await Promise.race([this.exited, sleep(timeoutMs).then(() => "timeout")]);
            if (ended === "timeout") this.kill();
        }
        return this.exited;
    }

    kill() {
        if (this.exitCode === null) this.process.kill("SIGKILL");
    }
}

module.exports = { Game, bridgeGet, portTaken, BUILD, ROOT, BRIDGE_PORT, sleep };
