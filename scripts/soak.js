#!/usr/bin/env node
// The soak (scripts/soak.sh runs it): the real plug-in in the game-shaped process for N minutes with
// the pause page open in Chromium 72, four tool clients polling /state, the menu opened and closed
// by ESC every 2 s, and requests with foreign Origins flooding the bridge with refusals. At the end
// it checks that every poll was answered, that the game's handle count and private bytes (as Wine
// reports them to a Windows tool run in the game's prefix, scripts/lib/process_stats.c) ended within 1 % of where they were
// after the warm-up, and that TavrinUI.log stayed within its cap, and prints a table.
//
// Usage: node scripts/soak.js --minutes N --stats PROCESS_STATS.exe   (TAVRIN_BUILD: the build folder)
// Everything goes to 127.0.0.1; every loop stops at the end of the run.
"use strict";
const { execFile } = require("child_process");
const fs = require("fs");
const path = require("path");
const { Game, BUILD, ROOT, sleep } = require("../tests/pages/support/game");
const { bridgeGet } = require("../gamehost/runner/bridge");
const { launchFloorBrowser } = require("../tests/pages/support/floor-browser");
const { endOnSignals } = require("../gamehost/runner/ending");

const POLLERS = 4;
const POLL_EVERY_MS = 100;
const TOGGLE_EVERY_MS = 2000;
const FLOODERS = 8;
const SAMPLE_EVERY_MS = 60000;
const LIMIT_PERCENT = 1;
const LOG_CAP = 8 * 1024 * 1024;
// The log is renamed once it has reached the cap: by then it may hold one line more.
const LOG_LINE_SLACK = 4096;
const REQUEST_LIMIT_MS = 5000;
const CONTINUED = "[CEF] Log continued: the earlier lines are in TavrinUI.log.1";
const WINE_RUN = path.join(ROOT, "scripts", "wine-run.sh");

function options() {
    const args = process.argv.slice(2);
    const value = (name, fallback) => {
        const at = args.indexOf(name);
        return at >= 0 && args[at + 1] !== undefined ? args[at + 1] : fallback;
    };
    const minutes = Number(value("--minutes", "10"));
    if (!(minutes > 0)) throw new Error("--minutes takes a positive number");
    return { minutes, stats: value("--stats", path.join(BUILD, "soak", "process_stats.exe")) };
}

/** One GET to the bridge; resolves with the status (0 when it failed) and the body. */
function get(pathAndQuery, headers) {
    return bridgeGet(pathAndQuery, REQUEST_LIMIT_MS, headers).catch((error) => ({ status: 0, body: error.message }));
}

const tool = (name) => ({ "X-TavrinUI-Client": name });

