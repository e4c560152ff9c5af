#!/usr/bin/env node
// What the plug-in's pages cost the game, measured in the floor browser (Chromium 72, the engine
// players' clients embed) against the real TavrinUI.dll in the runnable host: the browser's own
// accounting of script, style and layout time while a page sits idle, every DOM write a mutation
// observer over the whole document sees, the bridge requests and their bytes (DevTools' network
// events), and the pause page's first paint from file:/// beside a blank page's in the same run.
//
// Usage: node scripts/bench-pages.js RESULTS.json
//   TAVRIN_BUILD  the build folder whose gamehost/ holds the game (scripts/bench.sh: build-release)
//   BENCH_PAGES_TRACE=1  also writes DevTools traces (idle pause menu, one pause page load) beside
//                        RESULTS.json, to find where the time goes
// Rows have the fields of scripts/bench_report.py's table.
"use strict";
const fs = require("fs");
const path = require("path");
const { fileURLToPath, pathToFileURL } = require("url");
const { Game, BUILD, ROOT, sleep } = require("../tests/pages/support/game");
const { launchFloorBrowser } = require("../tests/pages/support/floor-browser");
const { observeWrites, takeWrites } = require("../tests/pages/support/dom-writes");
const { startStaticServer } = require("../gamehost/browser/static-server");
const { endOnSignals } = require("../gamehost/runner/ending");

const IDLE_MS = 10000;
const SETTLE_MS = 1500;
// The HUD and the loading screen stay up for many seconds; their first seconds after a load, when
// the browser compiles the page's code as it first runs, are not what they cost while shown.
const LOADED_PAGE_SETTLE_MS = 5000;
// How long the pause page reads the state at its full pace after an opening (pages/pause/app.js).
const MENU_IN_USE_MS = 5000;
const PAINT_RUNS = 9;
const LATENCY_RUNS = 15;
const JUMP = 12;
// The event stream's goals: an idle page's median second, and a change to the page's DOM.
const STREAM_IDLE_GOAL_MS_PER_S = 0.3;
const LOADING_IDLE_GOAL_MS_PER_S = 1;
const CHANGE_TO_DOM_GOAL_MS = 60;
const BRIDGE = "http://127.0.0.1:47651/";
const LOCAL_ORIGIN = "http://tavrinui";
/** The benchmark's own requests to the bridge, as a tool: no Origin, its name in X-TavrinUI-Client. */
const BENCH_TOOL = { "X-TavrinUI-Client": "bench" };
/** The runnable host's game window. */
const WINDOW = { width: 800, height: 600 };
const IDLE_GOAL_MS_PER_S = 2;
const POLL_LIMIT_PER_S = 8.4;
const PAINT_RATIO_GOAL = 2;
const PAUSE_BYTES_GOAL_KB = 120;
// One line of text on the browser's default background: the least a page can paint.
const BLANK_PAGE = "<!doctype html>\n<meta charset=\"utf-8\">\n<title>blank</title>\n<p>.</p>\n";
// The bridge client alone, watching the state as the pause menu does and showing nothing: what the
// polling itself costs. It lies beside pages/ in the game folder and takes the run's secret as the
// pause page does.
const POLLER_PAGE = "<!doctype html>\n<meta charset=\"utf-8\">\n<meta name=\"tavrinui-bridge\" content=\"secret\">\n" +
    "<title>poller</title>\n<p>.</p>\n<script src=\"cef/lib/tavrin-bridge.js\"></script>\n" +
    "<script>TavrinBridge.watchState(function () {});</script>\n";

function row(fields) {
    const r = Object.assign({ unit: "", median: null, p99: null, baseline: "", baseline_median: null, ratio: null,
        target: "", ok: null, note: "" }, fields);
    if (r.ratio === null && r.median !== null && r.baseline_median) r.ratio = r.median / r.baseline_median;
    return r;
}

const median = (values) => {
    const sorted = values.slice().sort((a, b) => a - b);
    return sorted.length ? sorted[Math.floor(sorted.length / 2)] : null;
};
const round = (value, digits = 2) => Number(value.toFixed(digits));

// ---- In the page --------------------------------------------------------------------------------

