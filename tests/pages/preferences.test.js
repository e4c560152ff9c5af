// The player's preferences (language, UI scale) held by the plug-in: the route, the state document,
// the file beside the game that keeps them across a restart, and what a damaged or blocked file does.
const fs = require("fs");
const path = require("path");
const { test, expect } = require("./support/fixtures");
const { Game } = require("./support/game");

const PREFS = "TavrinUI.prefs";

test("a preference is checked, published, kept across a restart; a bad one changes nothing", async ({ game }) => {
    const first = await game.state();
    expect(first.preferences).toEqual({ language: "en", uiScale: 100 });
    expect(Object.keys(first).slice(0, 8)).toEqual(["supported", "menuOpen", "menuGeneration", "captureCancelCounter",
        "capturedKey", "capturedKeyCounter", "settings", "bindings"]);

    const set = async (name, value) => {
        const answer = await game.bridge(`/preference?name=${name}&value=${encodeURIComponent(value)}`);
        return { status: answer.status, body: JSON.parse(answer.body) };
    };
    expect(await set("language", "ru")).toEqual({ status: 200, body: { ok: true, name: "language", value: "ru" } });
    expect(await set("uiScale", "115")).toEqual({ status: 200, body: { ok: true, name: "uiScale", value: 115 } });
    await expect.poll(async () => (await game.state()).preferences).toEqual({ language: "ru", uiScale: 115 });
    await game.waitForLog("[UI] Preferences saved: language=ru, uiScale=115.");

    const refusals = [
        ["theme", "dark", "unknown preference"],
        ["language", "x-y", "malformed language tag"],
        ["uiScale", "300", "scale out of range"],
        ["uiScale", "", "missing value"],
        ["language", "r".repeat(200), "value too long"],
    ];
    for (const [name, value, error] of refusals) {
        expect(await set(name, value)).toEqual({ status: 400, body: { ok: false, error } });
    }
    // The file's own bytes are the last good choice.
    expect(fs.readFileSync(path.join(game.folder, PREFS), "utf8")).toBe("language=ru\r\nuiScale=115\r\n");
    expect((await game.state()).preferences).toEqual({ language: "ru", uiScale: 115 });

    await game.close();
    const again = await Game.start(game.folder, { keepFolder: true, waitForPauseBrowser: false });
    try {
        expect((await again.state()).preferences).toEqual({ language: "ru", uiScale: 115 });
        await again.waitForLog("[UI] Preferences: language=ru, uiScale=115.");
    } finally {
        await again.close();
    }
});

test("a damaged file gives the defaults and one log line; a folder in the file's place is logged and left alone", async ({ game }) => {
    await game.close();
    fs.writeFileSync(path.join(game.folder, PREFS), "language=ru\r\nuiScale=\u0000\u0001\r\n");
    let run = await Game.start(game.folder, { keepFolder: true, waitForPauseBrowser: false });
    try {
        expect((await run.state()).preferences).toEqual({ language: "en", uiScale: 100 });
        expect(run.log().filter((line) => line.startsWith("[UI] Preferences"))).toEqual([
            "[UI] Preferences file damaged or unreadable: defaults used (language=en, uiScale=100)."]);
    } finally {
        await run.close();
    }

    fs.rmSync(path.join(game.folder, PREFS));
    fs.mkdirSync(path.join(game.folder, PREFS));
    run = await Game.start(game.folder, { keepFolder: true, waitForPauseBrowser: false });
    try {
        expect((await run.bridge("/preference?name=language&value=es")).status).toBe(200);
        await run.waitForLog("[UI] Preferences not saved (Win32=");
        // The choice holds for this run all the same.
        expect((await run.state()).preferences.language).toBe("es");
    } finally {
        await run.close();
    }
    expect(fs.statSync(path.join(game.folder, PREFS)).isDirectory()).toBe(true);
    expect(fs.readdirSync(game.folder).filter((name) => name.startsWith(PREFS + "."))).toEqual([]);
});

test.describe("with a Russian system", () => {
    test("the default language is the system's", async () => {
        const folder = path.join(__dirname, "..", "..", "build", "pages-tests", "russian_system");
        const previous = { LANG: process.env.LANG, LC_ALL: process.env.LC_ALL };
        process.env.LANG = process.env.LC_ALL = "ru_RU.UTF-8";
        let run;
        try {
            run = await Game.start(folder, { waitForPauseBrowser: false });
        } finally {
            for (const name of Object.keys(previous)) {
                if (previous[name] === undefined) delete process.env[name];
                else process.env[name] = previous[name];
            }
        }
        try {
            expect((await run.state()).preferences).toEqual({ language: "ru", uiScale: 100 });
        } finally {
            await run.close();
        }
    });
});