/** What Wine says of gta_sa.exe: handles, private bytes, working set, threads. */
function processStats(statsExe, folder) {
    return new Promise((resolve, reject) => {
        execFile(WINE_RUN, [statsExe, "gta_sa.exe"], { cwd: folder, timeout: 30000 }, (error, stdout) => {
            const lines = stdout.split("\n").filter((line) => line.startsWith("{"));
            if (lines.length !== 1) {
                reject(new Error(`process_stats found ${lines.length} gta_sa.exe processes${error ? ` (${error.message})` : ""}`));
                return;
            }
            resolve(JSON.parse(lines[0]));
        });
    });
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

class Soak {
    constructor(game, statsExe) {
        this.game = game;
        this.statsExe = statsExe;
        this.running = true;
        this.paused = false;
        this.inFlight = 0;
        this.polls = { sent: 0, answered: 0, failures: {} };
        this.flood = { sent: 0, statuses: {} };
        this.toggles = 0;
        this.samples = [];
    }

    /** Waits while the load is paused for a sample; false once the run is over. */
    async go() {
        while (this.paused && this.running) await sleep(50);
        return this.running;
    }

    async counted(work) {
        this.inFlight++;
        try {
            return await work();
        } finally {
            this.inFlight--;
        }
    }

    async poller(index) {
        while (await this.go()) {
            this.polls.sent++;
            const answer = await this.counted(() => get("/state", tool(`soak-poller-${index + 1}`)));
            let ok = answer.status === 200;
            if (ok) {
                try {
                    ok = typeof JSON.parse(answer.body).menuOpen === "boolean";
                } catch (notJson) {
                    ok = false;
                }
            }
            if (ok) this.polls.answered++;
            else this.polls.failures[answer.status || answer.body] = (this.polls.failures[answer.status || answer.body] || 0) + 1;
            await sleep(POLL_EVERY_MS);
        }
    }

    // Requests as another site's page makes them, each refused: half from one origin (the log folds
    // them), half each from an origin of its own (one log line each, which drives the log to its cap).
    async flooder(index) {
        const pad = "p".repeat(180);
        while (await this.go()) {
            const number = this.flood.sent++;
            const origin = number % 2 ? `http://flood-${number}.example` : "http://server.example";
            const target = number % 3 ? `/action?name=exit&pad=${pad}` : `/setting?name=brightness&value=7&pad=${pad}`;
            const answer = await this.counted(() => get(target, { Origin: origin, Referer: `${origin}/login/${index}` }));
            this.flood.statuses[answer.status] = (this.flood.statuses[answer.status] || 0) + 1;
        }
    }

    // The player opens and closes the menu with ESC every 2 s (the server's page enabled ESC).
    async toggler() {
        while (await this.go()) {
            await this.counted(() => this.game.send("press ESC"));
            this.toggles++;
            await sleep(TOGGLE_EVERY_MS);
        }
    }

    async menuOpen() {
        const answer = await get("/state", tool("soak"));
        return JSON.parse(answer.body).menuOpen;
    }

    /** Pauses the load, closes the menu, lets the connections end, and reads the process three times. */
    async quietSample(label) {
        this.paused = true;
        try {
            while (this.inFlight > 0) await sleep(20);
            await sleep(300); // the toggler's press in progress has landed
            if (await this.menuOpen()) {
                await this.game.send("wait 250");
                await this.game.send("press ESC");
                const until = Date.now() + 5000;
                while (await this.menuOpen() && Date.now() < until) await sleep(50);
            }
            await sleep(1500);
            const readings = [];
            for (let i = 0; i < 3; i++) readings.push(await processStats(this.statsExe, this.game.folder));
            const sample = {
                label, at: Date.now(), quiet: true,
                handles: median(readings.map((r) => r.handles)),
                privateBytes: median(readings.map((r) => r.privateBytes)),
                workingSet: median(readings.map((r) => r.workingSet)),
                threads: median(readings.map((r) => r.threads)),
            };
            this.samples.push(sample);
            return sample;
        } finally {
            this.paused = false;
        }
    }

    async loadSample(label) {
        const reading = await processStats(this.statsExe, this.game.folder);
        const sample = { label, at: Date.now(), quiet: false, ...reading };
        this.samples.push(sample);
        return sample;
    }
}

function logSizes(folder) {
    const size = (name) => {
        try {
            return fs.statSync(path.join(folder, name)).size;
        } catch (missing) {
            return null;
        }
    };
    return { log: size("TavrinUI.log"), previous: size("TavrinUI.log.1") };
}

function firstLine(file) {
    try {
        const text = fs.readFileSync(file, "utf8");
        return text.slice(0, text.indexOf("\n")).replace(/^\uFEFF/, "").replace(/^\[[^\]]*\] /, "").replace(/\r$/, "");
    } catch (missing) {
        return null;
    }
}

const percent = (start, end) => ((end - start) / start) * 100;
const mb = (bytes) => (bytes === null ? "-" : `${(bytes / 1048576).toFixed(2)} MB`);

function table(rows) {
    const widths = [0, 1, 2, 3, 4].map((i) => Math.max(...rows.map((r) => String(r[i] === undefined ? "" : r[i]).length)));
    return rows.map((r) => r.map((cell, i) => String(cell === undefined ? "" : cell).padEnd(widths[i])).join("  ").trimEnd()).join("\n");
}

