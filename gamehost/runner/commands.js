// The runner's command language: one tokenizer, one `within` rule, one key vocabulary and one list
// of commands, the same for a line typed at ./scripts/run.sh, a line of a scenario and game.send()
// in the pages' browser tests. `help` prints the list (COMMANDS below); docs/running.md shows the same.
const { bridgeGet, sleep } = require("./bridge");
const { keyByName, keyNameOfVk, hostKeyCode, KEY_NAMES_HELP } = require("./keys");
const { screenLines, describeCall, isRoutineQuery } = require("./host-protocol");

const DEFAULT_WITHIN_MS = 3000;
// How long the browser side may take beyond a page command's own time (Chromium on a busy machine).
const PAGE_GRACE_MS = 20000;
const POLL_MS = 20;

class CommandFailed extends Error {}

/**
 * Splits a line into words at white space. A word that begins with a double quote runs to the next
 * one and is taken without its quotes ("Exit game" is one word); quotes inside a word stay.
 * @returns {{text: string, quoted: boolean, start: number, end: number}[]}
 */
function tokenize(line) {
    const words = [];
    const pattern = /"([^"]*)"?|\S+/g;
    let match;
    while ((match = pattern.exec(line))) {
        const quoted = match[0].startsWith('"');
        words.push({ text: quoted ? match[1] : match[0], quoted, start: match.index, end: pattern.lastIndex });
    }
    return words;
}

/**
 * One command line, tokenized. A command that waits takes "within MS" as its last two words;
 * without them it waits DEFAULT_WITHIN_MS.
 */
function parseCommand(line, waits) {
    let words = tokenize(line);
    let withinMs = DEFAULT_WITHIN_MS;
    const n = words.length;
    if (waits && n >= 2 && words[n - 2].text === "within" && !words[n - 2].quoted && /^\d+$/.test(words[n - 1].text)) {
        withinMs = Number(words[n - 1].text);
        words = words.slice(0, n - 2);
    }
    return {
        line,
        withinMs,
        words: words.map((word) => word.text),
        quoted: (index) => Boolean(words[index] && words[index].quoted),
        /** The text of the line from word `index` on, as written (quotes and all). */
        rest: (index) => (index < words.length ? line.slice(words[index].start, words[words.length - 1].end) : ""),
    };
}

function fail(text) {
    throw new CommandFailed(text);
}

/** Waits until `test` holds, looking every few milliseconds; false when it did not within `ms`. */
async function poll(test, ms) {
    const deadline = Date.now() + ms;
    for (;;) {
        if (await test()) return true;
        if (Date.now() >= deadline) return false;
        await sleep(POLL_MS);
    }
}

async function within(promise, ms, what) {
    let timer;
    const late = new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new CommandFailed(`no answer within ${ms} ms: ${what}`)), ms);
    });
    try {
        return await Promise.race([promise, late]);
    } finally {
        clearTimeout(timer);
    }
}

function keyOf(name) {
    return keyByName(name) || fail(`unknown key ${name} (keys: ${KEY_NAMES_HELP})`);
}

/** A value of the state document by its path: menuGeneration, settings.hud, bindings.5[0]. */
function lookup(document, path) {
    let value = document;
    for (const part of path.match(/[^.[\]]+|\[\d+\]/g) || []) {
        if (value === null || value === undefined) return undefined;
        value = part.startsWith("[") ? value[Number(part.slice(1, -1))] : value[part];
    }
    return value;
}

async function stateDocument() {
    try {
        const answer = await bridgeGet("/state");
        return answer.status === 200 ? JSON.parse(answer.body) : null;
    } catch (notNow) {
        return null;
    }
}

function side(runner) {
    return runner.game.side || fail("no browser side in this run (started with --no-pages)");
}

/** A page command: the browser side's answer is a line of the transcript. */
async function onPage(runner, command, action) {
    const text = await within(action(side(runner)), command.withinMs + PAGE_GRACE_MS, command.line);
    runner.game.say("pages", text);
}

