// One run of the simulated game with the plug-in inside: the WebAssembly module built from the
// plug-in's own code (scripts/build-sim.sh), given a clock, a log, the host's browser calls and
// the system's random source. A fresh instance is a fresh game process: nothing carries over.
"use strict";
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const { EventEmitter } = require("events");

const ROOT = path.resolve(__dirname, "..");
// The page-author kit carries the module beside this file; a clone has it in its build folder.
const KIT_WASM = path.join(__dirname, "tavrin_sim.wasm");
const DEFAULT_WASM = !process.env.TAVRIN_BUILD && fs.existsSync(KIT_WASM) ? KIT_WASM
    : path.join(process.env.TAVRIN_BUILD || path.join(ROOT, "build"), "sim", "tavrin_sim.wasm");

/** The host's browser ids (src/core/host_api.h) and the names the transcript gives them. */
const BROWSERS = {
    0x7F002002: "hud",
    0x7F002003: "loading",
    0x7F002009: "pause",
    0x12362: "minimap",
    0x12365: "login",
};
const BROWSER_IDS = Object.fromEntries(Object.entries(BROWSERS).map(([id, name]) => [name, Number(id)]));

/** Windows virtual-key codes of the key names the control panel and the tests use. */
const KEY_CODES = {
    ESC: 27, ESCAPE: 27, ENTER: 13, SPACE: 32, TAB: 9, BACKSPACE: 8, UP: 38, DOWN: 40, LEFT: 37, RIGHT: 39,
    LSHIFT: 160, RSHIFT: 161, LCTRL: 162, RCTRL: 163, LALT: 164, RALT: 165,
};

/** The virtual-key code of a key name: a letter or digit, F1 to F12, or a name of KEY_CODES. */
function keyCode(name) {
    const upper = String(name).toUpperCase();
    if (/^[A-Z0-9]$/.test(upper)) return upper.charCodeAt(0);
    const f = /^F([1-9]|1[0-2])$/.exec(upper);
    if (f) return 111 + Number(f[1]);
    if (upper in KEY_CODES) return KEY_CODES[upper];
    throw new Error(`unknown key: ${name}`);
}

let compiled = null;
function loadModule(wasmFile) {
    if (!compiled || compiled.file !== wasmFile) {
        if (!fs.existsSync(wasmFile)) {
            throw new Error(`${wasmFile} is missing: build it with scripts/build-sim.sh (or scripts/build.sh)`);
        }
        compiled = { file: wasmFile, module: new WebAssembly.Module(fs.readFileSync(wasmFile)) };
    }
    return compiled.module;
}

let secretLineReader = null;

/**
 * A pause page's index.html read for its secret meta line as the plug-in reads it (the plug-in's
 * own code): "declared", "none", or "unreadable" (it names tavrinui-bridge where it cannot be read
 * as the line; the plug-in then takes the page as declaring it, and says what it could not read),
 * with where the line (or what could not be read) starts.
 * @param {string} html @param {string} [wasmFile]
 * @returns {{declaration: "declared"|"none"|"unreadable", unreadable: string, offset: number}}
 */
function readSecretLine(html, wasmFile = DEFAULT_WASM) {
    if (!secretLineReader || secretLineReader.file !== wasmFile) {
        const quiet = () => 0;
        const env = { now_ms: quiet, log_line: quiet, create_browser: quiet, set_hidden: quiet, set_focus: quiet, game_call: quiet,
            close_game: quiet, random_bytes: quiet };
        const instance = new WebAssembly.Instance(loadModule(wasmFile), { env, wasi_snapshot_preview1: { fd_write: () => 8, fd_seek: () => 8, fd_close: () => 8 } });
        instance.exports._initialize();
        secretLineReader = { file: wasmFile, exports: instance.exports };
    }
    const exports = secretLineReader.exports;
    const data = Buffer.from(html, "utf8");
    const pointer = exports.sim_alloc(data.length);
    Buffer.from(exports.memory.buffer, pointer, data.length).set(data);
    const declaration = exports.sim_read_secret_line(pointer, data.length);
    exports.sim_free(pointer);
    const text = exports.sim_secret_line_unreadable();
    const view = new Uint8Array(exports.memory.buffer);
    let end = text;
    while (view[end] !== 0) end++;
    const offset = Buffer.from(data.subarray(0, exports.sim_secret_line_offset())).toString("utf8").length;
    return {
        declaration: ["none", "declared", "unreadable"][declaration],
        unreadable: Buffer.from(view.subarray(text, end)).toString("utf8"),
        offset,
    };
}

