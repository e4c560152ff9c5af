#!/usr/bin/env node
// The runnable host's browser side: every browser the plug-in asks the host for becomes a real
// page in Debian's Chromium, at the game window's size, shown, hidden and focused as the host's
// model says; the server's pages that the host announces are stand-ins of a foreign origin. It
// reports each page's load to the host (which then tells the plug-in), composes the screen as the
// player would see it, and clicks and types in the page that has the focus.
//
//   node browser-side.js --folder GAME_FOLDER --pictures DIR [--live] [--pages DIR]
//   (--pages: what http://tavrinui serves, pages/ of the repo unless given)
//
// scripts/scenario.py runs it beside the game and joins the two, one line at a time:
//   in:  "t LINE"        a transcript line of the game (the host's browser calls and its model)
//        "c ID COMMAND"  a page command (see COMMANDS below)
//   out: "h LINE"        a line for the host's control channel ("!ready pause 0", "!picture ...")
//        "a ID done TEXT" or "a ID FAIL TEXT"   the end of command ID
//        "s TEXT"        a line for the transcript
// --live keeps the game window showing the composed screen (on every change, and every few seconds).
const fs = require("fs");
const path = require("path");
const readline = require("readline");
const { Cdp } = require("./cdp");
const { startStaticServer } = require("./static-server");

const ROOT = path.resolve(__dirname, "..", "..");
const WIDTH = 800; // the game window's client area (gamehost/host/game_window.cpp)
const HEIGHT = 600;
const LOAD_TIMEOUT_MS = 15000;
const LIVE_PERIOD_MS = 3000;
// Where the host draws each browser: lower layers first (the same order as its model).
const LAYERS = { login: 1, minimap: 2, hud: 3, loading: 4, pause: 5 };
const SERVER_PAGES = { login: "login.html", minimap: "minimap.html" };

const COMMANDS = `page commands:
  screen                              the screen as the player sees it, to a picture
  snapshot NAME                       the same, as NAME.png
  click BROWSER "TEXT" [within MS]    a real click on what shows TEXT (text or label) in the focused page
  type BROWSER "TEXT"                 types TEXT into the focused page, key by key
  key BROWSER KEY                     one key into the focused page (Enter, Tab, Escape, ArrowDown, ...)
  drag BROWSER "TEXT" VALUE           drags the slider by TEXT to VALUE with the mouse
  expect page BROWSER shows "TEXT" [within MS]   (what the page shows, letter case aside)
  reload BROWSER                      loads the page again (after editing pages/)`;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function parseArguments(argv) {
    const options = { live: false, pages: path.join(ROOT, "pages") };
    for (let i = 0; i < argv.length; i++) {
        if (argv[i] === "--folder") options.folder = path.resolve(argv[++i]);
        else if (argv[i] === "--pages") options.pages = path.resolve(argv[++i]);
        else if (argv[i] === "--pictures") options.pictures = path.resolve(argv[++i]);
        else if (argv[i] === "--live") options.live = true;
        else throw new Error(`unknown argument ${argv[i]}`);
    }
    if (!options.folder || !options.pictures) throw new Error("usage: browser-side.js --folder DIR --pictures DIR [--live]");
    return options;
}

function out(line) {
    process.stdout.write(line.replace(/\n/g, " ") + "\n");
}
const say = (text) => out("s " + text);
const tellHost = (line) => out("h " + line);

/** The address Chromium loads for one the plug-in asked for: Wine's Z: drive is the Linux root. */
function addressFor(url) {
    const wine = /^file:\/\/\/([A-Za-z]):\/(.*)$/.exec(url);
    if (!wine) return url;
    if (wine[1].toUpperCase() !== "Z") return null;
    return "file:///" + wine[2];
}