const BROWSER_CONDITIONS = {
    absent: (browser) => !browser,
    requested: (browser) => Boolean(browser),
    ready: (browser) => Boolean(browser && browser.ready),
    shown: (browser) => Boolean(browser && !browser.hidden),
    hidden: (browser) => Boolean(browser && browser.hidden),
    focused: (browser) => Boolean(browser && browser.focused),
    unfocused: (browser) => Boolean(browser && !browser.focused),
};

/**
 * Every command. usage and about make `help`; waits: it takes "within MS"; done: a "done LINE"
 * line follows it in the transcript; free: it needs no game; ended: a game that has ended will do;
 * host: it only sends the host a command.
 */
const GROUPS = [
    ["The game", [
        { usage: "start|restart [SWITCHES...]", about: "starts the game; one that runs is closed first (exit code 0)",
            name: ["start", "restart"], free: true, run: (runner, command) => runner.startGame(command.words.slice(1)) },
        { usage: "", about: "SWITCHES: gta_sa.exe's (docs/running.md: --fresh, ...), the host's" },
        { usage: "", about: "(--host-ready-delay=MS), --no-pages (no browser side)," },
        { usage: "", about: "--pages-from=DIR (http://tavrinui serves DIR, a folder of the repo)" },
        { usage: "quit", host: true, about: "closes the game window as the player does (WM_CLOSE)", done: true,
            run: (runner) => runner.game.host("quit") },
        { usage: "exits CODE [within MS]", about: "the game ends by itself with this exit code", waits: true, ended: true,
            run: (runner, command) => runner.waitForExit(Number(command.words[1]), command.withinMs) },
        { usage: "connect | disconnect | dxreset", host: true, about: "the host tells the plug-in (cef_connect, ...)", name: ["connect", "disconnect", "dxreset"],
            done: true, run: (runner, command) => runner.game.host(command.words[0]) },
        { usage: "announce login|minimap|ID [STATUS]", host: true, about: "a server browser appears, reported ready (STATUS: 0 unless given)", done: true,
            run: (runner, command) => runner.game.host(`announce ${command.words[1] || fail("which browser?")} ${Number(command.words[2] || 0)}`) },
        { usage: "gamemenu open|close", host: true, about: "the game's own menu opens or closes", done: true,
            run: (runner, command) => runner.game.host(`gamemenu ${oneOf(command.words[1], ["open", "close"])}`) },
        { usage: "settings read-only|writable", host: true, about: "writes to the game's settings fault (a game refusing them), or not", done: true,
            run: (runner, command) => runner.game.host(`settings ${oneOf(command.words[1], ["read-only", "writable"])}`) },
        { usage: "clock +MS", host: true, about: "the plug-in's clock (GetTickCount64) runs MS further ahead", done: true,
            run: (runner, command) => runner.game.host(`clock ${(/^\+?(\d+)$/.exec(command.words[1] || "") || fail("clock +MS"))[1]}`) },
    ]],
    ["Keys", [
        { usage: "press KEY...", host: true, about: "real key presses through the plug-in's keyboard hook (SendInput)", done: true,
            run: (runner, command) => runner.game.host(`press ${keysOf(command.words.slice(1)).join(" ")}`) },
        { usage: "hold KEY | release KEY", host: true, about: "one key down, or up again", name: ["hold", "release"], done: true,
            run: (runner, command) => runner.game.host(`${command.words[0]} ${keysOf(command.words.slice(1, 2)).join(" ")}`) },
        { usage: "key BROWSER KEY", about: "one key into that page (it must have the input focus)",
            run: (runner, command) => onPage(runner, command, (pages) => pages.key(command.words[1], keyOf(command.words[2]))) },
    ]],
    ["Pages (the browser side: each browser a real page in Chromium)", [
        { usage: "screen", about: "the screen in the host's model; with the browser side, a picture too", done: true,
            run: async (runner, command) => {
                for (const line of screenLines(runner.game.browsers.values(), runner.game.gameMenuOpen)) runner.game.stamp("screen", line);
                if (runner.game.side) await onPage(runner, command, (pages) => pages.picture());
            } },
        { usage: "snapshot NAME", about: "that picture, as pictures/NAME.png in the game folder",
            run: (runner, command) => onPage(runner, command, (pages) => pages.picture(command.words[1] || fail("snapshot NAME"))) },
        { usage: "click BROWSER \"TEXT\" [within MS]", about: "a real click on what shows TEXT (its text or its label)", waits: true,
            run: (runner, command) => onPage(runner, command, (pages) => pages.click(command.words[1], command.words[2] || "", command.withinMs)) },
        { usage: "type BROWSER \"TEXT\"", about: "types TEXT into that page, key by key",
            run: (runner, command) => onPage(runner, command, (pages) => pages.type(command.words[1], command.words[2] || "")) },
        { usage: "drag BROWSER \"TEXT\" VALUE", about: "drags the slider by TEXT to VALUE with the mouse",
            run: (runner, command) => onPage(runner, command, (pages) => pages.drag(command.words[1], command.words[2] || "", Number(command.words[3]))) },
        { usage: "reload BROWSER", about: "loads the page again (after editing pages/)",
            run: (runner, command) => onPage(runner, command, (pages) => pages.reload(command.words[1])) },
        { usage: "kill-browser-side", about: "the browser side ends at once, as if it crashed",
            run: (runner) => {
                side(runner).kill();
                runner.game.say("run", "the browser side was killed");
            } },
    ]],
    ["The bridge (HTTP to 127.0.0.1:47651 from outside the game, as curl)", [
        { usage: "state", about: "prints the state document", done: true,
            run: async (runner) => {
                const document = await stateDocument();
                runner.game.stamp("state", document ? JSON.stringify(document) : "(the bridge did not answer)");
            } },
        { usage: "http PATH [-> STATUS [TEXT]]", about: "GET PATH; the status and a text of the answer, if given",
            run: (runner, command) => httpGet(runner, command) },
        { usage: "remember NAME PATH", about: "keeps a value of the state document as $NAME for later lines",
            run: async (runner, command) => {
                const [, name, path] = command.words;
                const value = lookup(await stateDocument(), path || fail("remember NAME PATH"));
                if (value === undefined) fail(`the state document has no ${path}`);
                runner.memory.set(name, value);
                runner.game.say("page", `remembered ${name} = ${JSON.stringify(value)}`);
            } },
    ]],
    ["Checks (log lines, calls and keys: each is matched once, and only after the last mark)", [
        { usage: "mark", about: "the checks below look only at what comes after this", done: true,
            run: (runner) => runner.mark() },
        { usage: "expect log \"TEXT\" [within MS]", about: "a plug-in log line contains TEXT", waits: true, done: true,
            run: (runner, command) => runner.expectLog(textOf(command, 2), command.withinMs) },
        { usage: "expect no-log \"TEXT\"", about: "no log line after the mark contains TEXT", done: true,
            run: (runner, command) => runner.expectNoLog(textOf(command, 2)) },
        { usage: "expect browser BROWSER CONDITION [within MS]", about: "", waits: true, done: true,
            run: (runner, command) => runner.expectBrowser(command.words[2], command.words[3], command.withinMs) },
        { usage: "", about: "CONDITION: " + Object.keys(BROWSER_CONDITIONS).join(" ") },
        { usage: "expect call NAME(ARGS) [within MS]", about: "a game routine call that begins so (as the transcript shows it)",
            waits: true, done: true, run: (runner, command) => runner.expectCall(command.rest(2), command.withinMs) },
        { usage: "expect no-calls", about: "the game's routines were never called in this run", done: true,
            run: (runner) => {
                if (runner.game.calls.length) fail(`first call: ${describeCall(runner.game.calls[0])}`);
            } },
        { usage: "expect gamemenu open|closed [within MS]", about: "the game's own menu", waits: true, done: true,
            run: async (runner, command) => {
                const open = oneOf(command.words[2], ["open", "closed"]) === "open";
                if (!await poll(() => runner.game.gameMenuOpen === open, command.withinMs)) fail(`the game's menu is not ${command.words[2]}`);
            } },
        { usage: "expect game-key KEY [within MS]", about: "a press of KEY reached the game's window", waits: true, done: true,
            run: (runner, command) => runner.expectGameKey(keyOf(command.words[2]), command.withinMs) },
        { usage: "expect no-game-key", about: "no key press reached the game's window after the mark", done: true,
            run: (runner) => runner.expectNoGameKey() },
        { usage: "expect page BROWSER shows \"TEXT\" [within MS]", about: "what the page shows contains TEXT, letter case aside", waits: true,
            run: (runner, command) => {
                if (command.words[3] !== "shows") fail("expect page BROWSER shows \"TEXT\"");
                return onPage(runner, command, (pages) => pages.expectShows(command.words[2], command.words[4] || "", command.withinMs));
            } },
        { usage: "expect state PATH=JSON... [within MS]", about: "the state document holds each one (PATH!=JSON: it does not),", waits: true,
            run: (runner, command) => runner.expectState(command.words.slice(2), command.withinMs) },
        { usage: "", about: "e.g. menuOpen=true settings.brightness=25 bindings.12[0]=75" },
        { usage: "seen TEXT", about: "a transcript line of the game's last run contains TEXT", free: true,
            run: (runner, command) => {
                const text = command.rest(1);
                const run = runner.lastRun || fail("no game has run yet");
                if (!run.transcript.some((line) => line.includes(text))) fail(`no transcript line contains ${text}`);
                runner.say("run", `seen: ${text}`);
            } },
    ]],
    ["The runner", [
        { usage: "wait MS", about: "lets MS milliseconds pass", free: true, done: true,
            run: (runner, command) => sleep(Number(command.words[1]) || 0) },
        { usage: "note TEXT", about: "a line in the transcript", free: true,
            run: (runner, command) => runner.say("-----", command.rest(1)) },
        { usage: "help", about: "this list", free: true,
            run: (runner) => { for (const line of helpLines()) runner.print(line); } },
    ]],
    ["The live dev loop (./scripts/run.sh dev; every command works in it)", [
        { usage: "(a saved file)", about: "reloads the pages that use it within 1 s, the game and" },
        { usage: "", about: "the menu as they were (pages/pause/: the pause page;" },
        { usage: "", about: "pages/lib/, pages/lang/: each page that loaded the file)" },
        { usage: "dev --pages-from DIR", about: "the game's pages come from DIR (http://tavrinui, cef/)" },
        { usage: "dev --visible", about: "the game window on your display; without one, headless" },
        { usage: "devtools", about: "each page's DevTools address (listening on 127.0.0.1)",
            run: async (runner, command) => {
                const lines = await within(side(runner).devtoolsLines(), command.withinMs + PAGE_GRACE_MS, command.line);
                for (const line of lines) runner.game.say("pages", line);
            } },
        { usage: "[ PAGE ] lines", about: "(every run) a page's console, uncaught errors and the" },
        { usage: "", about: "browser's messages about it, with FILE:LINE" },
    ]],
];

