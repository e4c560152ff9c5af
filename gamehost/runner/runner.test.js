// The runner's language and its reading of the host, without a game: words and "within", the key
// names, the host's event lines, the log followed across its rotation, the bridge secret kept out
// of the transcript, and docs/running.md's copy of `help`. (node --test; CTest gamehost_runner)
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { test } = require("node:test");
const { parseCommand, helpLines, DEFAULT_WITHIN_MS } = require("./commands");
const { keyByName, keyNameOfVk, hostKeyCode } = require("./keys");
const { parseHostLine, describeEvent, screenLines } = require("./host-protocol");
const { LogFollower } = require("./log-follower");
const { hideSecrets } = require("./game");

test("a line's words and its within", () => {
    const cases = [
        // line, does the command wait, words, within
        ['click pause "Exit game" within 500', true, ["click", "pause", "Exit game"], 500],
        ['expect log "[MENU] OPEN. generation=1"', true, ["expect", "log", "[MENU] OPEN. generation=1"], DEFAULT_WITHIN_MS],
        ['http /action?name=enable_esc -> 200 {"ok":true}', false, ["http", "/action?name=enable_esc", "->", "200", '{"ok":true}'], DEFAULT_WITHIN_MS],
        ["expect state settings={} bindings.12[0]=75", true, ["expect", "state", "settings={}", "bindings.12[0]=75"], DEFAULT_WITHIN_MS],
        // only the last two words, only a number, only for a command that waits
        ['expect log "within 50"', true, ["expect", "log", "within 50"], DEFAULT_WITHIN_MS],
        ["expect browser pause ready within soon", true, ["expect", "browser", "pause", "ready", "within", "soon"], DEFAULT_WITHIN_MS],
        ["note back within 20", false, ["note", "back", "within", "20"], DEFAULT_WITHIN_MS],
        ['type login "CJ', false, ["type", "login", "CJ"], DEFAULT_WITHIN_MS],
    ];
    for (const [line, waits, words, withinMs] of cases) {
        const command = parseCommand(line, waits);
        assert.deepEqual(command.words, words, line);
        assert.equal(command.withinMs, withinMs, line);
    }
    const call = parseCommand("expect call SetKeyBinding(this=0xB70198, 12, 75, 0) within 2000", true);
    assert.equal(call.rest(2), "SetKeyBinding(this=0xB70198, 12, 75, 0)");
    assert.equal(call.withinMs, 2000);
});

test("one key vocabulary: the game's names and the DOM's, letter case aside", () => {
    for (const [a, b] of [["ESC", "Escape"], ["esc", "ESCAPE"], ["UP", "ArrowUp"], ["ENTER", "Enter"], ["k", "K"], ["F5", "f5"]]) {
        assert.equal(keyByName(a), keyByName(b), `${a} and ${b}`);
        assert.ok(keyByName(a), a);
    }
    assert.equal(hostKeyCode(keyByName("ESC")), "27");
    assert.equal(hostKeyCode(keyByName("ArrowDown")), "40e");
    assert.equal(keyByName("K").key, "k");
    assert.equal(keyNameOfVk(116), "F5");
    assert.equal(keyNameOfVk(7), "VK 7");
    assert.equal(keyByName("Hyper"), null);
});

test("the host's event lines read as the transcript has always said it", () => {
    const pause = { id: 2130714633, name: "pause", url: "file:///Z:/g/cef/pause/index.html", server: false, ready: true, hidden: true, focused: false, layer: 5 };
    const cases = [
        ['@{"ev":"plugin","call":"cef_initialize"}', ["host", "TavrinUI.dll loaded; cef_initialize(browser table)"]],
        ['@{"ev":"plugin","call":"cef_browser_created","browser":"hud","status":-1}', ["host", "cef_browser_created(hud, -1)"]],
        ['@{"ev":"plugin","call":"cef_disconnect"}', ["host", "cef_disconnect()"]],
        ['@{"ev":"table","call":"createBrowser","browser":"pause","url":"file:///Z:/x.html","hidden":1,"focused":0}',
            ["host", "createBrowser(pause, file:///Z:/x.html, hidden=1, focused=0)"]],
        ['@{"ev":"table","call":"setHidden","browser":"hud","value":1,"known":false}', ["host", "setHidden(hud, 1) (no such browser: no effect)"]],
        [`@${JSON.stringify({ ev: "view", change: "requested", browser: pause })}`, ["view", "pause requested (hidden)"]],
        [`@${JSON.stringify({ ev: "view", change: "blur", browser: pause })}`, ["view", "pause lost the focus"]],
        ['@{"ev":"calls","calls":[{"name":"SetKeyBinding","this":11993496,"args":[12,75,0]},{"name":"VideoModeCount","this":0,"args":[]},' +
            '{"name":"ApplySfxVolume","this":0,"args":[40]}]}',
            ["game", "SetKeyBinding(this=0xB70198, 12, 75, 0)"], ["game", "ApplySfxVolume(40)"]],
        ['@{"ev":"calls","calls":[{"name":"VideoModeInfo","this":0,"args":[15726792,7]}]}'],
        ['@{"ev":"gameKey","vk":27}', ["game", "key ESC reached the game"]],
        ['@{"ev":"window","shownInMs":12,"readyFromPages":false,"readyDelayMs":150}',
            ["game", 'window "GTA: San Andreas" shown in 12 ms; frames run; browsers report ready 150 ms after their request']],
        ['@{"ev":"error","text":"a second browser was requested with the id 0x7F002009"}', ["ERROR", "a second browser was requested with the id 0x7F002009"]],
        ['@{"ev":"done","id":"3"}'],
    ];
    for (const [line, ...described] of cases) assert.deepEqual(describeEvent(parseHostLine(line)), described, line);
    for (const notAnEvent of ["[stderr] fixme", "@{broken", "@[1,2]", '@{"no":"kind"}', ""]) assert.equal(parseHostLine(notAnEvent), null, notAnEvent);

    const login = { ...pause, name: "login", url: "(server page)", hidden: false, focused: true, layer: 1 };
    assert.deepEqual(screenLines([pause, login], true), [
        "game backdrop with the game's own menu",
        "login *focus*  (server page)",
        "pause (hidden)  file:///Z:/g/cef/pause/index.html",
    ]);
});