function winePath(file) {
    return "Z:" + file.replace(/\//g, "\\");
}

class BrowserSide {
    constructor(options) {
        this.options = options;
        this.pages = new Map(); // name -> page
        this.gameMenu = false;
        this.pictureCount = 0;
        this.liveTimer = null;
        fs.mkdirSync(options.pictures, { recursive: true });
    }

    async start() {
        this.server = await startStaticServer({
            tavrinui: this.options.pages,
            "server.example": path.join(__dirname, "server-pages"),
        });
        const target = `127.0.0.1:${this.server.port}`;
        this.cdp = await Cdp.launch({
            args: [`--host-resolver-rules=MAP tavrinui ${target}, MAP server.example ${target}`, `--window-size=${WIDTH},${HEIGHT}`],
        });
        this.cdp.exited.then((code) => {
            if (!this.closing) {
                say(`Chromium ended (code ${code}); the browser side ends with it`);
                process.exit(3);
            }
        });
        const version = await this.cdp.send("Browser.getVersion");
        this.compositor = await this.cdp.openPage(pathToUrl(path.join(__dirname, "compositor.html")), { newWindow: true, width: WIDTH, height: HEIGHT });
        await this.cdp.send("Runtime.enable", {}, this.compositor.sessionId);
        await this.waitFor(() => this.cdp.evaluate(this.compositor.sessionId, "typeof compose === 'function'"), 10000);
        say(`${version.product} is the browser side; http://tavrinui serves ${path.relative(ROOT, this.options.pages) || "."}/`);
        if (this.options.live) setInterval(() => this.scheduleLive(0), LIVE_PERIOD_MS).unref();
    }

    // ---- the host's model -------------------------------------------------------------------

    onTranscript(line) {
        let match;
        if ((match = /^\[\s*\d+\] host createBrowser\((\w+), (.*), hidden=(\d+), focused=(\d+)\)$/.exec(line))) {
            this.createPage(match[1], match[2], match[3] !== "0", false, false);
        } else if ((match = /^\[\s*\d+\] view (.+?) created by the server \(shown\)$/.exec(line))) {
            const name = match[1];
            const file = SERVER_PAGES[name] || "page.html";
            this.createPage(name, `http://server.example/${file}`, false, false, true);
        } else if ((match = /^\[\s*\d+\] view (.+?) (hidden|shown|has the focus|lost the focus)$/.exec(line))) {
            const page = this.pages.get(match[1]);
            if (!page) return;
            if (match[2] === "hidden" || match[2] === "shown") {
                page.hidden = match[2] === "hidden";
                this.run(page, () => this.applyVisibility(page));
            } else {
                page.focused = match[2] === "has the focus";
                this.run(page, () => this.applyFocus(page));
            }
        } else if ((match = /^\[\s*\d+\] game the game's own menu is (open|closed)$/.exec(line))) {
            this.gameMenu = match[1] === "open";
            this.scheduleLive();
        }
    }

    createPage(name, url, hidden, focused, server) {
        if (this.pages.has(name)) return;
        const page = { name, url, hidden, focused, server, chain: Promise.resolve(), loaded: false, session: null };
        this.pages.set(name, page);
        this.run(page, () => this.openPage(page));
    }

    // Every step for one page runs after the one before it.
    run(page, step) {
        page.chain = page.chain.then(step).catch((error) => say(`${page.name}: ${error.message}`)).then(() => this.scheduleLive());
        return page.chain;
    }

    async openPage(page) {
        const { targetId, sessionId } = await this.cdp.openPage("about:blank", { newWindow: true, width: WIDTH, height: HEIGHT });
        page.target = targetId;
        page.session = sessionId;
        page.windowId = (await this.cdp.send("Browser.getWindowForTarget", { targetId })).windowId;
        await this.cdp.send("Page.enable", {}, sessionId);
        await this.cdp.send("Network.enable", {}, sessionId);
        await this.cdp.send("Emulation.setDeviceMetricsOverride", { width: WIDTH, height: HEIGHT, deviceScaleFactor: 1, mobile: false }, sessionId);
        // Pages are drawn over the game: what they leave transparent shows the game.
        await this.cdp.send("Emulation.setDefaultBackgroundColorOverride", { color: { r: 0, g: 0, b: 0, a: 0 } }, sessionId);
        await this.applyVisibility(page);
        await this.applyFocus(page);
        const status = await this.load(page);
        page.loaded = status === 0;
        if (!page.server) tellHost(`!ready ${page.name} ${status}`);
    }

    // Loads the page's address; 0 when it loaded, the HTTP status or -1 when it did not.
    async load(page) {
        const address = addressFor(page.url);
        if (!address) {
            say(`${page.name}: ${page.url} is on a drive this machine does not have`);
            return -1;
        }
        let documentStatus = 0;
        const stopWatching = this.cdp.on("Network.responseReceived", (event) => {
            if (event.type === "Document") documentStatus = event.response.status;
        }, page.session);
        let loadedResolve;
        const loaded = new Promise((resolve) => { loadedResolve = resolve; });
        const stopLoad = this.cdp.on("Page.loadEventFired", () => loadedResolve(true), page.session);
        try {
            const started = Date.now();
            const navigation = await this.cdp.send("Page.navigate", { url: address }, page.session);
            if (navigation.errorText) {
                say(`${page.name}: ${address} did not load (${navigation.errorText})`);
                return -1;
            }
            const finished = await Promise.race([loaded, sleep(LOAD_TIMEOUT_MS).then(() => false)]);
            if (!finished) {
                say(`${page.name}: ${address} did not finish loading within ${LOAD_TIMEOUT_MS} ms`);
                return -1;
            }
            if (documentStatus >= 400) {
                say(`${page.name}: ${address} answered ${documentStatus}`);
                return documentStatus;
            }
            say(`${page.name} loaded in ${Date.now() - started} ms: ${address}`);
            return 0;
        } finally {
            stopWatching();
            stopLoad();
        }
    }

    // A hidden browser is a minimised window: the page sees the visibility change, as under the
    // real host.
    async applyVisibility(page) {
        if (!page.session) return;
        await this.cdp.send("Browser.setWindowBounds", { windowId: page.windowId, bounds: { windowState: page.hidden ? "minimized" : "normal" } });
    }

    async applyFocus(page) {
        if (!page.session) return;
        await this.cdp.send("Emulation.setFocusEmulationEnabled", { enabled: page.focused }, page.session);
    }

    // ---- the screen ---------------------------------------------------------------------------

    visibleLayers() {
        return [...this.pages.values()].filter((page) => !page.hidden && page.session)
            .sort((a, b) => (LAYERS[a.name] || 0) - (LAYERS[b.name] || 0));
    }

    /** Composes the screen into a PNG file; returns the names of the visible pages, lowest first. */
    async compose(file) {
        const layers = [];
        const shown = this.visibleLayers();
        for (const page of shown) {
            await page.chain;
            // A page that has just loaded or changed shows it from its next frame on.
            await this.cdp.evaluate(page.session, "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))")
                .catch(() => undefined);
            const shot = await this.cdp.send("Page.captureScreenshot", { format: "png" }, page.session);
            layers.push({ name: page.name, png: "data:image/png;base64," + shot.data, focused: page.focused });
        }
        const picture = await this.cdp.evaluate(this.compositor.sessionId,
            `compose(${JSON.stringify(layers)}, ${JSON.stringify({ gameMenu: this.gameMenu })})`);
        const partial = file + ".part";
        fs.writeFileSync(partial, Buffer.from(picture.replace(/^data:image\/png;base64,/, ""), "base64"));
        fs.renameSync(partial, file);
        return shown.map((page) => page.name + (page.focused ? " (focus)" : ""));
    }

    scheduleLive(delayMs = 300) {
        if (!this.options.live || this.liveTimer) return;
        this.liveTimer = setTimeout(async () => {
            try {
                const file = path.join(this.options.pictures, "live.png");
                await this.compose(file);
                tellHost(`!picture ${winePath(file)}`);
            } catch (error) {
                if (!this.closing) say(`live picture: ${error.message}`);
            } finally {
                this.liveTimer = null;
            }
        }, delayMs);
    }

    // ---- page commands ------------------------------------------------------------------------

    focusedPage(name) {
        const page = this.pages.get(name);
        if (!page) throw new Error(`no browser ${name}`);
        if (page.hidden) throw new Error(`${name} is hidden`);
        if (!page.focused) throw new Error(`${name} does not have the input focus (the host gives it to one browser at a time)`);
        return page;
    }

    async waitFor(test, timeoutMs) {
        const deadline = Date.now() + timeoutMs;
        for (;;) {
            const value = await test();
            if (value) return value;
            if (Date.now() > deadline) return null;
            await sleep(50);
        }
    }

    async mouse(page, type, x, y, extra = {}) {
        await this.cdp.send("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1, ...extra }, page.session);
    }

    async click(name, text, withinMs) {
        const page = this.focusedPage(name);
        await page.chain;
        const spot = await this.waitFor(() => this.cdp.evaluate(page.session, `(${findTarget})(${JSON.stringify(text)})`), withinMs);
        if (!spot) throw new Error(`nothing in ${name} shows "${text}"`);
        await this.mouse(page, "mouseMoved", spot.x, spot.y, { button: "none" });
        await this.mouse(page, "mousePressed", spot.x, spot.y);
        await this.mouse(page, "mouseReleased", spot.x, spot.y);
        return `clicked ${spot.what} in ${name}`;
    }

    async type(name, text) {
        const page = this.focusedPage(name);
        for (const character of text) {
            await this.cdp.send("Input.dispatchKeyEvent", { type: "keyDown", key: character, text: character }, page.session);
            await this.cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: character }, page.session);
        }
        return `typed ${text.length} characters into ${name}`;
    }

    async key(name, key) {
        const page = this.focusedPage(name);
        const known = KEYS[key];
        if (!known) throw new Error(`unknown key ${key} (${Object.keys(KEYS).join(", ")})`);
        const event = { key, code: known.code, windowsVirtualKeyCode: known.vk, nativeVirtualKeyCode: known.vk };
        await this.cdp.send("Input.dispatchKeyEvent", { type: "keyDown", ...event, text: known.text }, page.session);
        await this.cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...event }, page.session);
        return `${key} in ${name}`;
    }

    // Presses the slider's thumb and moves the mouse until the slider shows the value.
    async drag(name, text, value) {
        const page = this.focusedPage(name);
        const slider = () => this.cdp.evaluate(page.session, `(${findSlider})(${JSON.stringify(text)})`);
        const start = await this.waitFor(slider, 3000);
        if (!start) throw new Error(`no slider by "${text}" in ${name}`);
        const unit = start.width / (start.max - start.min);
        const xOf = (v) => start.left + unit * (v - start.min) * 0.96 + start.width * 0.02;
        const y = start.top + start.height / 2;
        let x = xOf(start.value);
        await this.mouse(page, "mouseMoved", x, y, { button: "none" });
        await this.mouse(page, "mousePressed", x, y);
        const target = Math.max(start.min, Math.min(start.max, value));
        const steps = 12;
        const from = x;
        for (let step = 1; step <= steps; step++) {
            x = from + ((xOf(target) - from) * step) / steps;
            await this.mouse(page, "mouseMoved", x, y);
            await sleep(30);
        }
        for (let attempt = 0; attempt < 40; attempt++) {
            const now = (await slider()).value;
            if (now === target) break;
            x += (target - now) * unit * (attempt < 20 ? 0.8 : 0.3);
            await this.mouse(page, "mouseMoved", x, y);
            await sleep(20);
        }
        await this.mouse(page, "mouseReleased", x, y);
        const reached = (await slider()).value;
        if (reached !== target) throw new Error(`the slider stopped at ${reached}, not ${target}`);
        return `dragged "${text}" in ${name} from ${start.value} to ${target}`;
    }

    async expectShows(name, text, withinMs) {
        const page = this.pages.get(name);
        if (!page) throw new Error(`no browser ${name}`);
        const found = await this.waitFor(async () => {
            if (!page.session) return false;
            // What the player reads: letter case aside, since styles may set it (text-transform).
            return this.cdp.evaluate(page.session,
                `document.body ? document.body.innerText.toLowerCase().includes(${JSON.stringify(text.toLowerCase())}) : false`);
        }, withinMs);
        if (!found) throw new Error(`${name} does not show "${text}"`);
        return `${name} shows "${text}"`;
    }

    async picture(name) {
        const file = path.join(this.options.pictures, `${name || `screen-${++this.pictureCount}`}.png`);
        const layers = await this.compose(file);
        return `${path.relative(process.cwd(), file)}: the game, ${layers.length ? layers.join(", ") : "no page"}`;
    }

    async command(line) {
        const words = line.match(/"[^"]*"|\S+/g) || [];
        const unquote = (word) => (word && word.startsWith('"') ? word.slice(1, -1) : word);
        const within = /\bwithin (\d+)/.exec(line);
        const withinMs = within ? Number(within[1]) : 3000;
        const [verb] = words;
        if (verb === "screen") return this.picture();
        if (verb === "snapshot") return this.picture(words[1].replace(/[^\w.-]+/g, "_"));
        if (verb === "click") return this.click(words[1], unquote(words[2]), withinMs);
        if (verb === "type") return this.type(words[1], unquote(words[2]));
        if (verb === "key") return this.key(words[1], words[2]);
        if (verb === "drag") return this.drag(words[1], unquote(words[2]), Number(words[3]));
        if (verb === "reload") {
            const page = this.pages.get(words[1]);
            if (!page || !page.session) throw new Error(`no browser ${words[1]}`);
            await this.cdp.send("Page.reload", { ignoreCache: true }, page.session);
            return `${words[1]} reloaded`;
        }
        if (verb === "expect" && words[1] === "page" && words[3] === "shows") return this.expectShows(words[2], unquote(words[4]), withinMs);
        if (verb === "help") return COMMANDS;
        throw new Error(`not a page command: ${line}`);
    }

    async close() {
        this.closing = true;
        if (this.cdp) await this.cdp.close();
        if (this.server) await this.server.close();
    }
}

