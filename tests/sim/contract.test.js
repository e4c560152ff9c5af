// The contract between the bridge simulator and the plug-in: one sequence of requests, key presses
// and game events is replayed against the simulator (npm run sim) and against the real
// TavrinUI.dll in the game-shaped process under Wine, and every answer (status line, headers, body)
// and every state document must be the same on both sides.
//
// The one intended difference: the simulator also accepts requests from the origin it serves its
// pages from (http://127.0.0.1:<its port>), which the plug-in refuses as any other site.
//
// No member of the state document depends on the clock, so none is left out of the comparison.
// Time matters in three places, all kept out by the replay rather than by leaving fields out: a
// document read while a command is still queued shows the game before or after it, depending on
// when the game thread runs (documents are read only once the game has carried out everything
// asked so far, and no request acts between the reads of one group); the plug-in takes at most one
// ESC per 200 ms (presses here are always further apart); the loading screen's one-minute limit
// (the sequence ends long before). The 3 s a request's header block may take is met by every
// request but the few that send part of one and then wait.
const net = require("net");
const path = require("path");
const { test, expect } = require("@playwright/test");
const { Game, BUILD, sleep } = require("../pages/support/game");
const { startSimulator } = require("../../sim/server");

const BRIDGE_PORT = 47651;
const BRIDGE_HOST = "127.0.0.1:47651";
const SETTLE_FIRST_MS = 300;
const SETTLE_STEP_MS = 250;
const SETTLE_LIMIT_MS = 15000;

/**
 * Sends these bytes as one connection (then shuts its side when `shut`) and reads the whole
 * answer; "no answer (...)" when none.
 */
function exchange(bytes, timeoutMs = 10000, shut = false) {
    return new Promise((resolve) => {
        const socket = net.connect({ host: "127.0.0.1", port: BRIDGE_PORT });
        const chunks = [];
        const timer = setTimeout(() => { socket.destroy(); resolve("no answer (timeout)"); }, timeoutMs);
        socket.on("connect", () => {
            socket.write(Buffer.from(bytes, "latin1"));
            if (shut) socket.end();
        });
        socket.on("data", (chunk) => chunks.push(chunk));
        socket.on("end", () => { clearTimeout(timer); socket.destroy(); resolve(Buffer.concat(chunks).toString("latin1")); });
        socket.on("error", (error) => { clearTimeout(timer); resolve(`no answer (${error.code})`); });
    });
}

// A tool (no Origin) names itself; requests that test who may call give their own headers.
const TOOL = "X-TavrinUI-Client: tests";

function get(target, headers = [TOOL]) {
    return `GET ${target} HTTP/1.1\r\nHost: ${BRIDGE_HOST}\r\n${headers.map((header) => header + "\r\n").join("")}\r\n`;
}

/** A request of exactly `size` bytes, its header block ending at its last byte. */
function getOfSize(size) {
    const head = `GET /state HTTP/1.1\r\nHost: ${BRIDGE_HOST}\r\n${TOOL}\r\nX-Pad: `;
    return head + "a".repeat(size - head.length - 4) + "\r\n\r\n";
}

const statusLine = (answer) => answer.slice(0, answer.indexOf("\r\n"));

/**
 * An event stream as a page of the host's origin opens it: `documents()` gives the state document
 * of every event so far, `head` the answer's head.
 */
function openEventStream() {
    const socket = net.connect({ host: "127.0.0.1", port: BRIDGE_PORT });
    let text = "";
    socket.on("connect", () => socket.write(get("/events", ["Origin: http://tavrinui"])));
    socket.on("data", (chunk) => { text += chunk.toString("latin1"); });
    socket.on("error", () => {});
    return {
        get head() { return text.slice(0, text.indexOf("\r\n\r\n")); },
        documents() {
            const body = text.slice(text.indexOf("\r\n\r\n") + 4);
            return body.split("\n\n").filter((block) => block.startsWith("data: "))
                .map((block) => JSON.parse(block.split("\n").map((line) => line.slice(6)).join("\n")));
        },
        close() { socket.destroy(); },
    };
}