const COMMANDS = new Map();
for (const [, entries] of GROUPS) {
    for (const entry of entries) {
        if (!entry.run) continue;
        for (const name of entry.name || [entry.usage.split(" ").slice(0, entry.usage.startsWith("expect ") ? 2 : 1).join(" ")]) {
            COMMANDS.set(name, entry);
        }
    }
}

function oneOf(word, allowed) {
    return allowed.includes(word) ? word : fail(`${word === undefined ? "nothing" : word}: not one of ${allowed.join(", ")}`);
}

function keysOf(names) {
    if (!names.length) fail("which key?");
    return names.map((name) => hostKeyCode(keyOf(name)));
}

/** A quoted TEXT, or the rest of the line when it is not quoted. */
function textOf(command, index) {
    return command.quoted(index) ? command.words[index] : command.rest(index) || fail("which text?");
}

async function httpGet(runner, command) {
    const [, path, arrow, status] = command.words;
    if (!path) fail("http PATH");
    let answer;
    try {
        answer = await bridgeGet(path);
    } catch (error) {
        fail(`GET ${path}: ${error.message}`);
    }
    const shown = answer.body.length <= 160 ? answer.body : answer.body.slice(0, 157) + "...";
    runner.game.say("page", `GET ${path} -> ${answer.status} ${shown}`);
    if (arrow === "->") {
        if (answer.status !== Number(status)) fail(`GET ${path}: status ${answer.status}, expected ${status}`);
        const text = command.rest(4);
        if (text && !answer.body.includes(text)) fail(`GET ${path}: the answer lacks ${text}`);
    }
}