/**
 * Events: "log" (line), "browser" (name, change), "game-call" (text), "closed" (), "changed" ().
 */
class SimulatedGame extends EventEmitter {
    /**
     * @param {{pauseUrl: string, pauseDeclaresSecret?: boolean, servedOrigins?: string[], wasmFile?: string,
     *          otherBuild?: boolean}} options otherBuild: a build of the game the plug-in does not
     *   support (its executable check fails: supported:false)
     */
    constructor(options) {
        super();
        this.options = options;
        this.log = [];
        this.calls = [];
        this.browsers = {};
        this.running = false;
        this.settingsReadOnly = false;
        this.startedAt = performance.now();
        this.memory = null;
        const bytes = (pointer, length) => Buffer.from(this.memory.buffer, pointer, length);
        const text = (pointer, length) => bytes(pointer, length).toString("latin1");
        const cString = (pointer) => {
            const view = new Uint8Array(this.memory.buffer);
            let end = pointer;
            while (view[end] !== 0) end++;
            return text(pointer, end - pointer);
        };
        const env = {
            now_ms: () => Math.floor(performance.now() - this.startedAt) + 1000,
            log_line: (pointer, length) => this.onLog(text(pointer, length)),
            create_browser: (id, url, hidden, focused) => this.onCreateBrowser(id >>> 0, cString(url), hidden, focused),
            set_hidden: (id, hidden) => this.onBrowser(id >>> 0, { hidden: hidden !== 0 }, `setHidden(${this.browserName(id)}, ${hidden})`),
            set_focus: (id, focused) => this.onBrowser(id >>> 0, { focused: focused !== 0 }, `setFocus(${this.browserName(id)}, ${focused})`),
            game_call: (name, count, a0, a1, a2) => this.onGameCall(cString(name), [a0, a1, a2].slice(0, count)),
            close_game: () => { this.closeRequested = true; },
            random_bytes: (pointer, length) => crypto.randomFillSync(bytes(pointer, length)),
        };
        // The C library's few system calls: nothing in the module writes to a file.
        const wasi = {
            fd_write: () => 8,
            fd_seek: () => 8,
            fd_close: () => 8,
        };
        const instance = new WebAssembly.Instance(loadModule(options.wasmFile || DEFAULT_WASM), { env, wasi_snapshot_preview1: wasi });
        this.exports = instance.exports;
        this.memory = instance.exports.memory;
        this.exports._initialize();
        this.withText((options.servedOrigins || []).join(" "), (pointer, length) => this.exports.sim_set_served_origins(pointer, length));
    }

    browserName(id) {
        return BROWSERS[id >>> 0] || `0x${(id >>> 0).toString(16)}`;
    }

    withText(value, use) {
        const data = Buffer.from(value, "latin1");
        const pointer = this.exports.sim_alloc(data.length);
        Buffer.from(this.memory.buffer, pointer, data.length).set(data);
        try {
            return use(pointer, data.length);
        } finally {
            this.exports.sim_free(pointer);
        }
    }

    onLog(line) {
        this.log.push(line);
        this.emit("log", line);
    }

    onCreateBrowser(id, url, hidden, focused) {
        const name = this.browserName(id);
        this.browsers[name] = { id, url, hidden: hidden !== 0, focused: focused !== 0, ready: false };
        this.emit("browser", name, `createBrowser(${name}, ${url}, hidden=${hidden}, focused=${focused})`);
        // The host reports every browser ready soon after; the simulator's pages load on their own.
        this.pendingReady = this.pendingReady || [];
        this.pendingReady.push(id);
        this.emit("changed");
    }