/**
 * A page's channel as a browser opens it (with these header lines): each message sent as a masked
 * text frame, then the bridge's text messages and its close code read until it closes or 3 s pass.
 * @returns {Promise<string[]>} the handshake's status line, each text message, "close <code>"
 */
function channelExchange(headers, messages) {
    return new Promise((resolve) => {
        const socket = net.connect({ host: "127.0.0.1", port: BRIDGE_PORT });
        let received = Buffer.alloc(0);
        const seen = [];
        let headDone = false;
        const finish = () => { socket.destroy(); resolve(seen); };
        const timer = setTimeout(finish, 3000);
        socket.on("connect", () => {
            socket.write(get("/channel", [...headers, "Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Version: 13",
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="]));
        });
        // As a browser does, the messages go once the handshake is answered.
        const sendMessages = () => {
            for (const message of messages) {
                const payload = Buffer.from(message, "utf8");
                const mask = Buffer.from([1, 2, 3, 4]);
                socket.write(Buffer.concat([Buffer.from([0x81, 0x80 | payload.length]), mask, payload.map((byte, i) => byte ^ mask[i % 4])]));
            }
        };
        socket.on("data", (chunk) => {
            received = Buffer.concat([received, chunk]);
            if (!headDone) {
                const blank = received.indexOf("\r\n\r\n");
                if (blank < 0) return;
                seen.push(received.subarray(0, received.indexOf("\r\n")).toString("latin1"));
                if (!seen[0].startsWith("HTTP/1.1 101 ")) {
                    clearTimeout(timer);
                    finish();
                    return;
                }
                received = received.subarray(blank + 4);
                headDone = true;
                sendMessages();
            }
            while (received.length >= 2) {
                let length = received[1] & 0x7F;
                let header = 2;
                if (length === 126) {
                    if (received.length < 4) return;
                    length = received.readUInt16BE(2);
                    header = 4;
                }
                if (received.length < header + length) return;
                const opcode = received[0] & 0x0F;
                const payload = received.subarray(header, header + length);
                if (opcode === 0x1) seen.push(payload.toString("utf8"));
                if (opcode === 0x8) {
                    seen.push(`close ${payload.readUInt16BE(0)}`);
                    clearTimeout(timer);
                    finish();
                    return;
                }
                received = received.subarray(header + length);
            }
        });
        socket.on("end", () => { clearTimeout(timer); finish(); });
        socket.on("error", () => { clearTimeout(timer); finish(); });
    });
}

/** True when every one of `wanted` occurs in `documents`, in the same order. */
function inOrder(documents, wanted) {
    let at = 0;
    for (const document of wanted) {
        const json = JSON.stringify(document);
        while (at < documents.length && JSON.stringify(documents[at]) !== json) at++;
        if (at === documents.length) return false;
        at++;
    }
    return true;
}

function bodyOf(answer) {
    return answer.slice(answer.indexOf("\r\n\r\n") + 4);
}

/** The real plug-in in gta_sa.exe with the runnable host (no browser side: nothing else calls the bridge). */
class PluginSide {
    async start() {
        this.game = await Game.start(path.join(BUILD, "sim-tests", "contract-plugin"));
        this.secret = /#tavrinui-secret=([0-9a-f]+)$/.exec(this.game.pauseAddress())[1];
    }
    press(key) { return this.game.send(`press ${key}`); }
    settingsReadOnly(on) { return this.game.send(`settings ${on ? "read-only" : "writable"}`); }
    announce(name) { return this.game.send(`announce ${name}`); }
    async close() { if (this.game) await this.game.close(); }
}

/** The simulator, as npm run sim starts it (its pages on a port of the system's choosing). */
class SimulatorSide {
    async start() {
        this.sim = await startSimulator({ pagesPort: 0 });
        this.secret = this.sim.game.secret();
        this.origin = this.sim.origin;
    }
    press(key) { return this.sim.control("key", { name: key }); }
    settingsReadOnly(on) { return this.sim.control("settings-read-only", { on: on ? "1" : "0" }); }
    announce(name) { return this.sim.control("announce", { name }); }
    async close() { if (this.sim) await this.sim.close(); }
}

// Values across each kind of setting's range and past its edges, and text that is not a number:
// signs, spaces and trailing letters as the bridge's strtol reads them.
const PERCENT_VALUES = ["0", "1", "33", "50", "99", "100", "101", "150", "-1", "2147483647", "-2147483648",
    "99999999999", "abc", "12abc", "%2B5", "%207", "-0", "1e3"];
const BOOL_VALUES = ["1", "0", "2", "-1", "abc", "1"];
const SETTING_VALUES = {
    mouseSensitivity: PERCENT_VALUES, invertY: BOOL_VALUES, mouseSteer: BOOL_VALUES, mouseFly: BOOL_VALUES,
    brightness: PERCENT_VALUES, drawDistance: PERCENT_VALUES, widescreen: BOOL_VALUES, frameLimiter: BOOL_VALUES,
    hud: BOOL_VALUES, subtitles: BOOL_VALUES, radarMode: ["0", "1", "2", "3", "-1", "abc", "2147483647", "1"],
    sfxVolume: PERCENT_VALUES, musicVolume: PERCENT_VALUES, radioEq: BOOL_VALUES, radioAuto: BOOL_VALUES,
    // Modes 0 to 7 exist; mode 5 is 320 x 240, under the smallest size the menu offers.
    resolutionMode: ["0", "4", "5", "7", "8", "-1", "abc", "2147483647", "6"],
};

/**
 * The sequence. `ask` records one answer, `state` the state document once the game has carried
 * out everything so far; `side` presses keys and changes the game.
 */
async function replay(side, theirOrigin) {
    const steps = [];
    // A page's event stream follows the whole sequence: each settled document must reach it.
    const stream = openEventStream();
    const secret = side.secret;
    const ask = async (label, bytes) => steps.push({ label, value: await exchange(bytes) });
    // Labels name the secret, not its value: each side has its own.
    const askGet = (target, headers) =>
        ask(`GET ${target} ${headers ? headers.join(" | ") || "(no headers)" : ""}`.trim().replace(secret, "{secret}"), get(target, headers));
    const readState = async () => JSON.parse(bodyOf(await exchange(get("/state"))));
    const state = async (label) => {
        await sleep(SETTLE_FIRST_MS);
        const deadline = Date.now() + SETTLE_LIMIT_MS;
        let last = JSON.stringify(await readState());
        for (;;) {
            await sleep(SETTLE_STEP_MS);
            const now = JSON.stringify(await readState());
            if (now === last || Date.now() > deadline) {
                steps.push({ label: `state: ${label}`, value: JSON.parse(now) });
                return;
            }
            last = now;
        }
    };
    const press = async (key) => {
        await side.press(key);
        await sleep(SETTLE_FIRST_MS);
    };

    await state("at start");

    // Settings: every value confirmed, the state read after each setting's values.
    for (const [name, values] of Object.entries(SETTING_VALUES)) {
        for (const value of values) await askGet(`/setting?name=${name}&value=${value}&confirm=1`);
        await state(`after ${name}`);
    }
    await askGet("/setting?name=brightness&value=75");
    await askGet("/setting?name=sfxVolume&value=20&confirm=2");
    for (const target of ["/setting?name=nope&value=1&confirm=1", "/setting?name=brightness", "/setting?value=5",
        "/setting?name=&value=1", "/setting?name=brightness&value=&confirm=1", "/setting?name=hud%01&value=1&confirm=1",
        "/setting?name=Brightness&value=10&confirm=1", "/setting?confirm=1&value=60&name=brightness"]) {
        await askGet(target);
    }
    await state("after odd settings");

    // Writes the game refuses.
    await side.settingsReadOnly(true);
    for (const target of ["/setting?name=brightness&value=10&confirm=1", "/setting?name=sfxVolume&value=10&confirm=1",
        "/setting?name=resolutionMode&value=1&confirm=1", "/setting?name=hud&value=0&confirm=1"]) {
        await askGet(target);
    }
    await state("settings refused");
    await side.settingsReadOnly(false);

    // Bindings: keys that move from other actions, both kinds of slot, clearing, edges.
    for (const target of [
        "/bind?action=1&type=0&key=87&confirm=1",    // W, held by actions 0 and 36
        "/bind?action=12&type=0&key=75&confirm=1",   // K, held by 21 and 57
        "/bind?action=12&type=1&key=75&confirm=1",   // K again, now the action's second slot
        "/bind?action=5&type=2&key=1&confirm=1",     // mouse button 1, held by action 0
        "/bind?action=6&type=2&key=87&confirm=1",    // a keyboard code in a mouse slot
        "/bind?action=3&type=1&key=0&confirm=1",     // cleared
        "/bind?action=3&type=0&key=1056&confirm=1",  // the game's "no key": cleared
        "/bind?action=58&type=2&key=-5&confirm=1",
        "/bind?action=58&type=0&key=4294967295&confirm=1",
        "/bind?action=7&type=0&key=abc&confirm=1",
        "/bind?action=8&type=0&key=1005",
        "/bind?action=59&type=0&key=65", "/bind?action=-1&type=0&key=65", "/bind?action=0&type=3&key=65",
        "/bind?action=0&type=-1&key=65", "/bind?action=abc&type=0&key=65", "/bind?type=0&key=65",
        "/bind?action=0x1&type=0&key=66&confirm=1", "/bind?action=2&type=0&key=65&confirm=yes",
    ]) {
        await askGet(target);
    }
    await state("after binds");
    await askGet("/action?name=reset_controls");
    await state("after reset");

    // Key capture through the hook: keys taken while it is on, ESC cancels, the mouse kind leaves keys.
    await askGet("/action?name=capture_on");
    await state("capture on");
    await press("K");
    await state("K captured");
    await press("L");
    await state("L captured");
    await press("ESC");
    await state("capture cancelled");
    await askGet("/action?name=capture_on&type=2");
    await state("mouse capture on");
    await press("K");
    await press("ESC");
    await state("mouse capture cancelled");
    await askGet("/action?name=capture_on&type=1");
    await askGet("/action?name=capture_off");
    await state("capture off");
    await press("K");
    await state("K not captured");

    // The menu and ESC: disabled, enabled, handed back to the page, a page that does not answer.
    await press("ESC");
    await state("ESC while the player is not in the game");
    await askGet("/action?name=enable_esc");
    await press("ESC");
    await state("menu opened by ESC");
    await askGet("/action?name=back_on");
    await press("ESC");
    await state("ESC handed to the page");
    await press("ESC");
    await state("unanswered: the menu closed");
    await press("ESC");
    await askGet("/action?name=back_on");
    await press("ESC");
    await askGet("/action?name=back_off");
    await state("the page went back");
    await press("ESC");
    await state("ESC in the main view closed the menu");
    await press("ESC");
    await askGet("/action?name=continue");
    await state("continue");
    await askGet("/action?name=continue");
    await state("continue with the menu closed");
    await press("ESC");
    await askGet("/action?name=capture_on");
    await state("menu open, capture on");
    await press("ESC");
    await state("ESC ended the capture only");
    await askGet("/action?name=disable_esc");
    await press("ESC");
    await state("ESC disabled while the menu is open");
    await askGet("/action?name=enable_esc");

    // The map: the game's own menu takes over, ESC goes to the game, then back to ours.
    await askGet("/action?name=map");
    await state("map");
    await press("ESC");
    await state("the game's menu closed by ESC");
    await press("ESC");
    await state("ESC is ours again");
    await askGet("/action?name=loading_hide");
    await side.announce("login");
    await press("ESC");
    await state("login page: ESC closed the menu");
    await press("ESC");
    await state("login page: ESC disabled");

    // The player's preferences.
    for (const query of ["name=language&value=ru", "name=language&value=PT-br", "name=language&value=de",
        "name=language&value=zh-hant-tw", "name=language&value=en_US", "name=language&value=x-private",
        "name=language&value=", "name=language&value=aaaaaaaaaaaaaaaaa", "name=uiScale&value=85", "name=uiScale&value=130",
        "name=uiScale&value=84", "name=uiScale&value=131", "name=uiScale&value=100.5", "name=uiScale&value=%2B100",
        "name=uiScale&value=0100", "name=uiScale&value=099", "name=volume&value=1", "value=en", "name=language&value=es"]) {
        await askGet(`/preference?${query}`);
    }
    await state("preferences");

    // Unknown and malformed requests, byte for byte.
    for (const target of ["/nope", "/STATE", "/action", "/action?name=", "/action?name=%ZZ", "/action?name=Continue",
        "/action?name=reset_controls&name=exit", "/state?x=1", "/", "/action?name=con%00tinue"]) {
        await askGet(target);
    }
    await ask("BREW", `BREW /state HTTP/1.1\r\nHost: 127.0.0.1:47651\r\n${TOOL}\r\n\r\n`);
    await ask("POST", `POST /state HTTP/1.1\r\nHost: 127.0.0.1:47651\r\n${TOOL}\r\nContent-Length: 2\r\n\r\n{}`);
    await ask("OPTIONS", "OPTIONS /action?name=exit HTTP/1.1\r\nHost: 127.0.0.1:47651\r\nOrigin: http://tavrinui\r\n\r\n");
    await ask("lower-case method", `get /state HTTP/1.1\r\n${TOOL}\r\n\r\n`);
    await ask("no target", `GET\r\n${TOOL}\r\n\r\n`);
    await ask("blank request", "\r\n\r\n");

    // How a request's header block arrives: whole within 8192 bytes and 3 s of the accept, or
    // refused with no effect. Nothing after the blank line is acted on.
    await ask("header block of 8192 bytes", getOfSize(8192));
    await ask("header block of 8193 bytes", getOfSize(8193));
    await ask("request line over the limit", `GET /state?pad=${"a".repeat(9000)} HTTP/1.1\r\n\r\n`);
    await ask("no end of headers", `GET /state?unfinished HTTP/1.1\r\nHost: 127.0.0.1:47651\r\n${TOOL}\r\n`);
    await ask("nothing sent", "");
    steps.push({ label: "cut short", value: await exchange(`GET /action?name=exit HTTP/1.1\r\n${TOOL}\r\n`, 10000, true) });
    steps.push({ label: "nothing sent, then shut", value: await exchange("", 10000, true) });
    await ask("a second request after the first", get("/state") + get("/action?name=exit"));
    // A client that sends part of its request and then nothing holds up no other: a request made
    // meanwhile is answered before the slow one's 3 s are up.
    const order = [];
    const slow = exchange(`GET /action?name=exit HTTP/1.1\r\n${TOOL}\r\n`).then((answer) => { order.push("slow"); return answer; });
    const quick = await exchange(get("/action?name=reset_controls"));
    order.push("quick");
    steps.push({ label: "a slow client stalls nobody", value: [quick, await slow, ...order] });
    await ask("bytes that are not text", "\xff\xfe\x00\x01 \x7f\r\n\r\n");
    await ask("origin in capitals", "GET /state HTTP/1.1\r\nORIGIN: http://evil.example\r\n\r\n");
    await ask("origin without a space", "GET /state HTTP/1.1\r\nOrigin:http://evil.example\r\n\r\n");
    await ask("two origins", "GET /state HTTP/1.1\r\nOrigin: http://tavrinui\r\nOrigin: http://evil.example\r\n\r\n");
    for (const host of ["localhost:47651", "LOCALHOST:47651", "evil.example:47651", "127.0.0.1", "127.0.0.1:80"]) {
        await ask(`Host ${host}`, `GET /state HTTP/1.1\r\nHost: ${host}\r\n${TOOL}\r\n\r\n`);
    }

    // Who may call: the plug-in's pages, tools that name themselves, file pages with the secret;
    // nothing foreign, and nothing a browser says about itself.
    const origins = [
        ["Origin: http://tavrinui"], ["Origin: null"], [`Origin: null`, "Referer: http://evil.example/"],
        ["Origin: file://"], ["Origin: http://evil.example"], ["Origin: http://tavrinui.evil.example"],
        [], [TOOL], ["x-tavrinui-client:   curl  "], ["X-TavrinUI-Client: "], ["X-TavrinUI-Client:"],
        ["Origin: http://evil.example", TOOL], ["Origin: null", TOOL],
        ["Accept: */*", "Sec-Fetch-Mode: cors", "User-Agent: node", "X-TavrinUI-Client: my-tool"], // Node's own fetch
        ["User-Agent: Mozilla/5.0"], ["User-Agent: Mozilla/5.0", "Sec-Fetch-Site: none"],
        ["Sec-Fetch-Site: same-origin"], ["Sec-Fetch-Site: cross-site"], ["Referer: http://evil.example/"],
        ["Sec-Fetch-Mode: no-cors"], ["User-Agent: curl/8.0"],
    ];
    // The documents read here are all of the same moment: nothing acts until the last is read.
    await state("before the callers");
    for (const headers of origins) {
        await askGet("/state", headers);
        await askGet(`/state?secret=${secret}`, headers);
        await askGet("/state?secret=00000000000000000000000000000000", headers);
    }
    for (const headers of origins) await askGet(`/setting?name=brightness&value=5&confirm=1&secret=${secret}`, headers);
    await askGet(`/action?secret=${secret}&name=enable_esc`, ["Origin: null"]);
    await state("after the callers");

    // The pages' channel: each message answered as the same request on a connection of its own;
    // a copy of a page of the host's origin without the secret changes nothing; what no page sends closes it.
    steps.push({ label: "channel: a tool's requests, then what no page sends", value: await channelExchange([TOOL],
        ["1 /bind?action=99&type=0&key=1", "2 /nowhere", "3 /action?name=nosuch", "4 /setting?name=brightnes&value=1", "hello"]) });
    steps.push({ label: "channel: a host page without the secret", value: await channelExchange(["Origin: http://tavrinui"],
        ["7 /action?name=exit", "8 /action?name=back_off", "9 /preference?name=language&value=es"]) });
    steps.push({ label: "channel: a foreign page", value: await channelExchange(["Origin: http://evil.example"], ["1 /state"]) });
    await state("after the channels");

    // The one difference: the simulator's own page origin.
    const own = { label: "the simulator's page origin", value: [] };
    for (const target of [`/state?secret=${secret}`, `/preference?name=language&value=es&secret=${secret}`]) {
        own.value.push(await exchange(get(target, [`Origin: ${theirOrigin}`])));
    }
    steps.push(own);
    await state("after the simulator's origin");

    // Exit: the game closes, and the bridge with it.
    await askGet("/action?name=exit");
    const deadline = Date.now() + 20000;
    let gone = "";
    while (Date.now() < deadline && !(gone = (await exchange(get("/state"), 2000)).startsWith("no answer") ? "gone" : "")) await sleep(200);
    steps.push({ label: "the bridge after exit", value: gone || "still answering" });
    // A document that did not change between two settled reads is one event.
    const settled = steps.filter((step) => step.label.startsWith("state: ")).map((step) => step.value)
        .filter((document, i, all) => i === 0 || JSON.stringify(document) !== JSON.stringify(all[i - 1]));
    side.stream = { head: stream.head, documents: stream.documents(), settled };
    stream.close();
    return steps;
}

/** Paths and values where two state documents differ. */
function differences(a, b, at = "") {
    if (typeof a !== "object" || a === null || typeof b !== "object" || b === null) {
        return Object.is(a, b) ? [] : [`${at || "."}: plug-in ${JSON.stringify(a)}, simulator ${JSON.stringify(b)}`];
    }
    const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
    const found = [];
    for (const key of keys) found.push(...differences(a[key], b[key], `${at}.${key}`));
    // The order of members is part of the document.
    if (!Array.isArray(a) && found.length === 0 && Object.keys(a).join() !== Object.keys(b).join()) found.push(`${at}: member order`);
    return found;
}

test("the simulator answers every request as the plug-in does", async () => {
    const simulator = new SimulatorSide();
    let simSteps;
    try {
        await simulator.start();
        simSteps = await replay(simulator, simulator.origin);
    } finally {
        await simulator.close();
    }

    const plugin = new PluginSide();
    let pluginSteps;
    try {
        await plugin.start();
        pluginSteps = await replay(plugin, simulator.origin);
    } finally {
        await plugin.close();
    }

    expect(simSteps.map((step) => step.label)).toEqual(pluginSteps.map((step) => step.label));
    const found = [];
    for (let i = 0; i < pluginSteps.length; i++) {
        const { label, value } = pluginSteps[i];
        const theirs = simSteps[i].value;
        if (label === "the simulator's page origin") {
            // The plug-in refuses the simulator's page origin like any other site; the simulator
            // serves it as the host's own origin.
            for (const answer of value) expect(answer).toMatch(/^HTTP\/1\.1 403 Forbidden\r\n[^]*"reason":"origin not allowed"}$/);
            expect(theirs[0]).toMatch(new RegExp(`^HTTP/1\\.1 200 OK\\r\\n[^]*Access-Control-Allow-Origin: ${simulator.origin}\\r\\n[^]*"supported":true`));
            expect(bodyOf(theirs[1])).toBe('{"ok":true,"name":"language","value":"es"}');
            continue;
        }
        if (label.startsWith("state: ")) {
            for (const difference of differences(value, theirs)) found.push(`${label} ${difference}`);
        } else if (JSON.stringify(value) !== JSON.stringify(theirs)) {
            found.push(`${label}:\n  plug-in:   ${JSON.stringify(value)}\n  simulator: ${JSON.stringify(theirs)}`);
        }
    }
    expect(found).toEqual([]);
    // On both sides the stream carried every settled document, in order (when each came is theirs).
    for (const side of [plugin, simulator]) {
        expect(side.stream.head).toMatch(/^HTTP\/1\.1 200 OK\r\nContent-Type: text\/event-stream; charset=utf-8\r\nAccess-Control-Allow-Origin: http:\/\/tavrinui\r\n/);
        expect(side.stream.documents.length).toBeGreaterThan(side.stream.settled.length / 2);
        expect(inOrder(side.stream.documents, side.stream.settled), side === plugin ? "plug-in" : "simulator").toBe(true);
    }
    // The sequence did reach what it set out to: a key moved, a capture, ESC handed back, a result.
    const last = (label) => pluginSteps.find((step) => step.label === `state: ${label}`).value;
    const answer = (label) => pluginSteps.find((step) => step.label === label).value;
    expect(last("after binds").results.some((result) => result.displaced && result.displaced.length > 0)).toBe(true);
    expect(last("K captured")).toMatchObject({ capturedKey: 75, capturedKeyCounter: 1 });
    expect(last("ESC handed to the page")).toMatchObject({ menuOpen: true, escBackCounter: 1 });
    expect(pluginSteps.at(-1).value).toBe("gone");

    // What the bridge's rules say, on the plug-in's side (the simulator gave the same answers).
    // A setting name outside the catalogue, in any letter case but its own, is refused at once,
    // confirmed or not, and nothing of it is queued: no result names it.
    for (const target of ["/setting?name=nope&value=1&confirm=1", "/setting?name=hud%01&value=1&confirm=1",
        "/setting?name=Brightness&value=10&confirm=1"]) {
        expect(answer(`GET ${target}`)).toMatch(/^HTTP\/1\.1 400 [^]*\r\n\r\n\{"ok":false,"error":"unknown setting"\}$/);
    }
    expect(last("after odd settings").results.some((result) => result.error === "unknown setting")).toBe(false);
    expect(statusLine(answer("header block of 8192 bytes"))).toBe("HTTP/1.1 200 OK");
    expect(answer("header block of 8193 bytes")).toMatch(/^HTTP\/1\.1 431 [^]*\r\n\r\n\{"ok":false,"error":"headers too large"\}$/);
    expect(answer("request line over the limit")).toMatch(/^HTTP\/1\.1 414 [^]*\r\n\r\n\{"ok":false,"error":"target too long"\}$/);
    expect(answer("no end of headers")).toMatch(/^HTTP\/1\.1 408 [^]*\r\n\r\n\{"ok":false,"error":"request timeout"\}$/);
    expect(answer("nothing sent")).toBe("");
    expect(answer("cut short")).toMatch(/^HTTP\/1\.1 400 [^]*\r\n\r\n\{"ok":false\}$/);
    expect(answer("a second request after the first")).toMatch(/^HTTP\/1\.1 200 OK\r\n[^]*"menuOpen"/);
    const [quick, slow, ...order] = answer("a slow client stalls nobody");
    expect(statusLine(quick)).toBe("HTTP/1.1 200 OK");
    expect(statusLine(slow)).toMatch(/^HTTP\/1\.1 408 /);
    expect(order).toEqual(["quick", "slow"]);
    expect(answer("GET /state (no headers)")).toMatch(
        /^HTTP\/1\.1 403 Forbidden\r\n[^]*\r\n\r\n\{"ok":false,"error":"forbidden","reason":"no accepted Origin and no X-TavrinUI-Client header"\}$/);
    expect(statusLine(answer("GET /state User-Agent: Mozilla/5.0 | Sec-Fetch-Site: none"))).toBe("HTTP/1.1 403 Forbidden");
    expect(statusLine(answer(`GET /state ${TOOL}`))).toBe("HTTP/1.1 200 OK");
    expect(statusLine(answer("GET /state Accept: */* | Sec-Fetch-Mode: cors | User-Agent: node | X-TavrinUI-Client: my-tool"))).toBe("HTTP/1.1 200 OK");
    expect(statusLine(answer("GET /state?secret={secret} (no headers)"))).toBe("HTTP/1.1 200 OK");
    // No answer is for any origin; a tool's has no Access-Control-Allow-Origin, a page's names its own.
    const answers = pluginSteps.flatMap((step) => (typeof step.value === "string" ? [step.value] : Array.isArray(step.value) ? step.value : []))
        .filter((value) => value.startsWith("HTTP/"));
    expect(answers.filter((value) => /\r\nAccess-Control-Allow-Origin: \*\r\n/i.test(value))).toEqual([]);
    expect(answer(`GET /state ${TOOL}`)).not.toMatch(/\r\nAccess-Control-Allow-Origin:/i);
    expect(answer("GET /state Origin: http://tavrinui")).toMatch(/\r\nAccess-Control-Allow-Origin: http:\/\/tavrinui\r\n/);
});
