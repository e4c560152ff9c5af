// What a run has started, ended when the run ends, however it ends. The game (gta_sa.exe under
// Wine) and the browsers each run in a process group of their own, so a signal that ends this
// process does not reach them: every such group is tracked here, and killed when this process
// exits, and at once when a script that asked for it (endOnSignals) gets SIGINT, SIGTERM or SIGHUP.
//
// A script that ends on signals also marks its run (TAVRIN_RUN_ID in the environment, which
// everything it starts inherits, as scripts/lib/ending.sh does for the shell scripts): whatever still
// carries the mark once the tracked groups are gone is killed too.
const fs = require("fs");
const { BRIDGE_PORT, portTaken } = require("./bridge");

const GROUP_WAIT_MS = 3000;
const SIGNAL_NUMBERS = { SIGHUP: 1, SIGINT: 2, SIGTERM: 15 };

/** @type {Map<number, string>} process group -> what it is */
const groups = new Map();
let exitHookInstalled = false;
let signalsHandled = false;
// Whether this process heads the marked run (its parent does not carry the mark): only the head
// sweeps, so that a script started by a marked shell script leaves that script's own ending alone.
let headsRun = false;

function killGroup(group) {
    try {
        process.kill(-group, "SIGKILL");
    } catch (gone) {
        // it has ended already
    }
}

/**
 * Tracks a process group (a child started with `detached: true` leads its own). Returns the
 * function that forgets it again once it has ended by itself.
 * @param {number} group
 * @param {string} what
 */
function trackGroup(group, what) {
    if (!exitHookInstalled) {
        exitHookInstalled = true;
        process.on("exit", () => { for (const tracked of groups.keys()) killGroup(tracked); });
    }
    groups.set(group, what);
    return () => groups.delete(group);
}

/** Members of the group still running (zombies waiting to be reaped do not count). */
function liveMembers(group) {
    const live = [];
    for (const entry of readProc()) {
        const stat = readStat(entry);
        if (stat && stat.pgrp === group && stat.state !== "Z" && stat.state !== "X") live.push(Number(entry));
    }
    return live;
}

function readProc() {
    try {
        return fs.readdirSync("/proc").filter((entry) => /^\d+$/.test(entry));
    } catch (noProc) {
        return [];
    }
}

/** "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses. */
function readStat(pid) {
    let text;
    try {
        text = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    } catch (gone) {
        return null;
    }
    const [state, ppid, pgrp] = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return { state, ppid: Number(ppid), pgrp: Number(pgrp), name: text.slice(text.indexOf("(") + 1, text.lastIndexOf(")")) };
}

/**
 * Wine's server, its own programs (the desktop and its services, started by a run's first window but
 * shared by every Wine program of the prefix) and the virtual display live on between runs: they
 * carry a run's mark when that run started them, yet they are not the run's.
 */
function isRunOwn(name, pid) {
    if (/^(wineserver|Xvfb)/.test(name)) return false;
    try {
        return !/C:\\windows\\system32\\/i.test(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8"));
    } catch (gone) {
        return false;
    }
}

function carriesMark(pid, mark) {
    try {
        return fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`TAVRIN_RUN_ID=${mark}`);
    } catch (gone) {
        return false;
    }
}

/** Processes carrying this run's mark, less this one and its ancestors (the mark may come from above). */
function markedProcesses(mark) {
    const keep = new Set();
    for (let pid = process.pid; pid > 1;) {
        keep.add(pid);
        const stat = readStat(pid);
        if (!stat) break;
        pid = stat.ppid;
    }
    const marked = [];
    for (const entry of readProc()) {
        const pid = Number(entry);
        if (keep.has(pid)) continue;
        if (!carriesMark(pid, mark)) continue;
        const stat = readStat(pid);
        if (!stat || stat.state === "Z" || !isRunOwn(stat.name, pid)) continue;
        marked.push(pid);
    }
    return marked;
}

/** Kills every tracked group and whatever else carries the run's mark; waits until they are gone and the bridge's port is free. */
async function endEverything() {
    for (const group of groups.keys()) killGroup(group);
    const deadline = Date.now() + GROUP_WAIT_MS;
    while ([...groups.keys()].some((group) => liveMembers(group).length) && Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const mark = process.env.TAVRIN_RUN_ID;
    if (mark && headsRun) {
        for (const pid of markedProcesses(mark)) {
            try {
                process.kill(pid, "SIGKILL");
            } catch (gone) {
                // it has ended already
            }
        }
    }
    // The game's sockets close once Wine's server has seen the process go.
    while (await portTaken(BRIDGE_PORT) && Date.now() < deadline + GROUP_WAIT_MS) {
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

/**
 * From now on SIGINT, SIGTERM and SIGHUP end this process and everything it started (the tracked
 * groups; and whatever carries the run's mark, when this process heads the run). With
 * `gracefully`, the first signal asks for a clean end first (the game closed as the player closes
 * it): a promise that resolves once the script has ended its run and is about to exit by itself.
 * If it rejects, or takes longer than graceMs, or a second signal comes, everything ends at once.
 * @param {{gracefully?: function(): Promise<void>, graceMs?: number, say?: function(string): void}} [options]
 */
function endOnSignals({ gracefully = null, graceMs = 5000, say = (text) => process.stderr.write(text + "\n") } = {}) {
    if (signalsHandled) return;
    signalsHandled = true;
    if (!process.env.TAVRIN_RUN_ID) process.env.TAVRIN_RUN_ID = `node-${process.pid}-${Date.now()}`;
    headsRun = !carriesMark(process.ppid, process.env.TAVRIN_RUN_ID);
    let ending = false;
    const hardEnd = async (signal) => {
        await endEverything();
        process.exit(128 + SIGNAL_NUMBERS[signal]);
    };
    for (const signal of Object.keys(SIGNAL_NUMBERS)) {
        process.on(signal, () => {
            if (ending || !gracefully) {
                if (!ending) say(`ended by ${signal}: ending the game and the browsers`);
                ending = true;
                hardEnd(signal);
                return;
            }
            ending = true;
            // Ended in time, the script exits by itself; otherwise everything is ended now.
            const late = new Promise((resolve, reject) => setTimeout(() => reject(new Error("late")), graceMs).unref());
            Promise.race([Promise.resolve().then(gracefully), late]).catch(() => hardEnd(signal));
        });
    }
}

module.exports = { trackGroup, endOnSignals, endEverything, markedProcesses, isRunOwn };
