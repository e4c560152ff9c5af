// The runnable host's browser side: every browser the plug-in asks the host for becomes a real
// page in Debian's Chromium, at the game window's size, shown, hidden and focused as the host's
// model says; the server's pages that the host announces are stand-ins of a foreign origin. It
// reports each page's load to the host (which then tells the plug-in), composes the screen as the
// player would see it, and clicks and types in the page that has the focus. What a page writes to
// its console and the errors it does not catch go to the transcript under the page's name, with
// the file and line they come from.
//
// It runs inside the runner (gamehost/runner/game.js), which hands it the host's model as it
// changes and runs its page commands; what it has to tell the host goes through `tellHost`.
const fs = require("fs");
const path = require("path");
const { Cdp } = require("./cdp");
const { startStaticServer } = require("./static-server");

const ROOT = path.resolve(__dirname, "..", "..");
const WIDTH = 800; // the game window's client area (gamehost/host/game_window.cpp)
const HEIGHT = 600;
const LOAD_TIMEOUT_MS = 15000;
const LIVE_PERIOD_MS = 3000;
// A shown page draws its next frame within this, and gives its picture within SHOT_WAIT_MS; a
// minimised one does neither.
const FRAME_WAIT_MS = 1000;
const SHOT_WAIT_MS = 5000;
const SERVER_PAGES = { login: "login.html", minimap: "minimap.html" };
// The pause page's address carries the bridge secret in its fragment: never in the transcript.
const SECRET = /(tavrinui-secret=)[0-9A-Fa-f]+/g;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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
    /**
     * @param {{folder: string, pictures: string, pages?: string, live?: boolean, devtools?: boolean,
     *          say: function(string): void, pageSays?: function(string, string): void,
     *          tellHost: function(string): Promise<void>|void, ended: function(string): void,
     *          onLive?: function(string): void, chromium?: {executable: string, args?: string[]}}} options
     *   pages: what http://tavrinui serves (pages/ of the repo unless given); live: the game window
     *   shows the composed screen, on every change and every few seconds; devtools: each page's
     *   DevTools address is said once it has loaded; say: a line for the transcript; pageSays: a
     *   line of one page's console (say's unless given); tellHost: a command for the host; ended:
     *   Chromium has gone away by itself; onLive: the file of each new picture of the game window;
     *   chromium: another Chromium than Debian's, such as the floor browser (Chromium 72, headless
     *   only), whose windows cannot be hidden: its pages are told they are hidden instead (below).
     */
    constructor(options) {
        this.options = { ...options, pages: options.pages || path.join(ROOT, "pages"), live: Boolean(options.live) };
        if (!this.options.pageSays) this.options.pageSays = (name, text) => this.say(`${name}: ${text}`);
        this.pages = new Map(); // name -> page
        this.gameMenu = false;
        this.pictureCount = 0;
        this.partCount = 0;
        this.liveTimer = null;
        this.closing = false;
        this.gone = null; // why the browser side has ended, once it has
        fs.mkdirSync(this.options.pictures, { recursive: true });
        this.started = this.start();
        this.started.catch((error) => this.end(`it could not start: ${error.message}`));
    }

    async start() {
        this.server = await startStaticServer({
            tavrinui: this.options.pages,
            "server.example": path.join(__dirname, "server-pages"),
        });
        const target = `127.0.0.1:${this.server.port}`;
        const chromium = this.options.chromium;
        this.cdp = await Cdp.launch({
            executable: chromium ? chromium.executable : undefined,
            args: [`--host-resolver-rules=MAP tavrinui ${target}, MAP server.example ${target}`, `--window-size=${WIDTH},${HEIGHT}`,
                ...(chromium && chromium.args ? chromium.args : [])],
        });
        this.toldHidden = Boolean(chromium);
        if (this.gone) { // killed while Chromium started
            this.cdp.kill();
            throw new Error(this.gone);
        }
        this.cdp.exited.then((code) => {
            if (!this.closing) this.end(code === null ? "Chromium was killed" : `Chromium ended with code ${code}`);
        });
        const version = await this.cdp.send("Browser.getVersion");
        this.compositor = await this.cdp.openPage(pathToUrl(path.join(__dirname, "compositor.html")), { newWindow: true, width: WIDTH, height: HEIGHT });
        await this.cdp.send("Runtime.enable", {}, this.compositor.sessionId);
        await this.waitFor(() => this.cdp.evaluate(this.compositor.sessionId, "typeof compose === 'function'"), 10000);
        this.say(`${version.product} is the browser side; http://tavrinui serves ${path.relative(ROOT, this.options.pages) || "."}/`);
        if (this.options.live) this.liveInterval = setInterval(() => this.scheduleLive(0), LIVE_PERIOD_MS);
    }

    say(text) {
        this.options.say(text);
    }

    /** The browser side has gone away by itself: the game goes on without it. */
    end(reason) {
        if (this.gone || this.closing) return;
        this.gone = reason;
        clearInterval(this.liveInterval);
        this.options.ended(reason);
        if (this.cdp) this.cdp.kill();
        if (this.server) this.server.close();
    }

    // ---- the host's model -------------------------------------------------------------------

    /** The host's model of one browser has changed (see gamehost/runner/host-protocol.js). */
    onView(change, browser) {
        if (this.gone) return;
        if (change === "requested") {
            this.createPage(browser, browser.url, false);
        } else if (change === "server") {
            this.createPage(browser, `http://server.example/${SERVER_PAGES[browser.name] || "page.html"}`, true);
        } else {
            const page = this.pages.get(browser.name);
            if (!page) return;
            page.hidden = browser.hidden;
            page.focused = browser.focused;
            this.applySoon(page);
        }
    }

    // The host's calls of one tick come as lines of one read: they reach the page together, as a
    // host's calls reach its browser before the browser's next frame (a page shown and focused in
    // one tick draws its first frame with the focus).
    applySoon(page) {
        if (page.applyPending) return;
        page.applyPending = true;
        setImmediate(() => {
            page.applyPending = false;
            this.run(page, () => this.applyState(page));
        });
    }

    // Both at once, in the host's own order: shown before it is focused, the focus taken before it is hidden.
    async applyState(page) {
        const visibility = page.appliedHidden !== page.hidden;
        const focus = page.appliedFocused !== page.focused;
        const steps = [];
        if (focus && page.hidden) steps.push(this.applyFocus(page));
        if (visibility) steps.push(this.applyVisibility(page));
        if (focus && !page.hidden) steps.push(this.applyFocus(page));
        await Promise.all(steps);
    }

    onGameMenu(open) {
        this.gameMenu = open;
        this.scheduleLive();
    }

    createPage(browser, url, server) {
        if (this.pages.has(browser.name)) return;
        const page = { name: browser.name, layer: browser.layer, url, hidden: browser.hidden, focused: browser.focused, server,
            chain: this.started, loaded: false, session: null };
        this.pages.set(page.name, page);
        this.run(page, () => this.openPage(page));
    }

    // Every step for one page runs after the one before it, and all after the start.
    run(page, step) {
        page.chain = page.chain.then(step).catch((error) => {
            if (!this.gone && !this.closing) this.say(`${page.name}: ${error.message}`);
        }).then(() => this.scheduleLive());
        return page.chain;
    }

    async openPage(page) {
        const { targetId, sessionId } = await this.cdp.openPage("about:blank", { newWindow: true, width: WIDTH, height: HEIGHT });
        page.target = targetId;
        page.session = sessionId;
        page.windowId = (await this.cdp.send("Browser.getWindowForTarget", { targetId })).windowId;
        await this.cdp.send("Page.enable", {}, sessionId);
        await this.cdp.send("Network.enable", {}, sessionId);
        await this.followConsole(page);
        await this.cdp.send("Emulation.setDeviceMetricsOverride", { width: WIDTH, height: HEIGHT, deviceScaleFactor: 1, mobile: false }, sessionId);
        // Pages are drawn over the game: what they leave transparent shows the game.
        await this.cdp.send("Emulation.setDefaultBackgroundColorOverride", { color: { r: 0, g: 0, b: 0, a: 0 } }, sessionId);
        await this.applyVisibility(page);
        await this.applyFocus(page);
        const status = await this.load(page);
        page.loaded = status === 0;
        if (!page.server) this.options.tellHost(`ready ${page.name} ${status}`);
        if (this.options.devtools) this.say(`${page.name} DevTools: ${this.devtoolsAddress(page)}`);
    }

    // ---- what the pages say -------------------------------------------------------------------

    /** Console messages, uncaught errors and the browser's own messages about the page (a file it could not load). */
    async followConsole(page) {
        const session = page.session;
        this.cdp.on("Runtime.consoleAPICalled", (event) => {
            const frame = event.stackTrace && event.stackTrace.callFrames[0];
            this.pageSaid(page, `console.${event.type}:`, event.args.map(describeValue).join(" "), frame);
        }, session);
        this.cdp.on("Runtime.exceptionThrown", (event) => {
            const details = event.exceptionDetails;
            const text = details.exception && details.exception.description ? details.exception.description.split("\n")[0] : details.text;
            const frame = details.stackTrace && details.stackTrace.callFrames[0] ? details.stackTrace.callFrames[0] : details;
            this.pageSaid(page, "uncaught", text.replace(/^Uncaught /, ""), frame);
        }, session);
        this.cdp.on("Log.entryAdded", ({ entry }) => {
            // The browser asks every site for an icon; a page never does.
            if (entry.url && /\/favicon\.ico$/.test(entry.url)) return;
            this.pageSaid(page, `${entry.source} ${entry.level}:`, entry.text, entry);
        }, session);
        await this.cdp.send("Runtime.enable", {}, session);
        await this.cdp.send("Log.enable", {}, session);
    }

    // One line per message; a message said again and again (a poll that fails) is counted, not repeated.
    pageSaid(page, kind, text, where) {
        const line = `${kind} ${String(text).replace(SECRET, "$1(hidden)")}${where && where.url ? ` (${this.sourceOf(where)})` : ""}`;
        if (line === page.lastSaid) {
            page.saidAgain = (page.saidAgain || 0) + 1;
            return;
        }
        this.startSaying(page, line);
        this.options.pageSays(page.name, line);
    }

    // Says how often the page's last line came again, and counts repeats of `line` from now on.
    startSaying(page, line) {
        if (page.saidAgain) this.options.pageSays(page.name, `(${page.saidAgain} more of the line before)`);
        page.lastSaid = line;
        page.saidAgain = 0;
    }

    /** "pause/app.js:12": a page's file as it is in the pages' folder, with its line (from 1). */
    sourceOf(where) {
        const line = typeof where.lineNumber === "number" ? `:${where.lineNumber + 1}` : "";
        return (this.pageFile(where.url) || where.url.replace(/[?#].*$/, "")) + line;
    }

    /**
     * A page's address as the file's path in the pages' folder ("pause/index.html"), for both the
     * host's origin and the game folder's cef/; null for any other address.
     */
    pageFile(url) {
        let address;
        try {
            address = new URL(url);
        } catch (notAnAddress) {
            return null;
        }
        const file = decodeURIComponent(address.pathname);
        if (address.protocol === "http:" && address.hostname === "tavrinui") return file.replace(/^\/+/, "");
        if (address.protocol !== "file:") return null;
        const cef = path.join(this.options.folder, "cef") + "/";
        return file.startsWith(cef) ? file.slice(cef.length) : null;
    }

    /** The address a desktop Chromium on this machine opens to inspect the page (remote debugging on 127.0.0.1). */
    devtoolsAddress(page) {
        const port = this.cdp.port;
        return `http://127.0.0.1:${port}/devtools/inspector.html?ws=127.0.0.1:${port}/devtools/page/${page.target}`;
    }

    /** Every page's DevTools address, one line each. */
    async devtoolsLines() {
        await this.usable();
        const lines = [...this.pages.values()].filter((page) => page.target).map((page) => `${page.name} DevTools: ${this.devtoolsAddress(page)}`);
        return lines.length ? lines : ["no page yet"];
    }

    // Loads the page's address; 0 when it loaded, the HTTP status or -1 when it did not.
    async load(page) {
        const address = addressFor(page.url);
        if (!address) {
            this.say(`${page.name}: ${page.url} is on a drive this machine does not have`);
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
                this.say(`${page.name}: ${address} did not load (${navigation.errorText})`);
                return -1;
            }
            const finished = await Promise.race([loaded, sleep(LOAD_TIMEOUT_MS).then(() => false)]);
            if (!finished) {
                this.say(`${page.name}: ${address} did not finish loading within ${LOAD_TIMEOUT_MS} ms`);
                return -1;
            }
            if (documentStatus >= 400) {
                this.say(`${page.name}: ${address} answered ${documentStatus}`);
                return documentStatus;
            }
            this.say(`${page.name} loaded in ${Date.now() - started} ms: ${address}`);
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
        page.appliedHidden = page.hidden;
        if (this.toldHidden) {
            // The document loaded next starts as the host has it now; the one shown now is told.
            if (page.visibilityScript) {
                await this.cdp.send("Page.removeScriptToEvaluateOnNewDocument", { identifier: page.visibilityScript }, page.session);
            }
            page.visibilityScript = (await this.cdp.send("Page.addScriptToEvaluateOnNewDocument",
                { source: `(${tellableVisibility})(${page.hidden})` }, page.session)).identifier;
            await this.cdp.evaluate(page.session, `window.__tavrinTellHidden ? window.__tavrinTellHidden(${page.hidden}) : null`);
            return;
        }
        await this.cdp.send("Browser.setWindowBounds", { windowId: page.windowId, bounds: { windowState: page.hidden ? "minimized" : "normal" } });
    }

    async applyFocus(page) {
        if (!page.session) return;
        page.appliedFocused = page.focused;
        await this.cdp.send("Emulation.setFocusEmulationEnabled", { enabled: page.focused }, page.session);
    }

    // ---- the screen ---------------------------------------------------------------------------

    visibleLayers() {
        return [...this.pages.values()].filter((page) => !page.hidden && page.session)
            .sort((a, b) => a.layer - b.layer);
    }

    /** Composes the screen into a PNG file; returns the names of the visible pages, lowest first. */
    async compose(file) {
        const layers = [];
        const shown = this.visibleLayers();
        for (const page of shown) {
            await page.chain;
            // A page that has just loaded or changed shows it from its next frame on. One hidden
            // meanwhile (its window minimised) draws no frame: it is left out, not waited for.
            await this.nextFrame(page);
            if (page.hidden) continue;
            const shot = await Promise.race([
                this.cdp.send("Page.captureScreenshot", { format: "png", optimizeForSpeed: true }, page.session),
                sleep(SHOT_WAIT_MS).then(() => null)]);
            if (shot) layers.push({ name: page.name, png: "data:image/png;base64," + shot.data, focused: page.focused });
        }
        const picture = await this.cdp.evaluate(this.compositor.sessionId,
            `compose(${JSON.stringify(layers)}, ${JSON.stringify({ gameMenu: this.gameMenu })})`);
        // Its own partial file: a live picture and a reload's may be composed at the same time.
        const partial = `${file}.${++this.partCount}.part`;
        fs.writeFileSync(partial, Buffer.from(picture.replace(/^data:image\/png;base64,/, ""), "base64"));
        fs.renameSync(partial, file);
        return layers.map((layer) => layer.name + (layer.focused ? " (focus)" : ""));
    }

    scheduleLive(delayMs = 300) {
        if (!this.options.live || this.liveTimer || this.gone || this.closing) return;
        this.liveTimer = setTimeout(async () => {
            this.liveTimer = null;
            try {
                await this.showLive();
            } catch (error) {
                if (!this.closing && !this.gone) this.say(`live picture: ${error.message}`);
            }
        }, delayMs);
    }

    /**
     * Composes the screen now and waits until the game window shows it. One picture at a time (two
     * would share the two cores), and a picture scheduled before this one is not needed any more.
     */
    showLive() {
        clearTimeout(this.liveTimer);
        this.liveTimer = null;
        this.liveChain = (this.liveChain || Promise.resolve()).catch(() => undefined).then(async () => {
            const file = path.join(this.options.pictures, "live.png");
            await this.compose(file);
            await this.options.tellHost(`picture ${winePath(file)}`);
            if (this.options.onLive) this.options.onLive(file);
        });
        return this.liveChain;
    }

    // ---- page commands ------------------------------------------------------------------------

    // Every page command waits until the browser side has started; none runs once it has ended.
    async usable() {
        if (this.gone) throw new Error(`the browser side has ended (${this.gone})`);
        await this.started;
        if (this.gone) throw new Error(`the browser side has ended (${this.gone})`);
    }

    async focusedPage(name) {
        await this.usable();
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
        const page = await this.focusedPage(name);
        await page.chain;
        const spot = await this.waitFor(() => this.cdp.evaluate(page.session, `(${findTarget})(${JSON.stringify(text)})`), withinMs);
        if (!spot) throw new Error(`nothing in ${name} shows "${text}"`);
        await this.mouse(page, "mouseMoved", spot.x, spot.y, { button: "none" });
        await this.mouse(page, "mousePressed", spot.x, spot.y);
        await this.mouse(page, "mouseReleased", spot.x, spot.y);
        return `clicked ${spot.what} in ${name}`;
    }

    async type(name, text) {
        const page = await this.focusedPage(name);
        for (const character of text) {
            await this.cdp.send("Input.dispatchKeyEvent", { type: "keyDown", key: character, text: character }, page.session);
            await this.cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: character }, page.session);
        }
        return `typed ${text.length} characters into ${name}`;
    }

    /** @param {{name: string, vk: number, key: string, code: string, text?: string}} key  (gamehost/runner/keys.js) */
    async key(name, key) {
        const page = await this.focusedPage(name);
        const event = { key: key.key, code: key.code, windowsVirtualKeyCode: key.vk, nativeVirtualKeyCode: key.vk };
        await this.cdp.send("Input.dispatchKeyEvent", { type: "keyDown", ...event, text: key.text }, page.session);
        await this.cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...event }, page.session);
        return `${key.key} in ${name}`;
    }

    // Presses the slider's thumb and moves the mouse until the slider shows the value.
    async drag(name, text, value) {
        const page = await this.focusedPage(name);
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
        await this.usable();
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

    /** The screen as the player sees it, into pictures/NAME.png (screen-N.png without a name). */
    async picture(name) {
        await this.usable();
        const file = path.join(this.options.pictures, `${name ? name.replace(/[^\w.-]+/g, "_") : `screen-${++this.pictureCount}`}.png`);
        const layers = await this.compose(file);
        return `${path.relative(ROOT, file)}: the game, ${layers.length ? layers.join(", ") : "no page"}`;
    }

    async reload(name) {
        await this.usable();
        const page = this.pages.get(name);
        if (!page || !page.session) throw new Error(`no browser ${name}`);
        await this.run(page, () => this.reloadPage(page));
        return `${name} reloaded`;
    }

    // Loads the page again and waits for its load and its first frame after it; a page that does
    // not finish is said, not waited for.
    async reloadPage(page) {
        let loadedResolve;
        const loaded = new Promise((resolve) => { loadedResolve = resolve; });
        const stopLoad = this.cdp.on("Page.loadEventFired", () => loadedResolve(true), page.session);
        // What the page says again after its reload is said again.
        this.startSaying(page, null);
        try {
            await this.cdp.send("Page.reload", { ignoreCache: true }, page.session);
            if (!await Promise.race([loaded, sleep(LOAD_TIMEOUT_MS).then(() => false)])) {
                this.say(`${page.name} did not finish loading within ${LOAD_TIMEOUT_MS} ms of its reload`);
                return;
            }
        } finally {
            stopLoad();
        }
        if (!page.hidden) await this.nextFrame(page);
    }

    // The page's next frame, or FRAME_WAIT_MS at most: a minimised page draws none.
    nextFrame(page) {
        const frame = this.cdp.evaluate(page.session, "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))")
            .catch(() => undefined);
        return Promise.race([frame, sleep(FRAME_WAIT_MS)]);
    }

    /**
     * The names of the plug-in's pages that a change of these files (paths in the pages' folder,
     * "pause/app.js") touches: a page's own folder, and every file it has loaded (the bridge
     * client, the language files it uses, ...).
     */
    async pagesUsing(files) {
        await this.usable();
        const touched = [];
        for (const page of this.pages.values()) {
            if (page.server || !page.session) continue;
            const own = this.pageFile(addressFor(page.url) || "");
            const folder = own && own.includes("/") ? own.slice(0, own.lastIndexOf("/") + 1) : null;
            let used = new Set();
            try {
                const { frameTree } = await this.cdp.send("Page.getResourceTree", {}, page.session);
                used = new Set(resourceUrls(frameTree).map((url) => this.pageFile(url)).filter(Boolean));
            } catch (notLoaded) {
                // a page that has not loaded uses nothing yet; its own folder still counts
            }
            if (files.some((file) => used.has(file) || (folder && file.startsWith(folder)))) touched.push(page.name);
        }
        return touched;
    }

    /** Reloads these pages (all at once) and waits until the game window shows them. */
    async reloadPages(names) {
        await this.usable();
        const pages = names.map((name) => this.pages.get(name)).filter((page) => page && page.session);
        await Promise.all(pages.map((page) => this.run(page, () => this.reloadPage(page))));
        if (this.options.live) await this.showLive();
    }

    /** As if the browser side crashed: its Chromium ends at once. */
    kill() {
        this.end("killed");
    }

    /** The game has ended: the browser goes with it. */
    async close() {
        if (this.closing) return;
        this.closing = true;
        clearInterval(this.liveInterval);
        clearTimeout(this.liveTimer);
        await this.started.catch(() => undefined);
        if (this.cdp) await this.cdp.close();
        if (this.server) await this.server.close();
    }
}

