#!/usr/bin/env node
// ESC to the pause menu where the player feels it: the real TavrinUI.dll in the runnable host, with
// its browser side (every browser a real page, shown and hidden as the host's model says), in
// Chromium 72 (the floor browser, headless) and in Debian's Chromium, RUNS openings and closings
// each. Times are taken on one clock, the wall clock in microseconds: the host stamps each key
// event it sends and each change of its browser model (with the frame and the start of its tick),
// the pages stamp what they draw (performance.timeOrigin + performance.now()).
//
//   the plug-in's part   ESC down in the game window -> the host's show call for the pause browser
//                        (goal: in the next tick, within 1 ms of the tick's start)
//   host to browser      the show call -> the page told it is shown: the runnable host's own
//                        hand-over to its browser side (a pipe, Node and DevTools), not the plug-in's
//   the page's part      shown -> the first frame that draws the main view with the focus on its
//                        first item (goal: the first frame after it is shown)
//   the whole            ESC down -> that frame; closing: ESC down -> the frame with the HUD back
//                        and the menu gone; beside the game's own frame (16.7 ms)
//
// Chromium 72 is headless only and cannot hide a window: its pages are told they are hidden
// (document.hidden and visibilitychange, gamehost/browser/browser-side.js) and still draw frames
// while "hidden", so its page's part is the page's own work from the moment it learns it is shown.
// Debian's Chromium minimises and restores a window, as a host hides and shows a browser.
//
// Usage: node scripts/bench_esc.js RESULTS.json     (TAVRIN_BUILD: the build folder)
// Rows have the fields of scripts/bench_report.py's table.
"use strict";
const fs = require("fs");
const path = require("path");
const { Game, BUILD, sleep } = require("../gamehost/runner/game");
const { endOnSignals } = require("../gamehost/runner/ending");
const { floorBrowserPath } = require("../tests/pages/support/floor-browser");

const RUNS = Number(process.env.BENCH_ESC_RUNS || 20);
const GAME_FRAME_MS = 1000 / 60;
const TICK_GOAL_MS = 1;
const WAIT_MS = 15000;
// Between presses: past the plug-in's 200 ms debounce, the menu settled, at another moment of the frame each time.
const PAUSE_BETWEEN_MS = 700;
const ESC_VK = 27;

const BROWSERS = [
    { name: "Chromium 72", key: "floor", chromium: () => ({ executable: floorBrowserPath(), args: ["--disable-gpu", "--disable-dev-shm-usage"] }) },
    { name: "Debian's Chromium", key: "debian", chromium: () => undefined },
];

// ---- In the pages ---------------------------------------------------------------------------

// Runs in the pause page and the HUD: each visibility change is a mark; a change to visible then
// counts the frames (animation frames, each run just before its frame is drawn) until the page is
// ready: the pause page's main view drawn with its texts and the focus on its first item, the HUD
// at its first frame.
function watchFrames(kind) {
    const now = () => performance.timeOrigin + performance.now();
    // What a frame still lacks: [] when the page is ready.
    const lacks = kind === "pause" ? () => {
        const first = document.getElementById("menu-continue");
        const main = document.getElementById("view-main");
        const missing = [];
        if (!first || !main || main.offsetParent === null || !first.textContent) missing.push("the main view");
        if (!document.hasFocus()) missing.push("the window's focus");
        else if (document.activeElement !== first) missing.push("the focus on Continue");
        return missing;
    } : () => [];
    const bench = { marks: [], waiting: [] };
    const settle = () => {
        bench.waiting = bench.waiting.filter((waiter) => {
            const mark = bench.marks.slice(waiter.from).find((m) => m.visible === waiter.visible && (!m.visible || m.readyAt !== null));
            if (mark) waiter.resolve(mark);
            return !mark;
        });
    };
    bench.waitFor = (visible, from) => new Promise((resolve) => {
        bench.waiting.push({ visible, from, resolve });
        settle();
    });
    document.addEventListener("visibilitychange", () => {
        const mark = { visible: !document.hidden, at: now(), frames: 0, readyAt: null, readyFrame: null, lacked: [] };
        bench.marks.push(mark);
        if (!mark.visible) {
            settle();
            return;
        }
        const look = () => {
            mark.frames++;
            const missing = lacks();
            mark.lacked.push(...missing.filter((what) => !mark.lacked.includes(what)));
            if (!missing.length) {
                mark.readyAt = now();
                mark.readyFrame = mark.frames;
                settle();
            } else if (!document.hidden && mark.frames < 600) {
                requestAnimationFrame(look);
            }
        };
        requestAnimationFrame(look);
    });
    window.__escBench = bench;
}

// ---- One browser --------------------------------------------------------------------------

const us = (a, b) => (a - b) / 1000; // microseconds apart, in ms