async function main() {
    // Ended from outside, the game, its Wine programs and the browser end with the soak.
    endOnSignals({ say: (text) => console.error(`soak: ${text}`) });
    const { minutes, stats } = options();
    const runMs = minutes * 60000;
    const warmUpMs = Math.min(60000, runMs / 5);
    const folder = path.join(BUILD, "soak", "game");
    const say = (text) => console.error(`soak: ${text}`);
    say(`${minutes} min: the game starts in ${folder}`);
    const game = await Game.start(folder);
    const browser = await launchFloorBrowser();
    const soak = new Soak(game, stats);
    const pageErrors = [];
    let report;
    try {
        const page = await browser.newPage();
        page.on("pageerror", (error) => pageErrors.push(error.message));
        await page.goto(game.pauseAddress(), { waitUntil: "load" });
        const enabled = await get("/action?name=enable_esc", tool("soak"));
        if (enabled.status !== 200) throw new Error(`enable_esc answered ${enabled.status}: ${enabled.body}`);
        const startGeneration = JSON.parse((await get("/state", tool("soak"))).body).menuGeneration;

        const loops = [];
        for (let i = 0; i < POLLERS; i++) loops.push(soak.poller(i));
        for (let i = 0; i < FLOODERS; i++) loops.push(soak.flooder(i));
        loops.push(soak.toggler());
        const started = Date.now();
        say(`load running; warm-up ${Math.round(warmUpMs / 1000)} s`);
        await sleep(warmUpMs);
        const first = await soak.quietSample("after warm-up");
        say(`start: ${first.handles} handles, ${first.privateBytes} private bytes`);
        while (Date.now() - started < runMs - SAMPLE_EVERY_MS / 4) {
            await sleep(Math.min(SAMPLE_EVERY_MS, Math.max(0, runMs - (Date.now() - started))));
            if (Date.now() - started >= runMs) break;
            const sample = await soak.loadSample(`${Math.round((Date.now() - started) / 1000)} s`);
            say(`${sample.label}: ${sample.handles} handles, ${sample.privateBytes} private bytes, log ${mb(logSizes(folder).log)}`);
        }
        const last = await soak.quietSample("end");
        soak.running = false;
        await Promise.all(loops);
        const endGeneration = JSON.parse((await get("/state", tool("soak"))).body).menuGeneration;
        const sizes = logSizes(folder);
        const log = game.log();
        report = {
            minutes, first, last, sizes,
            polls: soak.polls, flood: soak.flood, toggles: soak.toggles,
            openings: endGeneration - startGeneration,
            continued: sizes.previous === null ? null : firstLine(path.join(folder, "TavrinUI.log")) === CONTINUED,
            exitsAccepted: log.filter((line) => /^\[BRIDGE\] Action: EXIT/.test(line)).length,
            settingsApplied: log.filter((line) => line.startsWith("[BRIDGE] Setting applied")).length,
            gameRunning: !game.ended,
            pageErrors,
            samples: soak.samples,
        };
    } finally {
        soak.running = false;
        await browser.close();
        await game.close();
    }

    const r = report;
    const handleChange = percent(r.first.handles, r.last.handles);
    const bytesChange = percent(r.first.privateBytes, r.last.privateBytes);
    const refused = r.flood.statuses[403] || 0;
    const checks = [
        ["what", "after warm-up", "end", "change", "ok"],
        ["handles (Wine server's count)", r.first.handles, r.last.handles, `${handleChange.toFixed(2)} % (<= ${LIMIT_PERCENT} %)`,
            Math.abs(handleChange) <= LIMIT_PERCENT],
        ["private bytes (committed private)", r.first.privateBytes, r.last.privateBytes, `${bytesChange.toFixed(2)} % (<= ${LIMIT_PERCENT} %)`,
            Math.abs(bytesChange) <= LIMIT_PERCENT],
        ["working set (Linux side, emulator too)", r.first.workingSet, r.last.workingSet, `${percent(r.first.workingSet, r.last.workingSet).toFixed(2)} %`, ""],
        ["threads", r.first.threads, r.last.threads, "", ""],
        ["tool polls answered", `${r.polls.answered} of ${r.polls.sent}`, "", JSON.stringify(r.polls.failures),
            r.polls.answered === r.polls.sent && r.polls.sent > 0],
        ["foreign requests refused (403)", `${refused} of ${r.flood.sent}`, "", JSON.stringify(r.flood.statuses),
            refused === r.flood.sent && r.exitsAccepted === 0 && r.settingsApplied === 0],
        // The menu closed for each quiet sample costs an opening at most.
        ["menu toggles by ESC", r.toggles, "", `${r.openings} openings`, r.openings >= Math.floor(r.toggles / 2) - 2],
        ["TavrinUI.log", mb(r.sizes.log), "", `cap ${mb(LOG_CAP)}`, r.sizes.log !== null && r.sizes.log <= LOG_CAP + LOG_LINE_SLACK],
        ["TavrinUI.log.1", mb(r.sizes.previous), "", r.continued === null ? "not rotated" : `continuation line ${r.continued ? "first" : "MISSING"}`,
            r.sizes.previous === null || (r.sizes.previous <= LOG_CAP + LOG_LINE_SLACK && r.continued)],
        ["game running at the end", r.gameRunning ? "yes" : "no", "", `pause page errors: ${r.pageErrors.length}`, r.gameRunning],
    ];
    const rows = checks.map((c, i) => (i === 0 ? c : [c[0], c[1], c[2], c[3], c[4] === "" ? "" : c[4] ? "yes" : "NO"]));
    console.log(`soak: ${minutes} min; pause page open in Chromium 72; ${POLLERS} tool clients polling /state every ${POLL_EVERY_MS} ms; ` +
        `ESC every ${TOGGLE_EVERY_MS / 1000} s; ${FLOODERS} loops of requests with foreign Origins`);
    console.log(table(rows));
    const out = path.join(BUILD, "soak", "soak.json");
    fs.writeFileSync(out, JSON.stringify(r, null, 1));
    console.log(`written: ${out}`);
    return checks.slice(1).every((c) => c[4] !== false) ? 0 : 1;
}

main().then((code) => process.exit(code), (error) => {
    console.error(`soak: ${error.stack || error.message}`);
    process.exit(1);
});
