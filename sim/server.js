// The bridge simulator: pages/ served over HTTP with a control panel, and the bridge on
// 127.0.0.1:47651 answered by the plug-in's own code running in a simulated game (engine.js).
// Node only: no Wine, no Windows. The game runs at about 60 frames a second, as in the host.
"use strict";
const fs = require("fs");
const http = require("http");
const net = require("net");
const path = require("path");
const { SimulatedGame, keyCode, readSecretLine } = require("./engine");
const { watchSaves } = require("./saved-files");
const { OPCODE, takeFrame, frameOf, closeFrameOf } = require("./websocket-frames");
const { runClient } = require("./client");

const ROOT = path.resolve(__dirname, "..");
const BRIDGE_PORT = 47651;
const DEFAULT_PAGES_PORT = 47650;
const FRAME_MS = 16;
// The bridge's own limits (src/bridge/bridge_listener.cpp): a request's whole header block must
// arrive within 8192 bytes and within 3 s of the accept; what a client sends after the answer is
// drained for a while.
const HEADER_BLOCK_LIMIT = 8192;
const READ_LIMIT_MS = 3000;
const DRAIN_PHASE_LIMIT_MS = 1200;
// Event streams and the pages' channels, as the plug-in keeps them: at most 8 of each (the oldest
// goes first), closed when their client stops reading, kept alive by a comment line or a ping.
const MAX_STREAMS = 8;
const MAX_CHANNELS = 8;
const STREAM_UNSENT_LIMIT = 64 * 1024;
const STREAM_KEEP_ALIVE_MS = 15000;
/** Why the read of a request ended, as the module's sim_request takes it. */
const END_COMPLETE = 0;
const END_TOO_LARGE = 1;
const END_TIMED_OUT = 2;
const END_CUT_SHORT = 3;
const PANEL_DIR = path.join(__dirname, "panel");
const TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json; charset=utf-8",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".woff2": "font/woff2",
};
/** A request the control panel's commands send the bridge, as a tool (no Origin) sends it. */
const PANEL_REQUEST = (target) => `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1:${BRIDGE_PORT}\r\nX-TavrinUI-Client: sim-panel\r\n\r\n`;
/** How much of what pages say one POST to /__sim/page-events may carry. */
const PAGE_EVENTS_LIMIT = 64 * 1024;
/** The script every served page gets first: the keyboard hook's view of the page's keys. */
const HOOK_TAG = '<script src="/__sim/hook.js"></script>';

/**
 * Whether a page of this origin may read why the bridge refused it: one that may be ours (a file
 * page, the host's, one served on this machine), as the plug-in decides; never a web site.
 * @param {string} origin
 */
function mayReadRefusal(origin) {
    return origin === "null" || origin === "file://" || origin === "http://tavrinui" ||
        /^http:\/\/(127\.0\.0\.1|localhost|\[::1\])(:\d{1,5})?$/.test(origin);
}

/**
 * How the read of a request ends with what has arrived: the header block (up to and including its
 * blank line) when it came whole within the limit, the limit's worth of bytes when it did not;
 * null while the bridge would read on.
 * @returns {{length: number, endReason: number}|null}
 */
function readEnd(received) {
    const blank = received.subarray(0, HEADER_BLOCK_LIMIT).indexOf("\r\n\r\n");
    if (blank >= 0) return { length: blank + 4, endReason: END_COMPLETE };
    if (received.length >= HEADER_BLOCK_LIMIT) return { length: HEADER_BLOCK_LIMIT, endReason: END_TOO_LARGE };
    return null;
}

/** The folders a game's cef/ has, and which of them the simulator can take from its own pages/. */
const PAGE_FOLDERS = ["pause", "hud", "loading", "lib", "lang"];

/**
 * Where each of the game's folders comes from: the author's folder where it has it, this copy's
 * own pages/ where not (the HUD and the loading screen, most often). An author's folder is laid out
 * like the game's cef/ (pause/ beside lib/ and lang/), or is the pause page's own folder (with its
 * index.html), whose lib/ and lang/ may lie beside it.
 * @param {string} pagesDir @param {string} ownPages
 * @returns {{folders: Object<string, string>, pageOnly: boolean}}
 */
