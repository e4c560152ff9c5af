// Long runs ended from outside clean up after themselves: ./scripts/bench.sh, the soak and
// ./scripts/run.sh, each ended mid-run as a time-out, Ctrl-C or kill would end it, leave no process
// of theirs (the game-shaped process, its Wine programs, the browsers) and the bridge's port free.
// Each run carries a mark in its environment (TAVRIN_RUN_ID), which everything it starts inherits:
// that is how its processes are found. (node --test; CTest e2e_ending)
const assert = require("node:assert/strict");
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const { test } = require("node:test");
const { portTaken } = require("../../gamehost/runner/bridge");

const ROOT = path.resolve(__dirname, "..", "..");
const BUILD = process.env.TAVRIN_BUILD || path.join(ROOT, "build");
const MID_RUN_MS = 300000;
// Everything is to be gone within a few seconds; a machine busy with emulated Windows gets a few more.
const ENDED_WITHIN_MS = 15000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Processes that carry the mark, with their command lines. Wine's server, its own programs (the
 * desktop and services a run's first window may start, shared by the whole prefix) and the virtual
 * display live on between runs.
 */
function marked(mark) {
    const found = [];
    for (const entry of fs.readdirSync("/proc")) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            if (!fs.readFileSync(`/proc/${entry}/environ`, "utf8").split("\0").includes(`TAVRIN_RUN_ID=${mark}`)) continue;
            const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
            const state = stat.slice(stat.lastIndexOf(")") + 2).split(" ")[0];
            const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
            const command = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8").replace(/\0/g, " ").trim();
            if (state === "Z" || /^(wineserver|Xvfb)/.test(name) || /C:\\windows\\system32\\/i.test(command)) continue;
            found.push(`${entry} ${command}`);
        } catch (gone) {
            // it ended while we looked
        }
    }
    return found;
}

/** Mid-run: the game answers on the bridge's port and a browser of the run is up. */
async function midRun(mark, browser, exited) {
    const deadline = Date.now() + MID_RUN_MS;
    for (;;) {
        if (await portTaken() && marked(mark).some((line) => browser.test(line))) return;
        if (exited.done) throw new Error(`it ended before it was mid-run (code ${exited.code})`);
        if (Date.now() > deadline) throw new Error(`not mid-run within ${MID_RUN_MS / 1000} s`);
        await sleep(250);
    }
}

const CASES = [
    { name: "bench.sh in its pages phase, ended by a time-out (SIGTERM to its process group)",
        command: ["scripts/bench.sh", "--built", "pages"], env: { BUILD_DIR: BUILD }, browser: /chromium-72/,
        signal: "SIGTERM", toGroup: true },
    { name: "the soak, ended by Ctrl-C (SIGINT to its process group)",
        command: ["scripts/soak.sh", "--minutes", "10"], env: { TAVRIN_BUILD: BUILD }, browser: /chromium-72/,
        signal: "SIGINT", toGroup: true },
    { name: "run.sh with the real pages, ended by kill (SIGTERM to it alone)",
        command: ["scripts/run.sh", "--built"], env: { BUILD_DIR: BUILD }, browser: /\/usr\/lib\/chromium\/chromium/,
        signal: "SIGTERM", toGroup: false },
];

// Wine's server, its services and the virtual display are up before any run: they outlive runs.
const WINEPREFIX = process.env.WINEPREFIX || path.join(BUILD, "wine32");
execFileSync("bash", ["-c", `source "${ROOT}/scripts/lib/wine-env.sh"`], { env: { ...process.env, WINEPREFIX }, stdio: "ignore" });

for (const c of CASES) {
    test(c.name, { timeout: MID_RUN_MS + 60000 }, async () => {
        const mark = `ending-test-${process.pid}-${Date.now()}`;
        let output = "";
        const child = spawn(path.join(ROOT, c.command[0]), c.command.slice(1), {
            cwd: ROOT, detached: true, stdio: ["pipe", "pipe", "pipe"],
            env: { ...process.env, ...c.env, WINEPREFIX, TAVRIN_RUN_ID: mark },
        });
        for (const stream of [child.stdout, child.stderr]) stream.on("data", (chunk) => { output = (output + chunk).slice(-6000); });
        const exited = { done: false, code: null };
        const ended = new Promise((resolve) => child.once("exit", (code, signal) => {
            Object.assign(exited, { done: true, code: code === null ? signal : code });
            resolve();
        }));
        try {
            await midRun(mark, c.browser, exited);
            const signalledAt = Date.now();
            process.kill(c.toGroup ? -child.pid : child.pid, c.signal);
            const inTime = await Promise.race([ended.then(() => true), sleep(ENDED_WITHIN_MS).then(() => false)]);
            const tookMs = Date.now() - signalledAt;
            assert.ok(inTime, `still running ${ENDED_WITHIN_MS / 1000} s after ${c.signal}:\n${output}`);
            assert.deepEqual(marked(mark), [], `left running after ${tookMs} ms:\n${output}`);
            assert.equal(await portTaken(), false, "the bridge's port is still taken");
            console.log(`${c.name}: everything ended ${tookMs} ms after ${c.signal}`);
        } finally {
            if (!exited.done) process.kill(-child.pid, "SIGKILL");
            for (const line of marked(mark)) process.kill(Number(line.split(" ")[0]), "SIGKILL");
        }
    });
}