function wrap(text, width) {
    const lines = [""];
    for (const word of text.split(" ")) {
        const last = lines.length - 1;
        if (lines[last] && lines[last].length + 1 + word.length > width) lines.push(word);
        else lines[last] += (lines[last] ? " " : "") + word;
    }
    return lines;
}

/** The list that `help` prints and docs/running.md shows. */
function helpLines() {
    const lines = [
        "Commands, one per line: typed at ./scripts/run.sh, or the lines of a scenario (# starts a comment);",
        "they mean the same in both. A \"TEXT\" in double quotes is one word. A command that waits fails",
        `unless what it waits for happens within ${DEFAULT_WITHIN_MS} ms, or within MS when the line ends with "within MS".`,
        "BROWSER: pause, hud, loading, login, minimap (or a server browser's id).",
        ...wrap(`KEY: ${KEY_NAMES_HELP}; letter case aside.`, 100),
    ];
    const width = 38;
    for (const [title, entries] of GROUPS) {
        lines.push("", `${title}:`);
        for (const entry of entries) {
            if (entry.usage.length > width - 3 && entry.about) {
                lines.push(`  ${entry.usage}`, `${" ".repeat(width)}${entry.about}`);
            } else {
                lines.push(`  ${entry.usage.padEnd(width - 2)}${entry.about}`.trimEnd());
            }
        }
    }
    return lines;
}