// Runs in every page of a Chromium whose windows cannot be hidden (headless Chromium 72), before
// the page's own scripts: document.hidden and visibilityState follow what the host says, with a
// visibilitychange event at each change, as in a browser the host hides. (The page still gets its
// animation frames while "hidden"; a hidden browser of the real host gets none.)
function tellableVisibility(hiddenAtStart) {
    let hidden = hiddenAtStart;
    const proto = Document.prototype;
    Object.defineProperty(proto, "hidden", { configurable: true, get: () => hidden });
    Object.defineProperty(proto, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
    Object.defineProperty(window, "__tavrinTellHidden", {
        value: (value) => {
            if (value === hidden) return;
            hidden = value;
            document.dispatchEvent(new Event("visibilitychange"));
        },
    });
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

/** A value a page gave console.log, about as the console shows it ({a: 1, b: "x"}, [1, 2]). */
function describeValue(value) {
    if (value.type === "string") return value.value;
    if (value.unserializableValue) return value.unserializableValue;
    if (value.type === "undefined") return "undefined";
    const preview = value.preview;
    if (preview && preview.properties && (preview.subtype === "array" || !preview.subtype)) {
        const members = preview.properties.map((member) => {
            const shown = member.type === "string" ? JSON.stringify(member.value) : member.value;
            return preview.subtype === "array" ? shown : `${member.name}: ${shown}`;
        }).join(", ") + (preview.overflow ? ", ..." : "");
        return preview.subtype === "array" ? `[${members}]` : `{${members}}`;
    }
    if (value.description !== undefined) return value.description;
    return JSON.stringify(value.value);
}

/** Every address a frame tree has loaded: its documents and their files. */
function resourceUrls(tree) {
    return [tree.frame.url, ...(tree.resources || []).map((resource) => resource.url),
        ...(tree.childFrames || []).flatMap(resourceUrls)];
}

function pathToUrl(file) {
    return require("url").pathToFileURL(file).href;
}

module.exports = { BrowserSide };