    onBrowser(id, change, description) {
        const name = this.browserName(id);
        const browser = this.browsers[name] || (this.browsers[name] = { id, url: "", hidden: false, focused: false, ready: true });
        // The plug-in repeats some calls every frame (the HUD kept hidden, the loading screen kept
        // on top): only a change is told.
        const same = Object.keys(change).every((key) => browser[key] === change[key]);
        if (change.focused) for (const other of Object.values(this.browsers)) other.focused = false;
        Object.assign(browser, change);
        if (same) return;
        this.emit("browser", name, description);
        this.emit("changed");
    }

    onGameCall(name, args) {
        // The video-mode calls come with every state document: only the ones that act are told.
        if (name === "VideoModeCount" || name === "VideoModeInfo") return;
        const line = `${name}(${args.join(", ")})`;
        this.calls.push(line);
        this.emit("game-call", line);
    }

    /** The host's cef_initialize: the game's memory laid out, the plug-in started. */
    start() {
        this.exports.sim_set_other_build(this.options.otherBuild ? 1 : 0);
        this.withText(this.options.pauseUrl, (pointer, length) => this.withText(this.options.pauseUnreadableSecretLine || "",
            (unreadable, unreadableLength) => this.exports.sim_start(pointer, length, this.options.pauseDeclaresSecret === false ? 0 : 1, unreadable, unreadableLength)));
        this.running = true;
    }

    /** One frame of the game: the host's cef_samp_mainloop, then browsers it reports ready. */
    tick() {
        if (!this.running) return;
        this.exports.cef_samp_mainloop();
        // The bridge thread's turn: folded log lines whose time is up are counted in the log (a
        // module built before the log folded requests has no such export).
        if (this.exports.sim_flush_bridge_log) this.exports.sim_flush_bridge_log(0);
        const ready = this.pendingReady || [];
        this.pendingReady = [];
        for (const id of ready) {
            const browser = this.browsers[this.browserName(id)];
            if (browser) browser.ready = true;
            this.exports.cef_browser_created(id, 0);
        }
        if (this.closeRequested) this.quit();
    }

    /** The game window closes: cef_quit, and the game is gone. */
    quit() {
        if (!this.running) return;
        this.running = false;
        if (this.exports.sim_flush_bridge_log) this.exports.sim_flush_bridge_log(1);
        this.exports.cef_quit();
        this.emit("closed");
        this.emit("changed");
    }

    /** A server page the host reports (login, minimap, or any other id): cef_browser_created for it. */
    announce(name) {
        const id = BROWSER_IDS[name] !== undefined ? BROWSER_IDS[name] : Number(name);
        if (!Number.isInteger(id)) throw new Error(`unknown browser: ${name}`);
        this.browsers[this.browserName(id)] = { id, url: "", hidden: false, focused: false, ready: true };
        this.exports.cef_browser_created(id, 0);
        this.emit("changed");
    }

    connect() { this.exports.cef_connect(); }

    /** The published document's version: it counts every change. */
    snapshotVersion() { return this.exports.sim_snapshot_version(); }

    /**
     * One message of a page's channel: the request that opened the channel (bytes) and the
     * message. What to send back ("" for nothing), and whether the page now follows the state
     * (watch), no longer does (unwatch), or sent what no page sends (bad: the channel closes).
     * @returns {{reply: string, watch: boolean, unwatch: boolean, bad: boolean}}
     */
    channelMessage(handshake, message) {
        const data = Buffer.concat([Buffer.isBuffer(handshake) ? handshake : Buffer.from(handshake, "latin1"), Buffer.from(message, "utf8")]);
        const pointer = this.exports.sim_alloc(data.length);
        Buffer.from(this.memory.buffer, pointer, data.length).set(data);
        const split = data.length - Buffer.byteLength(message, "utf8");
        const reply = this.exports.sim_channel_message(pointer, split, pointer + split, data.length - split);
        const text = Buffer.from(this.memory.buffer, reply, this.exports.sim_channel_reply_length()).toString("utf8");
        const flags = this.exports.sim_channel_reply_flags();
        this.exports.sim_free(pointer);
        this.emit("changed");
        return { reply: text, watch: (flags & 1) !== 0, unwatch: (flags & 2) !== 0, bad: (flags & 4) !== 0 };
    }