/**
 * Runs commands against one game, or a series of games in one folder (a scenario, run.sh).
 */
class Runner {
    /**
     * @param {{game?: object, print?: function(string): void, start?: function(string[]): Promise<object>}} options
     *   game: the game the commands go to; print: where lines go while no game runs; start: starts a
     *   game with these switches (without it, start and restart are refused).
     */
    constructor({ game = null, print = () => {}, start = null } = {}) {
        this.game = game;
        this.lastRun = game;
        this.printWithoutGame = print;
        this.start = start;
        this.memory = new Map();
        this.cursors = new WeakMap();
    }

    print(line) {
        if (this.game) this.game.record(line);
        else this.printWithoutGame(line);
    }

    say(tag, text) {
        const line = `[ ${tag.padEnd(5)} ] ${text}`;
        this.print(line);
    }

    /** Runs one line; rejects with a CommandFailed that says why when it failed. */
    async run(written) {
        let line = written.trim();
        if (!line || line.startsWith("#")) return;
        for (const [name, value] of this.memory) line = line.split("$" + name).join(String(value));
        const words = tokenize(line);
        const name = words[0].text === "expect" && words[1] ? `expect ${words[1].text}` : words[0].text;
        const entry = COMMANDS.get(name) || fail(`unknown command: ${name} ('help' lists them)`);
        if (!entry.free && !this.game) fail("no game is running: start it first");
        if (!entry.free && !entry.ended && this.game.ended) fail(`the game has ended (exit code ${this.game.exitCode})`);
        // What a command waits for counts from when the game runs, not from when Wine was asked to
        // start it; commands for the host are sent at once and wait in its pipe.
        if (this.game && !this.game.ended && !entry.host) await this.game.whenUp();
        try {
            await entry.run(this, parseCommand(line, entry.waits));
        } catch (error) {
            throw error instanceof CommandFailed ? error : new CommandFailed(error.message);
        }
        if (entry.done && this.game) this.game.stamp("done", line);
    }

    async startGame(switches) {
        if (!this.start) fail("start and restart belong to a scenario or ./scripts/run.sh; this game is started already");
        if (this.game) {
            const code = await this.game.close();
            this.game = null;
            if (code !== 0) fail(`the game closed with exit code ${code}`);
        }
        this.game = this.lastRun = await this.start(switches);
    }