async function measureBrowser(browser, folder) {
    process.stderr.write(`bench: esc: ${browser.name}\n`);
    const events = [];
    const game = await Game.start(folder, { browserSide: { chromium: browser.chromium() } });
    const listener = (event) => {
        if ((event.ev === "keySent" && event.vk === ESC_VK && event.down) ||
            (event.ev === "view" && ["pause", "hud"].includes(event.browser.name) && ["shown", "hidden"].includes(event.change))) {
            events.push(event);
        }
    };
    game.eventListeners.add(listener);
    const runs = [];
    try {
        // In the game: the loading screen has gone (its time-out), the HUD is up, ESC is enabled.
        for (const line of ["clock +61000", "expect browser loading hidden within 15000", "expect browser hud ready within 15000",
            "http /action?name=enable_esc"]) {
            await game.send(line);
        }
        const side = game.side;
        const pages = {};
        for (const name of ["pause", "hud"]) {
            const page = side.pages.get(name);
            await page.chain;
            await side.cdp.evaluate(page.session, `(${watchFrames})(${JSON.stringify(name)})`);
            pages[name] = page;
        }
        const marks = async (name) => side.cdp.evaluate(pages[name].session, "window.__escBench.marks.length");
        const waitMark = (name, visible, from) => Promise.race([
            side.cdp.evaluate(pages[name].session, `window.__escBench.waitFor(${visible}, ${from})`),
            sleep(WAIT_MS).then(() => { throw new Error(`${name} was not ${visible ? "drawn" : "hidden"} within ${WAIT_MS} ms`); }),
        ]);
        const hostEvent = (test, from) => events.slice(from).find(test);
        const waitHost = async (test, from) => {
            const deadline = Date.now() + WAIT_MS;
            for (;;) {
                const found = hostEvent(test, from);
                if (found) return found;
                if (Date.now() > deadline) throw new Error("the host did not report the change");
                await sleep(10);
            }
        };
        const viewChange = (name, change) => (event) => event.ev === "view" && event.browser.name === name && event.change === change;
        await sleep(2000);
        for (let run = 0; run < RUNS; run++) {
            // Opening.
            let from = events.length;
            const pauseFrom = await marks("pause");
            await game.send("press ESC");
            const shownMark = await waitMark("pause", true, pauseFrom);
            const key = await waitHost((event) => event.ev === "keySent", from);
            const shown = await waitHost(viewChange("pause", "shown"), from);
            const opening = {
                plugin: us(shown.atUs, key.atUs),
                inTick: us(shown.atUs, shown.tickAtUs),
                // Of that, the host's own handling of the table calls (its events, its repaint).
                hostInTick: shown.hostInTickUs / 1000,
                ticksLater: shown.frame - key.frame,
                toBrowser: shownMark.at - shown.atUs / 1000,
                page: shownMark.readyAt - shownMark.at,
                pageFrames: shownMark.readyFrame,
                // What the frames before it lacked, and whether the host's focus call had reached
                // the browser side by then (it follows the show call as a command of its own).
                lacked: shownMark.lacked,
                whole: shownMark.readyAt - key.atUs / 1000,
            };
            await sleep(PAUSE_BETWEEN_MS + 37 * (run % 5));

            // Closing.
            from = events.length;
            const hudFrom = await marks("hud");
            const pauseHiddenFrom = await marks("pause");
            await game.send("press ESC");
            const hudMark = await waitMark("hud", true, hudFrom);
            const goneMark = await waitMark("pause", false, pauseHiddenFrom);
            const closeKey = await waitHost((event) => event.ev === "keySent", from);
            const hidden = await waitHost(viewChange("pause", "hidden"), from);
            const closing = {
                plugin: us(hidden.atUs, closeKey.atUs),
                inTick: us(hidden.atUs, hidden.tickAtUs),
                ticksLater: hidden.frame - closeKey.frame,
                page: hudMark.readyAt - hudMark.at,
                whole: Math.max(hudMark.readyAt, goneMark.at) - closeKey.atUs / 1000,
            };
            runs.push({ opening, closing });
            await sleep(PAUSE_BETWEEN_MS + 53 * (run % 3));
        }
    } finally {
        game.eventListeners.delete(listener);
        await game.close();
    }
    return { browser: browser.name, version: browser.key, runs };
}

// ---- Rows -----------------------------------------------------------------------------------

const sortedOf = (values) => values.slice().sort((a, b) => a - b);
const medianOf = (values) => sortedOf(values)[Math.floor(values.length / 2)];
const worstOf = (values) => Math.max(...values);
const round = (value) => (value === null || value === undefined || !isFinite(value) ? null : Number(value.toFixed(3)));