test("the log is followed across its rotation: every line once, in order", () => {
    const folder = fs.mkdtempSync(path.join(require("os").tmpdir(), "tavrin-log-"));
    const log = path.join(folder, "TavrinUI.log");
    const printed = [];
    const follower = new LogFollower(log, (line) => printed.push(line));
    const append = (text) => fs.appendFileSync(log, text);
    const rotate = () => fs.renameSync(log, log + ".1"); // replaces an older TavrinUI.log.1
    try {
        follower.start(); // before the plug-in has created the file
        append("\uFEFF[10:00:00.000] 1\r\n[10:00:00.001] 2 begun");
        follower.poll();
        append(" and ended\n3\n");
        follower.poll();
        // Written to the old file after the last poll, then renamed, then the new file: read in that order.
        append("4\n5 without its line end");
        rotate();
        append("[CEF] Log continued: the earlier lines are in TavrinUI.log.1\n6\n");
        follower.poll();
        // Renamed while no new file is there yet; then again, TavrinUI.log.1 replaced.
        append("7\n");
        rotate();
        follower.poll();
        append("8\n");
        follower.poll();
        append("9\n");
        rotate();
        append("10\n");
        follower.poll();
        // Emptied and begun again in place (a new cef_initialize), shorter than it was.
        fs.writeFileSync(log, "1\n");
        follower.poll();
        follower.stop();
        const expected = ["[10:00:00.000] 1", "[10:00:00.001] 2 begun and ended", "3", "4", "5 without its line end",
            "[CEF] Log continued: the earlier lines are in TavrinUI.log.1", "6", "7", "8", "9", "10", "1"];
        assert.deepEqual(follower.lines, expected);
        assert.deepEqual(printed, expected);
    } finally {
        follower.stop();
        fs.rmSync(folder, { recursive: true, force: true });
    }
});

test("the transcript never shows a bridge secret", () => {
    const secret = "0123456789abcdef0123456789ABCDEF";
    const cases = [
        [`[     12] host createBrowser(pause, file:///Z:/g/cef/pause/index.html#tavrinui-secret=${secret}, hidden=1, focused=0)`,
            "[     12] host createBrowser(pause, file:///Z:/g/cef/pause/index.html#tavrinui-secret=(hidden), hidden=1, focused=0)"],
        [`[ pages ] pause loaded in 40 ms: file:///g/cef/pause/index.html#tavrinui-secret=${secret}`,
            "[ pages ] pause loaded in 40 ms: file:///g/cef/pause/index.html#tavrinui-secret=(hidden)"],
        [`[ pause ] console.error: GET http://127.0.0.1:47651/state?secret=${secret}&x=1 failed; /action?name=map&secret=${secret}`,
            "[ pause ] console.error: GET http://127.0.0.1:47651/state?secret=(hidden)&x=1 failed; /action?name=map&secret=(hidden)"],
        // Not a secret: left as it is.
        ["[ pages ] pause DevTools: http://127.0.0.1:9222/devtools/inspector.html?ws=127.0.0.1:9222/devtools/page/0123456789ABCDEF0123456789ABCDEF",
            "[ pages ] pause DevTools: http://127.0.0.1:9222/devtools/inspector.html?ws=127.0.0.1:9222/devtools/page/0123456789ABCDEF0123456789ABCDEF"],
        ["[BRIDGE] GET /state (origin=null)", "[BRIDGE] GET /state (origin=null)"],
    ];
    for (const [line, shown] of cases) assert.equal(hideSecrets(line), shown);
});

test("no scenario may be named dev: run.sh dev is the live dev loop", () => {
    const folder = fs.mkdtempSync(path.join(require("os").tmpdir(), "tavrin-dev-scn-"));
    const file = path.join(folder, "dev.scn");
    fs.writeFileSync(file, "start\n");
    const run = require("child_process").spawnSync(process.execPath, [path.join(__dirname, "run.js"), "--build", folder, file], { encoding: "utf8" });
    fs.rmSync(folder, { recursive: true, force: true });
    assert.equal(run.status, 1);
    assert.match(run.stdout, /a scenario may not be named dev/);
});

test("docs/running.md lists the commands exactly as help prints them", () => {
    const doc = fs.readFileSync(path.join(__dirname, "..", "..", "docs", "running.md"), "utf8");
    assert.ok(doc.includes("```text\n" + helpLines().join("\n") + "\n```\n"),
        "paste the output of `node gamehost/runner/run.js --help` into docs/running.md's block under \"The runner\"");
});
