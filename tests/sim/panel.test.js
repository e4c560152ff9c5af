// The simulator's control panel as a page author uses it: its switches for the bridge (slow,
// refusing, down) and the game (a version the plug-in does not support) as a page sees them, its
// editor for the game's values, a saved file reloading a page in its frame, and a page hidden while
// the panel hides its frame, as the host hides its browser in the game.
const fs = require("fs");
const http = require("http");
const path = require("path");
const base = require("@playwright/test");
const { startSimulator, BRIDGE_PORT } = require("../../sim/server");
const { BUILD, ROOT } = require("../pages/support/game");

const { expect } = base;
const stateOf = (sim) => JSON.parse(sim.game.request("GET /state HTTP/1.1\r\nX-TavrinUI-Client: tests\r\n\r\n").toString("latin1").split("\r\n\r\n")[1]);

const test = base.test.extend({
    sim: async ({}, use) => {
        // A copy of the shipped pages, saved into by the test.
        const folder = path.join(BUILD, "sim-tests", "panel-pages");
        fs.rmSync(folder, { recursive: true, force: true });
        fs.cpSync(path.join(ROOT, "pages"), folder, { recursive: true });
        const sim = await startSimulator({ pagesPort: 0, pagesFrom: folder });
        sim.folder = folder;
        try {
            await use(sim);
        } finally {
            await sim.close();
        }
    },
});

/** A request of the page in the panel's pause frame: how it ended ("ok" or its error code) and how long it took. */
function pageRequest(frame) {
    return frame.evaluate(async () => {
        const start = performance.now();
        const outcome = await TavrinBridge.sendAction("enable_esc").then(() => "ok", (error) => error.code);
        return { outcome, ms: performance.now() - start };
    });
}

/** An event stream opened by a tool: its status, or "refused" when nothing listens; and how long the head took. */
function openStream() {
    return new Promise((resolve) => {
        const start = Date.now();
        const request = http.get({ host: "127.0.0.1", port: BRIDGE_PORT, path: "/events", headers: { "X-TavrinUI-Client": "tests" } }, (answer) => {
            resolve({ outcome: answer.statusCode, ms: Date.now() - start });
            request.destroy();
        });
        request.on("error", () => resolve({ outcome: "refused", ms: Date.now() - start }));
    });
}

const SLOW_MS = 1200;
const BRIDGE_SWITCHES = [
    { mode: "slow", page: "ok", stream: 200, atLeastMs: SLOW_MS },
    { mode: "refuses", page: "forbidden", stream: 403 },
    { mode: "down", page: "unreachable", stream: "refused" },
    { mode: "answers", page: "ok", stream: 200 },
];