    async waitForExit(code, ms) {
        const game = this.game;
        const ended = await Promise.race([game.exited, sleep(ms).then(() => "late")]);
        this.game = null;
        if (ended === "late") {
            game.kill();
            await game.exited;
            fail(`the game did not end within ${ms} ms`);
        }
        if (ended !== code) fail(`the game ended with ${ended}, expected ${code}`);
        game.say("run", `the game ended with exit code ${ended}`);
    }

    cursor() {
        if (!this.cursors.has(this.game)) this.cursors.set(this.game, { log: 0, calls: 0, keys: 0 });
        return this.cursors.get(this.game);
    }

    mark() {
        this.game.log();
        Object.assign(this.cursor(), { log: this.game.logFollower.lines.length, calls: this.game.calls.length, keys: this.game.gameKeys.length });
    }

    async expectLog(text, ms) {
        const cursor = this.cursor();
        const lines = this.game.logFollower.lines;
        const found = await poll(() => {
            this.game.log();
            for (let i = cursor.log; i < lines.length; i++) {
                if (lines[i].includes(text)) {
                    cursor.log = i + 1;
                    return true;
                }
            }
            return false;
        }, ms);
        if (!found) fail("no such log line");
    }

    expectNoLog(text) {
        this.game.log();
        const logged = this.game.logFollower.lines.slice(this.cursor().log).find((line) => line.includes(text));
        if (logged) fail(`logged: ${logged}`);
    }

    async expectBrowser(name, condition, ms) {
        const holds = BROWSER_CONDITIONS[condition] || fail(`${condition}: not one of ${Object.keys(BROWSER_CONDITIONS).join(", ")}`);
        if (!name) fail("which browser?");
        if (!await poll(() => holds(this.game.browsers.get(name)), ms)) fail(`the browser is not ${condition}`);
    }

    async expectCall(pattern, ms) {
        if (!pattern) fail("which call?");
        const cursor = this.cursor();
        const calls = this.game.calls;
        const found = await poll(() => {
            for (let i = cursor.calls; i < calls.length; i++) {
                if (!isRoutineQuery(calls[i]) && describeCall(calls[i]).startsWith(pattern)) {
                    cursor.calls = i + 1;
                    return true;
                }
            }
            return false;
        }, ms);
        if (!found) fail("no such game routine call");
    }

    async expectGameKey(key, ms) {
        const cursor = this.cursor();
        const keys = this.game.gameKeys;
        const found = await poll(() => {
            const at = keys.indexOf(key.vk, cursor.keys);
            if (at >= 0) cursor.keys = at + 1;
            return at >= 0;
        }, ms);
        if (!found) fail("the key did not reach the game");
    }

    expectNoGameKey() {
        const cursor = this.cursor();
        if (this.game.gameKeys.length > cursor.keys) {
            fail(`${keyNameOfVk(this.game.gameKeys[cursor.keys])} reached the game`);
        }
    }

    async expectState(words, ms) {
        const conditions = words.map((word) => {
            const match = /^([^!=]+)(!=|=)(.*)$/.exec(word) || fail(`not a condition: ${word}`);
            let want;
            try {
                want = JSON.parse(match[3]);
            } catch (notJson) {
                fail(`not a JSON value: ${match[3]}`);
            }
            return { path: match[1], equal: match[2] === "=", want: JSON.stringify(want) };
        });
        if (!conditions.length) fail("which condition?");
        const started = Date.now();
        let failing = [];
        const holds = await poll(async () => {
            const document = await stateDocument();
            failing = conditions.filter(({ path, equal, want }) => (JSON.stringify(lookup(document, path)) === want) !== equal)
                .map(({ path }) => `${path} is ${JSON.stringify(document ? lookup(document, path) : null)}`);
            return failing.length === 0;
        }, ms);
        if (!holds) fail(`/state did not reach ${words.join(" ")}: ${failing.join(", ")}`);
        this.game.say("page", `/state holds ${words.join(" ")} after ${Date.now() - started} ms`);
    }
}

module.exports = { Runner, CommandFailed, tokenize, parseCommand, helpLines, DEFAULT_WITHIN_MS };