function pageSources(pagesDir, ownPages) {
    const pageOnly = pagesDir !== ownPages && fs.existsSync(path.join(pagesDir, "index.html")) &&
        !fs.existsSync(path.join(pagesDir, "pause", "index.html"));
    const folders = {};
    for (const name of PAGE_FOLDERS) {
        const candidates = pageOnly ? (name === "pause" ? [pagesDir] : [path.join(pagesDir, "..", name)]) : [path.join(pagesDir, name)];
        const found = candidates.find((folder) => fs.existsSync(folder) && fs.statSync(folder).isDirectory());
        folders[name] = path.resolve(found || path.join(ownPages, name));
    }
    return { folders, pageOnly };
}

/** Which page comes from where, for the terminal: "pause: yours (DIR/pause)", "hud: ...". */
function describeSources(sources, pagesDir, ownPages) {
    const mine = (folder) => sameFolderOrBelow(ownPages, folder);
    const shown = (folder) => path.relative(process.cwd(), folder) || ".";
    const yours = PAGE_FOLDERS.filter((name) => !mine(sources.folders[name]));
    const kits = PAGE_FOLDERS.filter((name) => mine(sources.folders[name]));
    if (!yours.length) return [`pages from ${shown(ownPages)}`];
    const lines = yours.map((name) => `${name}/ from your folder: ${shown(sources.folders[name])}`);
    if (kits.length) lines.push(`${kits.join("/, ")}/ from ${shown(ownPages)} (your folder ${shown(pagesDir)} has none)`);
    if (kits.includes("pause")) lines.push(`your folder has no pause page (pause/index.html or index.html): the menu shows ${shown(path.join(ownPages, "pause"))}`);
    return lines;
}

function sameFolderOrBelow(root, file) {
    return file === root || file.startsWith(root + path.sep);
}

/**
 * The page's HTML with the hook script as the first thing in its head. A page of the game's
 * browsers (pause, hud, loading) is told its browser and whether the host has it hidden: the pause
 * page loads hidden, as in the game, until the menu opens.
 * @param {string} html @param {?{name: string, hidden: boolean}} browser
 */
function withHookScript(html, browser) {
    const tag = browser ? HOOK_TAG.replace("<script ", `<script data-browser="${browser.name}" data-hidden="${browser.hidden ? 1 : 0}" `) : HOOK_TAG;
    const head = /<head[^>]*>/i.exec(html);
    if (head) return html.slice(0, head.index + head[0].length) + tag + html.slice(head.index + head[0].length);
    return tag + html;
}

/**
 * Starts the simulator.
 * @param {{pagesFrom?: string, pagesPort?: number, bridgePort?: number, wasmFile?: string,
 *          log?: function(string): void, watch?: boolean, otherBuild?: boolean}} [options]
 *   watch: saved files reload the pages that use them (default true); otherBuild: the game is a
 *   build the plug-in does not support (supported:false)
 */