function row(fields) {
    const r = Object.assign({ unit: "ms", median: null, p99: null, worst: null, baseline: "", baseline_median: null, ratio: null,
        target: "", ok: null, note: "", table: "esc" }, fields);
    for (const key of ["median", "p99", "worst", "baseline_median", "ratio"]) r[key] = round(r[key]);
    return r;
}

function rows(results) {
    const out = [];
    for (const result of results) {
        const b = result.browser;
        if (result.error) {
            out.push(row({ path: `ESC to the menu (${b})`, ok: false, note: result.error }));
            continue;
        }
        const open = result.runs.map((r) => r.opening);
        const close = result.runs.map((r) => r.closing);
        const pick = (list, key) => list.map((entry) => entry[key]);
        const stat = (values) => ({ median: medianOf(values), p99: worstOf(values), worst: worstOf(values) });
        const inNextTick = open.every((o) => o.ticksLater === 1);
        // The plug-in's own time in its tick: from the tick's start to the show call, less the host's own work in between.
        const own = open.map((o) => o.inTick - o.hostInTick);
        const ownWorst = worstOf(own);
        const ticks = [...new Set(pick(open, "ticksLater"))].sort().join(", ");
        out.push(row({ path: `ESC to the menu: the plug-in's part (${b})`, ...stat(pick(open, "plugin")),
            target: `next tick + ${TICK_GOAL_MS} ms`, ok: inNextTick && ownWorst <= TICK_GOAL_MS, tick_worst_ms: ownWorst,
            in_next_tick: inNextTick,
            note: `key-down to the show call, ticks after the key: ${ticks}; in its tick the plug-in's own time to the call ` +
                `${medianOf(own).toFixed(3)} ms (worst ${ownWorst.toFixed(3)}), the runnable host's handling of the calls before ` +
                `it ${medianOf(pick(open, "hostInTick")).toFixed(3)} ms` }));
        out.push(row({ path: `ESC to the menu: host to browser (${b})`, ...stat(pick(open, "toBrowser")),
            note: "the runnable host's own hand-over (pipe, Node, DevTools), not the plug-in's; a host in the game's process has none" }));
        const frames = pick(open, "pageFrames");
        const late = open.filter((o) => o.pageFrames > 1);
        const lacked = [...new Set(late.flatMap((o) => o.lacked))];
        out.push(row({ path: `ESC to the menu: the page's part (${b})`, ...stat(pick(open, "page")),
            target: "first frame after shown", ok: frames.every((f) => f === 1),
            note: `shown to the frame with the main view and the focus on Continue; frames: ${[...new Set(frames)].sort().join(", ")}` +
                (late.length ? `; ${late.length} of ${open.length} waited for ${lacked.join(" and ")}` : "") }));
        out.push(row({ path: `ESC to the menu, the whole (${b})`, ...stat(pick(open, "whole")),
            baseline: "the game's frame", baseline_median: GAME_FRAME_MS,
            note: `${open.length} openings, key-down to the frame with the menu` }));
        const closeTicks = [...new Set(pick(close, "ticksLater"))].sort().join(", ");
        out.push(row({ path: `ESC to close the menu, the whole (${b})`, ...stat(pick(close, "whole")),
            baseline: "the game's frame", baseline_median: GAME_FRAME_MS,
            note: `${close.length} closings, key-down to the frame with the HUD back and the menu gone; the hide call ` +
                `${medianOf(pick(close, "plugin")).toFixed(2)} ms after the key (ticks after it: ${closeTicks}); the HUD's first frame ` +
                `${medianOf(pick(close, "page")).toFixed(2)} ms after it is shown` }));
    }
    return out;
}

async function run(resultsPath) {
    const results = [];
    for (const browser of BROWSERS) {
        try {
            results.push(await measureBrowser(browser, path.join(BUILD, "bench", `esc-${browser.key}`)));
        } catch (error) {
            process.stderr.write(`bench: esc: ${browser.name}: ${error.message}\n`);
            results.push({ browser: browser.name, error: error.message });
        }
    }
    const report = { runs: RUNS, results, rows: rows(results) };
    fs.writeFileSync(resultsPath, JSON.stringify(report, null, 1));
    return results.some((result) => result.error) ? 1 : 0;
}

if (require.main === module) {
    const resultsPath = process.argv[2];
    if (!resultsPath) {
        process.stderr.write("usage: node scripts/bench_esc.js RESULTS.json\n");
        process.exit(2);
    }
    endOnSignals({ say: (text) => process.stderr.write(`bench: esc: ${text}\n`) });
    run(path.resolve(resultsPath)).then((code) => process.exit(code), (error) => {
        process.stderr.write(`bench: esc: ${error.stack || error}\n`);
        process.exit(1);
    });
}

module.exports = { rows };