// Runs in every pause page before its own scripts: the time of the first frame that shows the
// main view with its texts (requestAnimationFrame runs just before that frame is painted).
function watchMenuTexts() {
    const look = () => {
        const button = document.getElementById("menu-continue");
        if (button && button.textContent) window.__benchMenuFrame = performance.now();
        else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
}

// ---- Measurements -----------------------------------------------------------------------------

/** Bridge requests of a page (DevTools network events): when, and the bytes each moved. */
function watchBridgeRequests(page) {
    const requests = new Map();
    const client = page._client;
    client.on("Network.requestWillBeSent", (event) => {
        if (!event.request.url.startsWith(BRIDGE)) return;
        const url = new URL(event.request.url);
        // The request line and headers as sent; Chromium adds Host and Connection itself.
        const headers = Object.assign({ Host: url.host, Connection: "keep-alive" }, event.request.headers);
        const sent = `GET ${url.pathname}${url.search} HTTP/1.1\r\n` +
            Object.keys(headers).map((name) => `${name}: ${headers[name]}\r\n`).join("") + "\r\n";
        requests.set(event.requestId, { at: Date.now(), path: url.pathname, sentBytes: Buffer.byteLength(sent), receivedBytes: null, bodyBytes: null });
    });
    client.on("Network.responseReceived", (event) => {
        const request = requests.get(event.requestId);
        if (request && event.response.requestHeadersText) request.sentBytes = Buffer.byteLength(event.response.requestHeadersText);
    });
    client.on("Network.dataReceived", (event) => {
        const request = requests.get(event.requestId);
        if (request) request.bodyBytes = (request.bodyBytes || 0) + event.dataLength;
    });
    client.on("Network.loadingFinished", (event) => {
        const request = requests.get(event.requestId);
        if (request) request.receivedBytes = event.encodedDataLength;
    });
    return {
        between: (from, to) => [...requests.values()].filter((request) => request.at >= from && request.at < to),
    };
}

/**
 * A page left alone for IDLE_MS: script, style and layout time per second (Performance.getMetrics,
 * read every second), the DOM writes and the bridge requests of that time.
 */
async function measureIdle(page, bridgeRequests, tracePath) {
    await page.evaluate(observeWrites);
    if (tracePath) await page.tracing.start({ path: tracePath, categories: ["devtools.timeline", "v8.execute", "blink.user_timing"] });
    const samples = [await page.metrics()];
    const startedAt = Date.now();
    while (Date.now() - startedAt < IDLE_MS) {
        await sleep(Math.min(1000, IDLE_MS - (Date.now() - startedAt)));
        samples.push(await page.metrics());
    }
    const endedAt = Date.now();
    if (tracePath) await page.tracing.stop();
    const writes = await page.evaluate(takeWrites);
    const busy = (m) => m.ScriptDuration + m.RecalcStyleDuration + m.LayoutDuration;
    const perSecond = (a, b, value) => ((value(b) - value(a)) * 1000) / (b.Timestamp - a.Timestamp);
    const first = samples[0];
    const last = samples[samples.length - 1];
    const seconds = [];
    for (let i = 1; i < samples.length; i++) seconds.push(perSecond(samples[i - 1], samples[i], busy));
    const requests = bridgeRequests ? bridgeRequests.between(startedAt, endedAt) : [];
    return {
        msPerSecond: perSecond(first, last, busy),
        worstSecond: Math.max(...seconds),
        medianSecond: median(seconds),
        script: perSecond(first, last, (m) => m.ScriptDuration),
        style: perSecond(first, last, (m) => m.RecalcStyleDuration),
        layout: perSecond(first, last, (m) => m.LayoutDuration),
        task: perSecond(first, last, (m) => m.TaskDuration),
        seconds: last.Timestamp - first.Timestamp,
        eachSecond: seconds.map((value) => round(value, 3)),
        writes,
        requests,
    };
}

function idleNote(idle) {
    return `script ${idle.script.toFixed(2)} + style ${idle.style.toFixed(2)} + layout ${idle.layout.toFixed(2)} ms/s ` +
        `(all of the renderer's tasks ${idle.task.toFixed(1)} ms/s); median second ${idle.medianSecond.toFixed(2)}`;
}

/** The paint timing of one fresh load of `url` in a new tab, and which local files it read. */
async function loadOnce(browser, url, { watchMenu } = {}) {
    const page = await browser.newPage();
    try {
        const files = new Set();
        page._client.on("Network.requestWillBeSent", (event) => {
            if (event.request.url.startsWith("file:")) files.add(event.request.url.replace(/#.*$/, ""));
        });
        if (watchMenu) await page.evaluateOnNewDocument(watchMenuTexts);
        await page.goto(url, { waitUntil: "load" });
        await page.waitForFunction(() => performance.getEntriesByName("first-contentful-paint").length > 0 &&
            (!document.getElementById("menu-continue") || window.__benchMenuFrame !== undefined), { timeout: 10000 });
        const timing = await page.evaluate(() => ({
            firstPaint: performance.getEntriesByName("first-paint")[0].startTime,
            firstContentfulPaint: performance.getEntriesByName("first-contentful-paint")[0].startTime,
            menuFrame: window.__benchMenuFrame === undefined ? null : window.__benchMenuFrame,
        }));
        return Object.assign(timing, { files: [...files] });
    } finally {
        await page.close();
    }
}

async function firstPaints(browser, pauseUrl, blankUrl) {
    const pause = [];
    const blank = [];
    // A load of each first, so that neither pays for the browser's own first start of a page.
    await loadOnce(browser, blankUrl);
    await loadOnce(browser, pauseUrl, { watchMenu: true });
    for (let run = 0; run < PAINT_RUNS; run++) {
        blank.push(await loadOnce(browser, blankUrl));
        pause.push(await loadOnce(browser, pauseUrl, { watchMenu: true }));
    }
    const files = pause[0].files.map((url) => fileURLToPath(url));
    const bytes = files.reduce((sum, file) => sum + fs.statSync(file).size, 0);
    return {
        pause: pause.map((load) => load.firstPaint),
        pauseContentful: pause.map((load) => load.firstContentfulPaint),
        pauseMenu: pause.map((load) => load.menuFrame),
        blank: blank.map((load) => load.firstPaint),
        files: files.map((file) => path.relative(path.join(ROOT, "pages"), fs.realpathSync(file))),
        bytes,
    };
}

// A page that meets no EventSource polls, as it does with a plug-in from before the event stream.
function hideEventSource() {
    Object.defineProperty(window, "EventSource", { value: undefined });
}

async function openPage(browser, url, { polling = false } = {}) {
    const page = await browser.newPage();
    const bridgeRequests = watchBridgeRequests(page);
    if (polling) await page.evaluateOnNewDocument(hideEventSource);
    await page.goto(url, { waitUntil: "load" });
    return { page, bridgeRequests };
}

// ---- From a change to the page's DOM ------------------------------------------------------------

// Runs in the page: notes when the text of the first element matching `selector` changes.
function noteTextChanges(selector) {
    window.__benchShown = [];
    const element = document.querySelector(selector);
    new MutationObserver(() => window.__benchShown.push({ text: element.textContent, at: Date.now() }))
        .observe(element, { childList: true, characterData: true, subtree: true });
}

/** Waits until the watched element shows `text`; the wall-clock time it first did. */
async function shownAt(page, text) {
    await page.waitForFunction((wanted) => window.__benchShown.some((entry) => entry.text === wanted), { timeout: 10000 }, text);
    return page.evaluate((wanted) => window.__benchShown.find((entry) => entry.text === wanted).at, text);
}

/**
 * A setting changed by a tool, LATENCY_RUNS times: from the request to the page's Settings view
 * showing the value the game holds.
 */
async function settingToDom(page, game) {
    await page.evaluate(noteTextChanges, "[data-setting='brightness'] output");
    const times = [];
    for (let run = 0; run < LATENCY_RUNS; run++) {
        const before = (await game.state()).settings.brightness;
        const wanted = before >= 50 ? 20 + run : 80 - run;
        await page.evaluate(() => { window.__benchShown = []; });
        const sentAt = Date.now();
        const answer = await game.bridge(`/setting?name=brightness&value=${wanted}`, BENCH_TOOL);
        if (answer.status !== 200) throw new Error(`the setting was refused: ${answer.status} ${answer.body}`);
        await page.waitForFunction((old) => window.__benchShown.some((entry) => entry.text !== old), { timeout: 10000 }, String(before));
        const shown = await page.evaluate((old) => window.__benchShown.find((entry) => entry.text !== old), String(before));
        times.push(shown.at - sentAt);
        // Apart from the plug-in's rebuild pace, so that each change meets it at another moment.
        await sleep(150 + 37 * (run % 4));
    }
    return times;
}

/**
 * A key captured through the keyboard hook, LATENCY_RUNS times: from the key pressed in the game
 * window to the page's Controls view showing it in the slot (the capture, then the binding).
 */
async function capturedKeyToDom(page, game) {
    const slot = `.slot[data-action='${JUMP}'][data-type='0']`;
    await page.click("#menu-controls");
    await page.waitForFunction((selector) => document.querySelector(selector) && document.querySelector(selector).offsetParent !== null,
        { timeout: 10000 }, slot);
    await page.evaluate(noteTextChanges, slot);
    const times = [];
    const enabledBefore = game.log().filter((line) => line === "[CAPTURE] Keyboard capture enabled.").length;
    const disabledBefore = game.log().filter((line) => line === "[CAPTURE] Capture disabled.").length;
    for (let run = 0; run < LATENCY_RUNS; run++) {
        const key = (await page.$eval(slot, (element) => element.textContent)) === "K" ? "L" : "K";
        await page.evaluate(() => { window.__benchShown = []; });
        await page.focus(slot);
        await page.keyboard.press("Enter");
        await game.waitForLog("[CAPTURE] Keyboard capture enabled.", 10000, enabledBefore + run + 1);
        const pressedAt = Date.now();
        game.send(`press ${key}`);
        times.push((await shownAt(page, key)) - pressedAt);
        await game.waitForLog("[CAPTURE] Capture disabled.", 10000, disabledBefore + run + 1);
        await page.waitForFunction(() => document.getElementById("capture-overlay").hidden, { timeout: 10000 });
        await sleep(100 + 37 * (run % 4));
    }
    return times;
}

/**
 * The pause menu (open in the game) in one page: its main view and its Settings view left alone,
 * one setting changed from outside (the DOM writes), the latencies above.
 */
async function measurePause(browser, game, pauseUrl, polling, trace, out) {
    const pause = await openPage(browser, pauseUrl, { polling });
    const measured = {};
    await pause.page.waitForFunction(() => document.body.getAttribute("data-menu-generation") === "1" &&
        document.getElementById("view-main").offsetParent !== null, { timeout: 10000 });
    // Just shown, the menu is in use: a polling page reads the state at its full pace for a while.
    const openedAt = Date.now();
    await sleep(MENU_IN_USE_MS - 1000);
    measured.inUse = { seconds: (Date.now() - openedAt - 500) / 1000, requests: pause.bridgeRequests.between(openedAt + 500, Date.now()) };
    await sleep(1000 + SETTLE_MS);
    measured.main = await measureIdle(pause.page, pause.bridgeRequests,
        trace ? path.join(out, `pages-trace-pause-idle${polling ? "-polling" : ""}.json`) : null);
    measured.main.errors = await pause.page.evaluate(() => document.getElementById("offline-banner").hidden ? [] : ["offline"]);

    await pause.page.click("#menu-settings");
    await pause.page.waitForFunction(() => document.getElementById("view-settings").offsetParent !== null, { timeout: 10000 });
    await sleep(MENU_IN_USE_MS + SETTLE_MS);
    measured.settings = await measureIdle(pause.page, pause.bridgeRequests);

    // One setting changed from outside, as the game would: only its own row may change.
    const before = (await game.state()).settings.brightness;
    const wanted = before >= 50 ? 20 : 80;
    await pause.page.evaluate(observeWrites);
    const changed = await game.bridge(`/setting?name=brightness&value=${wanted}`, BENCH_TOOL);
    if (changed.status !== 200) throw new Error(`the setting was refused: ${changed.status} ${changed.body}`);
    let shown = String(before);
    for (const deadline = Date.now() + 5000; shown === String(before) && Date.now() < deadline; await sleep(50)) {
        shown = String((await game.state()).settings.brightness);
    }
    await pause.page.waitForFunction((text) => document.querySelector("[data-setting='brightness'] output").textContent === text,
        { timeout: 10000 }, shown);
    await sleep(SETTLE_MS);
    measured.settingChange = { from: before, to: Number(shown), writes: await pause.page.evaluate(takeWrites) };

    measured.settingToDom = await settingToDom(pause.page, game);
    // From the main view, as a player goes to Controls.
    await pause.page.reload({ waitUntil: "load" });
    await pause.page.waitForFunction(() => document.getElementById("view-main").offsetParent !== null, { timeout: 10000 });
    measured.keyToDom = await capturedKeyToDom(pause.page, game);
    await pause.page.close();
    return measured;
}

// ---- The run ----------------------------------------------------------------------------------

async function run(resultsPath) {
    const out = path.dirname(resultsPath);
    const trace = process.env.BENCH_PAGES_TRACE === "1";
    fs.mkdirSync(out, { recursive: true });
    const blankFile = path.join(out, "blank.html");
    fs.writeFileSync(blankFile, BLANK_PAGE);
    const blankUrl = pathToFileURL(blankFile).href;

    const server = await startStaticServer({ tavrinui: path.join(ROOT, "pages") });
    const browser = await launchFloorBrowser({ hostResolverRules: `MAP tavrinui 127.0.0.1:${server.port}`, viewport: WINDOW });
    let game = null;
    const result = { window: WINDOW, idle_ms: IDLE_MS, browser: await browser.version() };
    try {
        game = await Game.start(path.join(BUILD, "bench", "pages-game"));
        const pauseUrl = game.pauseAddress();

        process.stderr.write("bench: pages: first paint of the pause page and of a blank page\n");
        result.paint = await firstPaints(browser, pauseUrl, blankUrl);

        process.stderr.write("bench: pages: a blank page, idle\n");
        const blank = await openPage(browser, blankUrl);
        result.blank = await measureIdle(blank.page, null);
        await blank.page.close();

        process.stderr.write("bench: pages: the bridge client alone, polling\n");
        const pollerFile = path.join(game.folder, "poller.html");
        fs.writeFileSync(pollerFile, POLLER_PAGE);
        const poller = await openPage(browser, pathToFileURL(pollerFile).href + new URL(pauseUrl).hash, { polling: true });
        await sleep(SETTLE_MS);
        result.poller = await measureIdle(poller.page, poller.bridgeRequests);
        await poller.page.close();

        process.stderr.write("bench: pages: the bridge client alone, streaming\n");
        const streamer = await openPage(browser, pathToFileURL(pollerFile).href + new URL(pauseUrl).hash);
        await sleep(SETTLE_MS);
        result.streamer = await measureIdle(streamer.page, streamer.bridgeRequests);
        await streamer.page.close();

        if (trace) {
            const loading = await browser.newPage();
            await loading.tracing.start({ path: path.join(out, "pages-trace-pause-load.json"),
                categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "v8.execute", "blink.user_timing", "loading"] });
            await loading.goto(pauseUrl, { waitUntil: "load" });
            await sleep(500);
            await loading.tracing.stop();
            await loading.close();
        }
        const answer = await game.bridge("/action?name=enable_esc", BENCH_TOOL);
        if (answer.status !== 200) throw new Error(`enable_esc answered ${answer.status}`);
        await game.send("press ESC");
        await game.waitForLog("[MENU] OPEN. generation=1 ");
        for (const polling of [false, true]) {
            process.stderr.write(`bench: pages: the pause menu open (${polling ? "polling" : "the stream"}): idle, a setting, a key\n`);
            result[polling ? "pausePolling" : "pause"] = await measurePause(browser, game, pauseUrl, polling, trace, out);
        }

        for (const name of ["hud", "loading"]) {
            for (const polling of [false, true]) {
                process.stderr.write(`bench: pages: the ${name === "hud" ? "HUD" : "loading screen"} (${polling ? "polling" : "the stream"}), idle\n`);
                const opened = await openPage(browser, `${LOCAL_ORIGIN}/${name}/index.html`, { polling });
                await sleep(LOADED_PAGE_SETTLE_MS);
                result[name + (polling ? "Polling" : "")] = await measureIdle(opened.page, opened.bridgeRequests);
                await opened.page.close();
            }
        }
    } finally {
        if (game) await game.close();
        await browser.close();
        await server.close();
    }
    result.rows = rows(result);
    fs.writeFileSync(resultsPath, JSON.stringify(result, null, 1));
}

function rows(result) {
    const blank = result.blank;
    // The client alone is a yardstick for the pages, not a page: it has no goal of its own.
    const idleRow = (name, idle, extra, yardstick) => row({
        path: `page: ${name}, idle`, unit: "ms/s", median: idle.msPerSecond, p99: idle.worstSecond,
        baseline: "blank page, idle", baseline_median: blank.msPerSecond, target: yardstick ? "" : `<= ${IDLE_GOAL_MS_PER_S} ms/s`,
        ok: yardstick ? null : idle.msPerSecond <= IDLE_GOAL_MS_PER_S, note: idleNote(idle) + (extra ? "; " + extra : ""),
    });
    // Through the stream the goal is each page's median second (its clock ticks once a minute).
    const streamRow = (name, idle, goal) => row({
        path: `page: ${name}, idle (stream)`, unit: "ms/s median s", median: idle.medianSecond, p99: idle.worstSecond,
        baseline: "blank page, idle", baseline_median: blank.medianSecond, target: `<= ${goal} ms/s`,
        ok: idle.medianSecond <= goal,
        note: `${idleNote(idle)}; ${idle.requests.length} bridge requests, ${idle.writes.length} DOM writes in ${idle.seconds.toFixed(1)} s`,
    });
    const latencyRow = (name, stream, polling) => row({
        path: `page: ${name} to the page's DOM (stream)`, unit: "ms", median: median(stream), p99: Math.max(...stream),
        baseline: "the same, polling", baseline_median: median(polling), target: `median <= ${CHANGE_TO_DOM_GOAL_MS} ms`,
        ok: median(stream) <= CHANGE_TO_DOM_GOAL_MS, note: `${stream.length} each; polling worst ${Math.max(...polling)} ms`,
    });
    const pollsOf = (idle) => idle.requests.filter((request) => request.path === "/state");
    const stream = result.pause;
    const polled = result.pausePolling;
    const pause = polled.main;
    const polls = pollsOf(pause);
    const pollRate = polls.length / pause.seconds;
    const inUsePolls = pollsOf(polled.inUse);
    const inUseRate = inUsePolls.length / polled.inUse.seconds;
    const mean = (values) => values.reduce((sum, value) => sum + value, 0) / Math.max(1, values.length);
    const sent = mean(polls.map((poll) => poll.sentBytes));
    const received = mean(polls.map((poll) => poll.receivedBytes || 0));
    const body = mean(polls.map((poll) => poll.bodyBytes || 0));
    const changeRow = (measured, how) => {
        const touched = [...new Set(measured.settingChange.writes)];
        return row({ path: `page: pause menu, one setting changed (${how})`, unit: "n", median: measured.settingChange.writes.length,
            target: "its own row only", ok: touched.length === 1 && touched[0] === "setting brightness",
            note: `brightness ${measured.settingChange.from} -> ${measured.settingChange.to}; written: ${touched.join(", ") || "nothing"}` });
    };
    const paint = result.paint;
    const pausePaint = median(paint.pause);
    const blankPaint = median(paint.blank);
    const otherIdle = (idle) => `${idle.writes.length} DOM writes, ${pollsOf(idle).length} bridge requests in ${idle.seconds.toFixed(1)} s`;
    const idleStreams = [["pause menu main view", stream.main], ["pause menu Settings", stream.settings], ["HUD", result.hud], ["loading screen", result.loading]];
    const idleRequests = idleStreams.reduce((sum, entry) => sum + entry[1].requests.length, 0);
    const idleSeconds = idleStreams.reduce((sum, entry) => sum + entry[1].seconds, 0);
    return [
        row({ path: "page: blank page, idle", unit: "ms/s", median: blank.msPerSecond, p99: blank.worstSecond, note: idleNote(blank) }),
        idleRow("bridge client alone (polling, 120 ms)", result.poller, `${pollsOf(result.poller).length} polls in ${result.poller.seconds.toFixed(1)} s`, true),
        idleRow("bridge client alone (stream)", result.streamer, `${result.streamer.requests.length} requests in ${result.streamer.seconds.toFixed(1)} s`, true),
        streamRow("pause menu open (main view)", stream.main, STREAM_IDLE_GOAL_MS_PER_S),
        streamRow("pause menu open (Settings)", stream.settings, STREAM_IDLE_GOAL_MS_PER_S),
        streamRow("HUD", result.hud, STREAM_IDLE_GOAL_MS_PER_S),
        streamRow("loading screen", result.loading, LOADING_IDLE_GOAL_MS_PER_S),
        row({ path: "page: bridge requests while idle (stream)", unit: "/s", median: idleRequests / idleSeconds, target: "0",
            ok: idleRequests === 0, note: idleStreams.map((entry) => `${entry[0]} ${entry[1].requests.length}`).join(", ") +
                ` in ${idleSeconds.toFixed(1)} s` }),
        latencyRow("a setting changed by a tool", stream.settingToDom, polled.settingToDom),
        latencyRow("a key captured through the hook", stream.keyToDom, polled.keyToDom),
        changeRow(stream, "stream"),
        idleRow("pause menu open (main view, polling)", pause),
        idleRow("pause menu open (Settings, polling)", polled.settings),
        row({ path: "page: pause menu, DOM writes in idle (polling)", unit: "n", median: pause.writes.length, target: "0",
            ok: pause.writes.length === 0, note: `${polls.length} state documents in ${pause.seconds.toFixed(1)} s, none changed` +
                (pause.writes.length ? `; written: ${[...new Set(pause.writes)].slice(0, 8).join(", ")}` : "") }),
        changeRow(polled, "polling"),
        row({ path: "page: pause menu, /state polls in use (polling)", unit: "/s", median: inUseRate, target: `<= ${POLL_LIMIT_PER_S}`,
            ok: inUseRate <= POLL_LIMIT_PER_S, note: `${inUsePolls.length} in the ${polled.inUse.seconds.toFixed(1)} s after the opening` }),
        row({ path: "page: pause menu, /state polls idle (polling)", unit: "/s", median: pollRate, target: `<= ${POLL_LIMIT_PER_S}`,
            ok: pollRate <= POLL_LIMIT_PER_S, note: `${polls.length} in ${pause.seconds.toFixed(1)} s` }),
        row({ path: "page: pause menu, bytes per poll", unit: "B", median: sent + received,
            note: `request ${Math.round(sent)} + answer ${Math.round(received)} (document ${Math.round(body)})` }),
        row({ path: "page: pause page first paint (file:///)", unit: "ms", median: pausePaint, p99: Math.max(...paint.pause),
            baseline: "blank page first paint", baseline_median: blankPaint, target: `ratio <= ${PAINT_RATIO_GOAL}`,
            ok: pausePaint / blankPaint <= PAINT_RATIO_GOAL,
            note: `${PAINT_RUNS} loads each, alternating; first contentful paint ${median(paint.pauseContentful).toFixed(1)} ms, ` +
                `frame with the menu's texts ${median(paint.pauseMenu).toFixed(1)} ms` }),
        row({ path: "page: pause page, bytes loaded", unit: "KB", median: paint.bytes / 1024, target: `<= ${PAUSE_BYTES_GOAL_KB} KB`,
            ok: paint.bytes / 1024 <= PAUSE_BYTES_GOAL_KB, note: `${paint.files.length} files, one language` }),
        idleRow("HUD (polling)", result.hudPolling, otherIdle(result.hudPolling)),
        idleRow("loading screen (polling)", result.loadingPolling, otherIdle(result.loadingPolling)),
    ].map((r) => Object.assign(r, {
        median: r.median === null ? null : round(r.median, 3),
        p99: r.p99 === null ? null : round(r.p99, 3),
        baseline_median: r.baseline_median === null ? null : round(r.baseline_median, 3),
        ratio: r.ratio === null || !isFinite(r.ratio) ? null : round(r.ratio, 3),
    }));
}

if (require.main === module) {
    const resultsPath = process.argv[2];
    if (!resultsPath) {
        process.stderr.write("usage: node scripts/bench-pages.js RESULTS.json\n");
        process.exit(2);
    }
    endOnSignals({ say: (text) => process.stderr.write(`bench: pages: ${text}\n`) });
    run(path.resolve(resultsPath)).catch((error) => {
        process.stderr.write(`bench: pages: ${error.stack || error}\n`);
        process.exit(1);
    });
}