test("control panel: the bridge's and the game's switches, the game's values, a saved page reloaded in its frame", async ({ sim, page }) => {
    await page.goto(sim.url(""));
    await page.getByRole("button", { name: "Hide the loading screen", exact: true }).click();
    await expect.poll(() => (sim.status().browsers.pause || {}).ready).toBe(true);
    await page.getByRole("button", { name: "Open the menu", exact: true }).click();
    await expect(page.locator("iframe[title=pause]")).toBeVisible();
    const pause = () => page.frame({ url: /\/pause\/index\.html/ });
    await expect.poll(() => pause() && pause().evaluate(() => typeof TavrinBridge)).toBe("object");

    await page.fill("#bridge-delay", String(SLOW_MS));
    for (const expected of BRIDGE_SWITCHES) {
        // Chosen from the keyboard: the radio focused, Space.
        await page.focus(`input[name=bridge-mode][value=${expected.mode}]`);
        await page.keyboard.press("Space");
        await expect.poll(() => {
            const status = sim.status();
            return !status.bridgeUp ? "down" : status.bridgeRefuses ? "refuses" : status.bridgeDelayMs ? "slow" : "answers";
        }).toBe(expected.mode);
        const seen = { mode: expected.mode, page: (await pageRequest(pause())).outcome, stream: (await openStream()).outcome };
        expect(seen).toEqual({ mode: expected.mode, page: expected.page, stream: expected.stream });
        if (expected.atLeastMs) {
            expect((await pageRequest(pause())).ms).toBeGreaterThanOrEqual(expected.atLeastMs);
            expect((await openStream()).ms).toBeGreaterThanOrEqual(expected.atLeastMs);
        }
    }

    // Any setting, binding or preference, through the bridge as the game's own; Enter sends.
    const EDITS = [
        { form: "#edit-setting", fields: { "#setting-name": "brightness", "#setting-value": "33" }, read: (state) => state.settings.brightness, value: 32 },
        { form: "#edit-binding", fields: { "#bind-action": "12", "#bind-type": "0", "#bind-key": "75" }, read: (state) => state.bindings["12"][0], value: 75 },
        { form: "#edit-preference", fields: { "#preference-name": "language", "#preference-value": "ru" }, read: (state) => state.preferences.language, value: "ru" },
    ];
    for (const edit of EDITS) {
        for (const [field, value] of Object.entries(edit.fields)) {
            if (await page.locator(field).evaluate((element) => element.tagName === "SELECT")) await page.selectOption(field, value);
            else await page.fill(field, value);
        }
        await page.locator(`${edit.form} input`).last().press("Enter");
        await expect(page.locator("#edit-answer")).toHaveText(/^200 \{"ok":true[,}]/);
        await expect.poll(() => edit.read(stateOf(sim))).toBe(edit.value);
        await page.locator("#edit-answer").evaluate((element) => { element.textContent = ""; });
    }

    // A saved style sheet reloads the pause page in its frame; the menu stays open.
    await pause().evaluate(() => { window.beforeTheSave = true; });
    fs.appendFileSync(path.join(sim.folder, "pause", "pause.css"), "\n");
    await expect.poll(() => pause().evaluate(() => window.beforeTheSave === undefined).catch(() => false)).toBe(true);
    await expect(page.locator("iframe[title=pause]")).toBeVisible();
    expect(stateOf(sim).menuOpen).toBe(true);
    await page.focus("#setting-value");
    await page.screenshot({ path: path.join(BUILD, "sim-tests", "panel-switches.png"), fullPage: true });

    // A game version the plug-in does not support: a new game whose document says so.
    await page.check("#other-build");
    await expect.poll(() => stateOf(sim).supported).toBe(false);
    await expect(page.locator("#summary")).toContainText("unsupported game version");
    await page.uncheck("#other-build");
    await expect.poll(() => stateOf(sim).supported).toBe(true);
});

test("control panel: the pause page is hidden while the menu is closed and refuses changes then, as in the game", async ({ sim, page }) => {
    // A pause page that asks for a change from its first lines, before the menu was ever opened.
    const index = path.join(sim.folder, "pause", "index.html");
    fs.writeFileSync(index, fs.readFileSync(index, "utf8").replace(/<script src="\.\.\/lib\/tavrin-bridge\.js"><\/script>/, (tag) => `${tag}
<script>
window.atLoad = { hidden: document.hidden, state: document.visibilityState };
window.atLoad.change = TavrinBridge.changeSetting("brightness", 33).then(function () { return "done"; }, function (error) { return error.code; });
window.seen = [];
document.addEventListener("visibilitychange", function () { window.seen.push(document.visibilityState + " " + document.hidden); });
</script>`));
    const before = stateOf(sim);
    await page.goto(sim.url(""));
    const pause = () => page.frame({ url: /\/pause\/index\.html/ });
    await expect.poll(() => pause() && pause().evaluate(() => window.atLoad && window.atLoad.change).catch(() => null)).toBe("aborted");
    expect(await pause().evaluate(() => [window.atLoad.hidden, window.atLoad.state])).toEqual([true, "hidden"]);
    expect(stateOf(sim).settings).toEqual(before.settings);
    expect(sim.transcript.filter((line) => line.includes("GET /setting"))).toEqual([]);

    const seen = () => pause().evaluate(() => [document.hidden, document.visibilityState, window.seen]);
    await page.getByRole("button", { name: "Hide the loading screen", exact: true }).click();
    await expect.poll(() => (sim.status().browsers.pause || {}).ready).toBe(true);
    await page.getByRole("button", { name: "Open the menu", exact: true }).click();
    await expect.poll(seen).toEqual([false, "visible", ["visible false"]]);
    // Shown, the same change is made (the game keeps 33 % as 32).
    expect(await pause().evaluate(() => TavrinBridge.changeSetting("brightness", 33))).toBe(32);

    await page.getByRole("button", { name: "Close the menu", exact: true }).click();
    await expect.poll(seen).toEqual([true, "hidden", ["visible false", "hidden true"]]);
    expect(await pause().evaluate(() => TavrinBridge.changeSetting("brightness", 50).catch((error) => error.code))).toBe("aborted");
    expect(stateOf(sim).settings.brightness).toBe(32);
});