async function startSimulator(options = {}) {
    const ownPages = path.join(ROOT, "pages");
    const pagesDir = path.resolve(options.pagesFrom || ownPages);
    const sources = pageSources(pagesDir, ownPages);
    const pagesPort = options.pagesPort === undefined ? DEFAULT_PAGES_PORT : options.pagesPort;
    const bridgePort = options.bridgePort || BRIDGE_PORT;
    const print = options.log || (() => {});
    const sim = {
        game: null,
        pagesDir,
        pagesPort: 0,
        bridgePort,
        bridgeUp: false,
        run: 0,
        transcript: [],
        origin: "",
        clients: new Set(),
        // The control panel's switches: the bridge answers after this many ms, or refuses every
        // request; the game is a build the plug-in does not support.
        bridgeDelayMs: 0,
        bridgeRefuses: false,
        otherBuild: !!options.otherBuild,
    };
    // A line said again and again is counted, and the count is told where the repeats end: before
    // the next other line, or after a second of quiet.
    const QUIET_MS = 1000;
    const repeated = { line: "", again: 0, timer: null };
    const tellRepeats = () => {
        clearTimeout(repeated.timer);
        repeated.timer = null;
        if (!repeated.again) return;
        const tag = repeated.line.slice(0, repeated.line.indexOf(" "));
        const count = `${tag.padEnd(4)} (${repeated.again} more of the line before)`;
        repeated.again = 0;
        emit(count);
    };
    const emit = (line) => {
        sim.transcript.push(line);
        if (sim.transcript.length > 5000) sim.transcript.splice(0, 1000);
        print(line);
        broadcast("line", line);
    };
    const note = (tag, text) => {
        const line = `${tag.padEnd(4)} ${text}`;
        if (line === repeated.line) {
            repeated.again++;
            if (!repeated.timer) repeated.timer = setTimeout(tellRepeats, QUIET_MS);
            return;
        }
        tellRepeats();
        repeated.line = line;
        emit(line);
    };
    // A page author's mistakes, in the client's own words.
    const authorMessage = runClient(ownPages).authorMessage;

    // Server-sent events to the control panel and the pages' hook script.
    function broadcast(event, data) {
        const message = `event: ${event}\ndata: ${JSON.stringify(data)}\n\n`;
        for (const client of sim.clients) client.write(message);
    }

    function status() {
        const game = sim.game;
        return {
            run: sim.run,
            running: !!(game && game.running),
            bridgeUp: sim.bridgeUp,
            bridgePort,
            browsers: game ? game.browsers : {},
            gameMenuOpen: !!(game && game.running && game.gameMenuOpen),
            settingsReadOnly: !!(game && game.settingsReadOnly),
            hook: game ? game.hookState() : { esc: false, all: false },
            pagesOrigin: sim.origin,
            bridgeDelayMs: sim.bridgeDelayMs,
            bridgeRefuses: sim.bridgeRefuses,
            otherBuild: sim.otherBuild,
        };
    }

    let statusTimer = null;
    function statusChanged() {
        if (statusTimer) return;
        statusTimer = setTimeout(() => {
            statusTimer = null;
            broadcast("status", status());
        }, 0);
    }

    /** The fragment the plug-in gives one of its pages' addresses: the pause page's secret, or the one that only reads. */
    function secretFragmentOf(page) {
        if (!sim.game) return "";
        if (/^pause\/(index\.html)?$/.test(page)) return sim.game.options.pauseDeclaresSecret ? `#tavrinui-secret=${sim.game.secret()}` : "";
        if (/^(hud|loading)\/(index\.html)?$/.test(page)) return `#tavrinui-secret=${sim.game.viewSecret()}`;
        return "";
    }

    /** The pause page's secret meta line, read as the plug-in reads it. */
    function pauseSecretLine() {
        let html;
        try {
            html = fs.readFileSync(path.join(sources.folders.pause, "index.html"), "utf8");
        } catch (missing) {
            return { declaration: "none", unreadable: "", offset: 0 };
        }
        return readSecretLine(html, options.wasmFile);
    }

    function pausePageDeclaresSecret() {
        return pauseSecretLine().declaration !== "none";
    }

    // A new game process with the plug-in inside.
    function startGame() {
        if (sim.game) sim.game.quit();
        const secretLine = pauseSecretLine();
        const game = new SimulatedGame({
            pauseUrl: `${sim.origin}/pause/index.html`,
            pauseDeclaresSecret: secretLine.declaration !== "none",
            pauseUnreadableSecretLine: secretLine.unreadable,
            servedOrigins: [sim.origin, `http://localhost:${sim.pagesPort}`],
            wasmFile: options.wasmFile,
            otherBuild: sim.otherBuild,
        });
        game.on("log", (line) => note("log", line));
        game.on("browser", (name, description) => note("host", description));
        game.on("game-call", (line) => note("game", line));
        game.on("changed", statusChanged);
        game.on("changed", followDocument);
        game.on("closed", () => {
            note("sim", "the game has closed: the bridge is down until the game is started again");
            setBridge(false);
        });
        sim.game = game;
        sim.run++;
        note("sim", "the game starts");
        if (!game.options.pauseDeclaresSecret) note("sim", `warning: ${authorMessage("no-secret-line")}`);
        if (secretLine.unreadable) note("sim", `warning: ${authorMessage("secret-line-misspelt")}`);
        game.start();
        statusChanged();
        return setBridge(true);
    }

    // A fault inside the module (a WebAssembly trap) ends the simulated game, as a crash ends the
    // game: the simulator itself goes on, and the panel can start a new game.
    function guarded(work) {
        try {
            return work();
        } catch (error) {
            note("sim", `the simulated game failed: ${error.message}`);
            if (sim.game) {
                sim.game.running = false;
                sim.game.emit("closed");
            }
            return undefined;
        }
    }

    // The bridge: one request per connection, read as the plug-in reads it, answered whole. Every
    // connection is served on its own: a slow client holds up no other.
    function serveConnection(socket) {
        let received = Buffer.alloc(0);
        let answered = false;
        // The header block's time runs from the accept; a connection that sent nothing is closed.
        const timer = setTimeout(() => answer(received.length ? { length: received.length, endReason: END_TIMED_OUT } : null), READ_LIMIT_MS);
        const answer = (end) => {
            if (answered) return;
            answered = true;
            clearTimeout(timer);
            // A slow bridge (the control panel's switch) takes its time before it handles the request.
            if (sim.bridgeDelayMs > 0) setTimeout(() => handle(end), sim.bridgeDelayMs);
            else handle(end);
        };
        const handle = (end) => {
            if (socket.destroyed) return;
            if (end && sim.game && sim.game.running) {
                const request = received.subarray(0, end.length);
                const bytes = sim.bridgeRefuses ? refusedByPanel(request) : guarded(() => sim.game.request(request, end.endReason));
                if (bytes && !sim.bridgeRefuses && sim.game.lastAnswerOpensStream) {
                    openStream(socket, bytes);
                    return;
                }
                if (bytes && !sim.bridgeRefuses && sim.game.lastAnswerOpensChannel) {
                    // A client sends nothing more before the handshake's answer: what came with it is not acted on.
                    openChannel(socket, bytes, Buffer.from(request));
                    return;
                }
                if (bytes && !sim.bridgeRefuses) adviseRefusedOrigin(request, bytes);
                socket.end(bytes);
            } else {
                socket.end();
            }
            // What the client still sends is drained for a while, then the connection goes.
            setTimeout(() => socket.destroy(), DRAIN_PHASE_LIMIT_MS).unref();
        };
        socket.on("data", (chunk) => {
            if (answered) return;
            received = Buffer.concat([received, chunk]);
            const end = readEnd(received);
            if (end) answer(end);
        });
        // The client shut its side before its header block was complete.
        socket.on("end", () => answer(received.length ? { length: received.length, endReason: END_CUT_SHORT } : null));
        socket.on("error", () => {
            answered = true;
            clearTimeout(timer);
            socket.destroy();
        });
    }

    const streams = [];

    function closeStream(stream) {
        const at = streams.indexOf(stream);
        if (at >= 0) streams.splice(at, 1);
        clearInterval(stream.keepAlive);
        stream.socket.destroy();
    }

    function writeToStream(stream, bytes) {
        stream.socket.write(bytes);
        if (stream.socket.writableLength > STREAM_UNSENT_LIMIT) closeStream(stream);
    }

    function openStream(socket, head) {
        if (streams.length >= MAX_STREAMS) closeStream(streams[0]);
        const stream = { socket, game: sim.game, version: sim.game.snapshotVersion() };
        stream.keepAlive = setInterval(() => writeToStream(stream, ": keep-alive\n\n"), STREAM_KEEP_ALIVE_MS);
        stream.keepAlive.unref();
        socket.on("close", () => closeStream(stream));
        streams.push(stream);
        socket.write(head);
    }

    const channels = [];

    function closeChannel(channel) {
        const at = channels.indexOf(channel);
        if (at >= 0) channels.splice(at, 1);
        clearInterval(channel.keepAlive);
        channel.socket.destroy();
    }

    function writeToChannel(channel, bytes) {
        channel.socket.write(bytes);
        if (channel.socket.writableLength > STREAM_UNSENT_LIMIT) closeChannel(channel);
    }

    /** Ends a channel with a close frame, as the plug-in does. */
    function endChannel(channel, code) {
        channel.ended = true;
        channel.socket.end(closeFrameOf(code));
        setTimeout(() => closeChannel(channel), DRAIN_PHASE_LIMIT_MS).unref();
    }

    // A page's channel: each message is a request the game answers on it (the plug-in's own code
    // says what), and the state follows while the page watches.
    function openChannel(socket, head, handshake) {
        if (channels.length >= MAX_CHANNELS) closeChannel(channels[0]);
        const channel = { socket, game: sim.game, handshake, watching: false, version: 0, received: Buffer.alloc(0), ended: false };
        channel.keepAlive = setInterval(() => writeToChannel(channel, frameOf(OPCODE.PING, "")), STREAM_KEEP_ALIVE_MS);
        channel.keepAlive.unref();
        socket.removeAllListeners("data");
        socket.removeAllListeners("end");
        socket.on("close", () => closeChannel(channel));
        socket.on("end", () => closeChannel(channel));
        socket.on("data", (chunk) => takeMessages(channel, chunk));
        channels.push(channel);
        socket.write(head);
    }

    function takeMessages(channel, chunk) {
        channel.received = Buffer.concat([channel.received, chunk]);
        while (!channel.ended && !channel.socket.destroyed) {
            const taken = takeFrame(channel.received);
            if (taken.closeCode) return endChannel(channel, taken.closeCode);
            if (!taken.frame) return;
            channel.received = taken.rest;
            const { opcode, final, payload } = taken.frame;
            if (opcode === OPCODE.PING) writeToChannel(channel, frameOf(OPCODE.PONG, payload));
            else if (opcode === OPCODE.CLOSE) return endChannel(channel, 1000);
            else if (opcode !== OPCODE.PONG) {
                if (opcode !== OPCODE.TEXT || !final) return endChannel(channel, 1003);
                if (channel.game !== sim.game || !sim.game.running || sim.bridgeRefuses) return closeChannel(channel);
                const answer = guarded(() => sim.game.channelMessage(channel.handshake, payload.toString("utf8")));
                if (!answer) return closeChannel(channel);
                if (answer.bad) return endChannel(channel, 1008);
                if (answer.unwatch) channel.watching = false;
                const send = () => {
                    if (channel.socket.destroyed) return;
                    if (answer.reply) writeToChannel(channel, frameOf(OPCODE.TEXT, answer.reply));
                    if (answer.watch && !channel.socket.destroyed) {
                        channel.watching = true;
                        channel.version = sim.game.snapshotVersion();
                        writeToChannel(channel, frameOf(OPCODE.TEXT, sim.game.stateMessage()));
                    }
                };
                // A slow bridge (the control panel's switch) answers late.
                if (sim.bridgeDelayMs > 0) setTimeout(send, sim.bridgeDelayMs);
                else send();
            }
        }
    }

    function closeChannels() {
        for (const channel of channels.slice()) closeChannel(channel);
    }

    // Each stream and watching channel behind the published document gets it; a new game ends the
    // old game's streams and channels.
    function followDocument() {
        for (const channel of channels.slice()) {
            if (channel.game !== sim.game || !sim.game.running) {
                closeChannel(channel);
                continue;
            }
            if (!channel.watching || channel.ended) continue;
            const version = sim.game.snapshotVersion();
            if (channel.version === version) continue;
            channel.version = version;
            const message = frameOf(OPCODE.TEXT, sim.game.stateMessage());
            if (sim.bridgeDelayMs > 0) setTimeout(() => { if (!channel.socket.destroyed) writeToChannel(channel, message); }, sim.bridgeDelayMs);
            else writeToChannel(channel, message);
        }
        if (!streams.length) return;
        let event = null;
        for (const stream of streams.slice()) {
            if (stream.game !== sim.game || !sim.game.running) {
                closeStream(stream);
                continue;
            }
            const version = sim.game.snapshotVersion();
            if (stream.version === version) continue;
            event = event || sim.game.stateEvent();
            stream.version = version;
            if (sim.bridgeDelayMs > 0) setTimeout((bytes) => { if (!stream.socket.destroyed) writeToStream(stream, bytes); }, sim.bridgeDelayMs, event);
            else writeToStream(stream, event);
        }
    }

    function closeStreams() {
        for (const stream of streams.slice()) closeStream(stream);
    }

    // ---- the bridge as the control panel sets it: refusing, and what a refusal teaches ----------

    /** What a bridge that refuses every request answers: 403, as the plug-in refuses a caller. */
    function refusedByPanel(request) {
        const origin = /^origin:[ \t]*(.*?)[ \t]*$/im.exec(request.toString("latin1"));
        const body = '{"ok":false,"error":"forbidden","reason":"the simulator refuses every request (control panel)"}';
        return Buffer.from([
            "HTTP/1.1 403 Forbidden",
            "Content-Type: application/json; charset=utf-8",
            ...(origin && mayReadRefusal(origin[1]) ? [`Access-Control-Allow-Origin: ${origin[1]}`] : []),
            "Access-Control-Allow-Methods: GET, POST, OPTIONS",
            "Access-Control-Allow-Headers: Content-Type, Accept, X-Requested-With, Access-Control-Request-Private-Network, Cache-Control",
            "Access-Control-Allow-Private-Network: true",
            "Access-Control-Max-Age: 86400",
            "Cache-Control: no-store, no-cache, must-revalidate",
            "Connection: close",
            `Content-Length: ${Buffer.byteLength(body)}`,
            "",
            body,
        ].join("\r\n"), "latin1");
    }

    // A page the bridge refused for its origin is most often a page in the wrong place (served by
    // another server, or opened from a file): the terminal says where a pause page must live, once
    // for each origin.
    const advisedOrigins = new Set();
    function adviseRefusedOrigin(request, answer) {
        if (!answer.subarray(0, 13).equals(Buffer.from("HTTP/1.1 403 "))) return;
        const origin = /^origin:[ \t]*(.*?)[ \t]*$/im.exec(request.toString("latin1"));
        if (!origin || advisedOrigins.has(origin[1])) return;
        advisedOrigins.add(origin[1]);
        const found = /"reason":"([^"]*)"/.exec(answer.toString("latin1"));
        const reason = found ? found[1] : "";
        note("sim", `warning: ${authorMessage("refusal", { reason, origin: origin[1] })} Your pages here: ${sim.origin}/pause/index.html`);
    }

    // ---- what the pages say, and saved files ------------------------------------------------------

    // One line per message, tagged with the page (note counts a line said again and again).
    function pageSays(page, text) {
        note(String(page).replace(/[^\w.-]/g, "").slice(0, 24) || "page", text);
    }

    // What the hook script sends: [{page, text}], console lines, uncaught errors, files that did
    // not load, and reloads.
    function receivePageEvents(request, response) {
        let body = "";
        let tooLarge = false;
        request.setEncoding("utf8");
        request.on("data", (chunk) => {
            body += chunk;
            if (body.length > PAGE_EVENTS_LIMIT) tooLarge = true;
        });
        request.on("end", () => {
            response.writeHead(tooLarge ? 413 : 204);
            response.end();
            if (tooLarge) return;
            let events;
            try {
                events = JSON.parse(body);
            } catch (notJson) {
                return;
            }
            if (!Array.isArray(events)) return;
            for (const event of events) {
                if (event && typeof event.page === "string" && typeof event.text === "string") {
                    pageSays(event.page, event.text.replace(/(tavrinui-secret=)[0-9a-fA-F]+/g, "$1(hidden)").slice(0, 2000));
                }
            }
        });
    }

    // A saved file reloads the pages that use it (each page's hook script knows its own files);
    // the game and the plug-in stay as they are, so the menu stays open if it was open.
    let saves = null;
    function watchPages() {
        if (options.watch === false) return;
        // A pause page's own folder is the game's pause/.
        saves = watchSaves(pagesDir, (saved) => {
            const files = sources.pageOnly ? saved.map((file) => `pause/${file}`) : saved;
            note("sim", `saved ${files.join(", ")}: the pages that use ${files.length > 1 ? "them" : "it"} reload`);
            broadcast("reload", { files });
            if (files.includes("pause/index.html") && sim.game && pausePageDeclaresSecret() !== sim.game.options.pauseDeclaresSecret) {
                note("sim", "the pause page's secret line changed: the plug-in reads it when the game starts (restart the game)");
            }
        });
    }

    const bridgeServer = net.createServer(serveConnection);
    function setBridge(up) {
        if (up === sim.bridgeUp) return Promise.resolve();
        sim.bridgeUp = up;
        statusChanged();
        if (!up) {
            note("sim", "bridge down");
            closeStreams();
            closeChannels();
            return new Promise((resolve) => bridgeServer.close(() => resolve()));
        }
        return new Promise((resolve, reject) => {
            const failed = (error) => {
                sim.bridgeUp = false;
                note("sim", `the bridge cannot listen on 127.0.0.1:${bridgePort}: ${error.message}`);
                statusChanged();
                reject(error);
            };
            bridgeServer.once("error", failed);
            bridgeServer.listen(bridgePort, "127.0.0.1", () => {
                bridgeServer.off("error", failed);
                note("sim", `bridge up on http://127.0.0.1:${bridgePort}`);
                resolve();
            });
        });
    }

    // The control panel's commands (also what tests call).
    const controls = {
        esc: () => sim.game.press("ESC"),
        key: (params) => {
            const vk = params.vk !== undefined ? Number(params.vk) : keyCode(params.name);
            if (!Number.isInteger(vk) || vk < 1 || vk > 254) throw new Error("bad key");
            const extended = params.extended === "1";
            if (params.down !== undefined) return { withheld: sim.game.key(vk, params.down === "1", extended) };
            const withheld = sim.game.key(vk, true, extended);
            sim.game.key(vk, false, extended);
            return { withheld };
        },
        "open-menu": () => {
            // The player is in the game (the server's page enabled ESC) and presses ESC.
            sim.game.request(PANEL_REQUEST("/action?name=enable_esc"));
            if (!sim.game.browsers.pause || sim.game.browsers.pause.hidden) sim.game.press("ESC");
        },
        "close-menu": () => sim.game.request(PANEL_REQUEST("/action?name=continue")),
        "hide-loading": () => sim.game.announce("login"),
        announce: (params) => sim.game.announce(params.name),
        "game-menu": (params) => { sim.game.gameMenuOpen = params.open === "1"; },
        "settings-read-only": (params) => sim.game.setSettingsReadOnly(params.on === "1"),
        disconnect: () => sim.game.disconnect(),
        connect: () => sim.game.connect(),
        bridge: (params) => setBridge(params.up === "1"),
        restart: () => startGame(),
        quit: () => sim.game.quit(),
        // The game's values, edited as a tool would through the bridge (the bridge's own answer
        // comes back), and the state document as the plug-in publishes it.
        setting: (params) => askBridge(`/setting?${query({ name: params.name, value: params.value })}`),
        bind: (params) => askBridge(`/bind?${query({ action: params.action, type: params.type, key: params.key })}`),
        preference: (params) => askBridge(`/preference?${query({ name: params.name, value: params.value })}`),
        document: () => ({ document: JSON.parse(/^data: (.*)$/m.exec(sim.game.stateEvent().toString("utf8"))[1]) }),
        // How the bridge answers the pages: at once or after delay ms, or a refusal for everything.
        "bridge-mode": (params) => {
            const delay = params.delay === undefined ? sim.bridgeDelayMs : Number(params.delay);
            if (!Number.isInteger(delay) || delay < 0 || delay > 60000) throw new Error("the delay is a number of ms from 0 to 60000");
            sim.bridgeDelayMs = delay;
            if (params.refuses !== undefined) sim.bridgeRefuses = params.refuses === "1";
            // Open event streams and channels end: a page that opens one again is refused.
            if (sim.bridgeRefuses) {
                closeStreams();
                closeChannels();
            }
            note("sim", `the bridge ${sim.bridgeRefuses ? "refuses every request" : "answers"}${delay ? ` after ${delay} ms` : ""}`);
        },
        // The executable check runs when the game starts: a new game, of the build asked for.
        "other-build": (params) => {
            sim.otherBuild = params.on === "1";
            note("sim", sim.otherBuild ? "a new game of a build the plug-in does not support (supported:false)" : "a new game of the supported build");
            return startGame();
        },
    };

    function query(fields) {
        return Object.keys(fields).map((name) => `${name}=${encodeURIComponent(fields[name] === undefined ? "" : fields[name])}`).join("&");
    }

    function askBridge(target) {
        const bytes = sim.game.request(PANEL_REQUEST(target)).toString("utf8");
        const split = bytes.indexOf("\r\n\r\n");
        return { code: Number(bytes.slice(9, 12)), answer: split >= 0 ? bytes.slice(split + 4) : "" };
    }

    async function control(name, params = {}) {
        const command = controls[name];
        if (!command) throw new Error(`unknown control: ${name}`);
        const anyTime = ["restart", "bridge", "bridge-mode", "other-build"];
        if (!anyTime.includes(name) && !(sim.game && sim.game.running)) throw new Error("the game is not running");
        let result;
        try {
            result = await command(params);
        } catch (error) {
            if (error instanceof WebAssembly.RuntimeError) guarded(() => { throw error; });
            throw error;
        }
        statusChanged();
        return result || {};
    }

    function sendFile(response, file, transform) {
        fs.readFile(file, (error, data) => {
            if (error) {
                response.writeHead(404, { "Content-Type": "text/plain; charset=utf-8" });
                response.end("not found");
                return;
            }
            const type = TYPES[path.extname(file)] || "application/octet-stream";
            const body = transform && type.startsWith("text/html") ? transform(data.toString("utf8")) : data;
            response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" });
            response.end(body);
        });
    }

    const pagesServer = http.createServer((request, response) => {
        try {
            servePage(request, response);
        } catch (badRequest) {
            response.writeHead(400, { "Content-Type": "text/plain; charset=utf-8" });
            response.end("bad request");
        }
    });

    function servePage(request, response) {
        const url = new URL(request.url, sim.origin);
        const origin = request.headers.origin;
        if (url.pathname === "/__sim/events") {
            response.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-store" });
            response.write(`event: status\ndata: ${JSON.stringify(status())}\n\n`);
            if (url.searchParams.get("lines") === "1") {
                for (const line of sim.transcript.slice(-300)) response.write(`event: line\ndata: ${JSON.stringify(line)}\n\n`);
            }
            sim.clients.add(response);
            request.on("close", () => sim.clients.delete(response));
            return;
        }
        if (url.pathname === "/__sim/page-events") {
            // The hook script of a page this simulator served (its POST carries its Origin).
            if (request.method !== "POST" || (origin !== sim.origin && origin !== `http://localhost:${sim.pagesPort}`)) {
                response.writeHead(403, { "Content-Type": "text/plain; charset=utf-8" });
                response.end("forbidden");
                return;
            }
            receivePageEvents(request, response);
            return;
        }
        if (url.pathname.startsWith("/__sim/control/")) {
            // Only the simulator's own pages may drive it; browsers send their Origin with a POST.
            if (request.method !== "POST" || (origin !== sim.origin && origin !== `http://localhost:${sim.pagesPort}`)) {
                response.writeHead(403, { "Content-Type": "text/plain; charset=utf-8" });
                response.end("forbidden");
                return;
            }
            const params = Object.fromEntries(url.searchParams);
            control(url.pathname.slice("/__sim/control/".length), params).then(
                (result) => {
                    response.writeHead(200, { "Content-Type": "application/json; charset=utf-8" });
                    response.end(JSON.stringify({ ok: true, ...result, status: status() }));
                },
                (error) => {
                    response.writeHead(400, { "Content-Type": "application/json; charset=utf-8" });
                    response.end(JSON.stringify({ ok: false, error: error.message }));
                });
            return;
        }
        if (url.pathname === "/" || url.pathname === "/__sim/" || url.pathname === "/__sim/panel.html") {
            sendFile(response, path.join(PANEL_DIR, "panel.html"));
            return;
        }
        if (url.pathname.startsWith("/__sim/")) {
            const file = path.join(PANEL_DIR, path.normalize(url.pathname.slice("/__sim/".length)));
            if (!sameFolderOrBelow(PANEL_DIR, file)) return sendFile(response, "");
            sendFile(response, file);
            return;
        }
        const wanted = path.normalize(decodeURIComponent(url.pathname)).replace(/^[/\\]+/, "");
        const [top, ...rest] = wanted.split(/[/\\]/);
        const ofTheGame = !!sources.folders[top] && rest.length > 0;
        const root = ofTheGame ? sources.folders[top] : pagesDir;
        let file = path.join(root, ...(ofTheGame ? rest : [wanted]));
        if (!sameFolderOrBelow(root, file)) return sendFile(response, "");
        if (url.pathname.endsWith("/")) file = path.join(file, "index.html");
        // The game's pages are told their browser: a pause page opened on its own loads hidden.
        const browser = sim.game && PAGE_FOLDERS.slice(0, 3).includes(top) && rest.length ? top : null;
        sendFile(response, file, (html) => withHookScript(html, browser && {
            name: browser,
            hidden: sim.game.browsers[browser] ? sim.game.browsers[browser].hidden : browser === "pause",
        }));
    }

    await new Promise((resolve, reject) => {
        pagesServer.once("error", reject);
        pagesServer.listen(pagesPort, "127.0.0.1", () => {
            pagesServer.off("error", reject);
            resolve();
        });
    });
    sim.pagesPort = pagesServer.address().port;
    sim.origin = `http://127.0.0.1:${sim.pagesPort}`;

    for (const line of describeSources(sources, pagesDir, ownPages)) note("sim", line);

    try {
        await startGame();
    } catch (error) {
        if (sim.game) sim.game.quit();
        pagesServer.close();
        throw error;
    }

    const frames = setInterval(() => {
        if (!sim.game || !sim.game.running) return;
        guarded(() => sim.game.tick());
        // The plug-in publishes a new document in its tick (a captured key, a menu opening).
        followDocument();
    }, FRAME_MS);
    watchPages();

    return {
        get game() { return sim.game; },
        get origin() { return sim.origin; },
        get pagesPort() { return sim.pagesPort; },
        bridgePort,
        transcript: sim.transcript,
        status,
        control,
        /**
         * A page's address on the simulator, e.g. url("pause/index.html"): for the pages the
         * plug-in creates, the address it creates them with, the run's secret in the fragment
         * (opened by hand without it, a page is refused its changes, as in the game).
         */
        url: (page) => `${sim.origin}/${page}${secretFragmentOf(page)}`,
        async close() {
            clearInterval(frames);
            tellRepeats();
            if (saves) saves.close();
            if (sim.game) sim.game.quit();
            for (const client of sim.clients) client.end();
            await setBridge(false).catch(() => {});
            await new Promise((resolve) => pagesServer.close(() => resolve()));
            pagesServer.closeAllConnections();
        },
    };
}

module.exports = { startSimulator, BRIDGE_PORT, DEFAULT_PAGES_PORT };