// Runs in the page: the middle of the element that shows `text` (its text or its label), preferring
// controls, whole-text matches and small elements, and only where nothing covers it. An element
// scrolled out of its list is scrolled into view first, as a player would.
function findTarget(text) {
    const wanted = text.trim().toLowerCase();
    const reachable = (element) => {
        const box = element.getBoundingClientRect();
        if (box.width < 1 || box.height < 1) return null;
        const x = box.left + box.width / 2;
        const y = box.top + box.height / 2;
        const hit = document.elementFromPoint(x, y);
        return hit && (hit === element || element.contains(hit) || hit.contains(element)) ? { x, y, area: box.width * box.height } : null;
    };
    const found = [];
    for (const element of document.querySelectorAll("body *")) {
        const label = (element.getAttribute("aria-label") || "").toLowerCase();
        const own = (element.innerText || element.value || "").replace(/\s+/g, " ").trim().toLowerCase();
        if (!label.includes(wanted) && !own.includes(wanted)) continue;
        const box = element.getBoundingClientRect();
        if (box.width < 1 || box.height < 1) continue;
        const control = element.matches("button, a, input, select, textarea, [role=button], [role=switch], [role=radio]") ? 0 : 1;
        const whole = own === wanted || label === wanted ? 0 : 1;
        found.push({ element, rank: [control, whole, box.width * box.height],
            what: `${element.tagName.toLowerCase()} "${(element.innerText || label).trim().slice(0, 40)}"` });
    }
    found.sort((a, b) => a.rank[0] - b.rank[0] || a.rank[1] - b.rank[1] || a.rank[2] - b.rank[2]);
    for (const candidate of found) {
        let spot = reachable(candidate.element);
        if (!spot) {
            candidate.element.scrollIntoView({ block: "center" });
            spot = reachable(candidate.element);
        }
        if (spot) return { x: spot.x, y: spot.y, what: candidate.what };
    }
    return null;
}

