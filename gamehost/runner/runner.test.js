// The runner's language and its reading of the host, without a game: words and "within", the key
// names, the host's event lines, and the README's copy of `help`. (node --test; CTest runner_language)
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { test } = require("node:test");
const { parseCommand, helpLines, DEFAULT_WITHIN_MS } = require("./commands");
const { keyByName, keyNameOfVk, hostKeyCode } = require("./keys");
const { parseHostLine, describeEvent, screenLines } = require("./host-protocol");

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

test("no scenario may be named dev: run.sh dev is the live dev loop", () => {
    const folder = fs.mkdtempSync(path.join(require("os").tmpdir(), "tavrin-dev-scn-"));
    const file = path.join(folder, "dev.scn");
    fs.writeFileSync(file, "start\n");
    const run = require("child_process").spawnSync(process.execPath, [path.join(__dirname, "run.js"), "--build", folder, file], { encoding: "utf8" });
    fs.rmSync(folder, { recursive: true, force: true });
    assert.equal(run.status, 1);
    assert.match(run.stdout, /a scenario may not be named dev/);
});

test("the README lists the commands exactly as help prints them", () => {
    const readme = fs.readFileSync(path.join(__dirname, "..", "..", "README.md"), "utf8");
    assert.ok(readme.includes("```text\n" + helpLines().join("\n") + "\n```\n"),
        "paste the output of `node gamehost/runner/run.js --help` into the README's block under \"The runner\"");
});