    /** The published document as a channel's message. */
    stateMessage() {
        const pointer = this.exports.sim_state_message();
        return Buffer.from(this.memory.buffer, pointer, this.exports.sim_state_event_length()).toString("utf8");
    }

    /** The published document as one server-sent event (bytes). */
    stateEvent() {
        const pointer = this.exports.sim_state_event();
        return Buffer.from(Buffer.from(this.memory.buffer, pointer, this.exports.sim_state_event_length()));
    }
    disconnect() { this.exports.cef_disconnect(); this.emit("changed"); }

    /**
     * One bridge request, as read from its connection (bytes), and why its read ended: 0 the whole
     * header block arrived (raw is that block, up to and including its blank line), 1 8192 bytes
     * came without its end, 2 3 s passed with some bytes, 3 the client shut its side before it was
     * complete. The whole answer (bytes).
     */
    request(raw, endReason = 0) {
        const data = Buffer.isBuffer(raw) ? raw : Buffer.from(raw, "latin1");
        const pointer = this.exports.sim_alloc(data.length);
        Buffer.from(this.memory.buffer, pointer, data.length).set(data);
        const answer = this.exports.sim_request(pointer, data.length, endReason);
        const length = this.exports.sim_answer_length();
        const copy = Buffer.from(Buffer.from(this.memory.buffer, answer, length));
        this.exports.sim_free(pointer);
        /** Whether this answer opened an event stream (its connection then stays open). */
        this.lastAnswerOpensStream = this.exports.sim_answer_is_stream() === 1;
        /** Whether this answer opened a page's channel (its connection then carries WebSocket frames). */
        this.lastAnswerOpensChannel = this.exports.sim_answer_is_channel() === 1;
        this.emit("changed");
        return copy;
    }

    /**
     * A key event as the keyboard hook sees it. True when the hook withholds it; a key handed on
     * reaches the game (ESC closes the game's own menu).
     */
    key(vk, down, extended = false) {
        if (!this.running) return false;
        const withheld = this.exports.sim_key(vk, extended ? 1 : 0, down ? 1 : 0) === 1;
        if (!withheld && down) this.emit("game-call", `key ${vk} reached the game`);
        this.emit("changed");
        return withheld;
    }

    /** A key pressed and released, by name (see keyCode). */
    press(name) {
        const vk = keyCode(name);
        this.key(vk, true);
        this.key(vk, false);
    }

    /** What the hook withholds now: ESC, or every key (keyboard capture). */
    hookState() {
        const bits = this.running ? this.exports.sim_hook_state() : 0;
        return { esc: (bits & 1) !== 0, all: (bits & 2) !== 0 };
    }

    get gameMenuOpen() { return this.exports.sim_game_menu() === 1; }
    set gameMenuOpen(open) { this.exports.sim_set_game_menu(open ? 1 : 0); this.emit("changed"); }

    /** While on, the game refuses every write to its settings (as when their pages are read-only). */
    setSettingsReadOnly(on) {
        this.settingsReadOnly = on;
        this.exports.sim_set_settings_read_only(on ? 1 : 0);
        this.emit("changed");
    }

    /** This run's page secret (what the plug-in puts in the pause page's address). */
    secret() {
        return this.cText(this.exports.sim_page_secret());
    }

    /** This run's secret that only reads (what the plug-in puts in the HUD's and loading screen's). */
    viewSecret() {
        return this.cText(this.exports.sim_view_secret());
    }

    cText(pointer) {
        const view = new Uint8Array(this.memory.buffer);
        let end = pointer;
        while (view[end] !== 0) end++;
        return Buffer.from(view.subarray(pointer, end)).toString("latin1");
    }
}

module.exports = { SimulatedGame, BROWSERS, BROWSER_IDS, keyCode, DEFAULT_WASM, readSecretLine };