// Runs in the page: the range input by `text` (its label, or the row that shows the text).
function findSlider(text) {
    const wanted = text.trim().toLowerCase();
    for (const slider of document.querySelectorAll("input[type=range]")) {
        let place = slider;
        for (let up = 0; up < 4 && place; up++, place = place.parentElement) {
            const label = (slider.getAttribute("aria-label") || "").toLowerCase();
            if (label.includes(wanted) || (place.innerText || "").toLowerCase().includes(wanted)) {
                const box = slider.getBoundingClientRect();
                if (box.width < 1) break;
                return { left: box.left, top: box.top, width: box.width, height: box.height,
                    value: Number(slider.value), min: Number(slider.min || 0), max: Number(slider.max || 100) };
            }
        }
    }
    return null;
}

const KEYS = {
    Enter: { code: "Enter", vk: 13, text: "\r" }, Tab: { code: "Tab", vk: 9 }, Escape: { code: "Escape", vk: 27 },
    Backspace: { code: "Backspace", vk: 8 }, " ": { code: "Space", vk: 32, text: " " }, Space: { code: "Space", vk: 32, text: " " },
    ArrowUp: { code: "ArrowUp", vk: 38 }, ArrowDown: { code: "ArrowDown", vk: 40 },
    ArrowLeft: { code: "ArrowLeft", vk: 37 }, ArrowRight: { code: "ArrowRight", vk: 39 },
    Home: { code: "Home", vk: 36 }, End: { code: "End", vk: 35 },
};

function pathToUrl(file) {
    return require("url").pathToFileURL(file).href;
}

async function main() {
    const side = new BrowserSide(parseArguments(process.argv.slice(2)));
    const input = readline.createInterface({ input: process.stdin });
    const starting = side.start().catch((error) => {
        say(`the browser side could not start: ${error.message}`);
        process.exit(2);
    });
    // Lines are handled in order; a command runs while later transcript lines keep the model current.
    let commands = Promise.resolve();
    input.on("line", (line) => {
        if (line.startsWith("t ")) {
            starting.then(() => side.onTranscript(line.slice(2)));
        } else if (line.startsWith("c ")) {
            const space = line.indexOf(" ", 2);
            const id = line.slice(2, space);
            const command = line.slice(space + 1);
            commands = commands.then(() => starting).then(() => side.command(command))
                .then((text) => out(`a ${id} done ${text}`), (error) => out(`a ${id} FAIL ${error.message}`));
        }
    });
    const finish = async () => {
        await commands.catch(() => {});
        await side.close();
        process.exit(0);
    };
    input.on("close", finish);
    process.on("SIGTERM", finish);
    process.on("SIGINT", finish);
}

main();
