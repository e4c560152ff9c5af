// The minimal pause page of the page authors' guide (examples/minimal-pause), unchanged, against the
// bridge simulator: what an author sees after `npm run sim -- --pages-from DIR` with the example
// laid out as the guide says (pause/ beside the plug-in's lib/ and lang/).
const path = require("path");
const { test, expect } = require("@playwright/test");
const { startSimulator } = require("../../sim/server");
const { BUILD } = require("../pages/support/game");
const { examplePages } = require("../pages/support/example-pages");

const JUMP = 12;
const K = 75;
const stateOf = (sim) => JSON.parse(sim.game.request("GET /state HTTP/1.1\r\nX-TavrinUI-Client: tests\r\n\r\n").toString("latin1").split("\r\n\r\n")[1]);

test("the minimal example pause page against the simulator", async ({ page }) => {
    const sim = await startSimulator({ pagesPort: 0, pagesFrom: examplePages(path.join(BUILD, "sim-tests", "example-pages")) });
    try {
        await page.goto(sim.url("pause/index.html"));
        // ESC opens the menu once the plug-in's pause browser is ready.
        await expect.poll(() => (sim.status().browsers.pause || {}).ready).toBe(true);
        await sim.control("open-menu");
        await expect(page.locator("#continue")).toBeFocused();
        await page.click("#open-options");

        await page.locator("#brightness").fill("33");
        await expect(page.locator("#brightness-value")).toHaveText("32");
        expect(stateOf(sim).settings.brightness).toBe(32);

        // A change the game refuses is told to the player in words.
        await sim.control("settings-read-only", { on: "1" });
        await page.locator("#brightness").fill("60");
        await expect(page.locator("#message")).toHaveText("The game did not accept that change.");
        await expect(page.locator("#brightness-value")).toHaveText("32");
        await sim.control("settings-read-only", { on: "0" });

        await page.click("#jump-key");
        await expect.poll(() => sim.status().hook.all).toBe(true);
        await page.keyboard.press("K");
        await expect(page.locator("#jump-key")).toHaveText("K");
        await expect(page.locator("#message")).toContainText("Taken from: ");
        expect(stateOf(sim).bindings[String(JUMP)][0]).toBe(K);
        await page.screenshot({ path: path.join(BUILD, "sim-tests", "example-options.png") });

        // ESC pressed in the page goes through the hook: back to the main view, then the menu closes.
        await page.keyboard.press("Escape");
        await expect(page.locator("#main-view")).toBeVisible();
        expect(sim.transcript).toContain("log  [ESC] Back request handed to the page. back=1");
        // Its second main view: the first was declared as it loaded.
        await expect.poll(() => sim.transcript.filter((line) => line === "log  [ESC] The page shows its main view: ESC closes the menu.").length).toBe(2);
        await page.waitForTimeout(250); // beyond the 200 ms between two accepted ESC presses
        await page.keyboard.press("Escape");
        await expect.poll(() => stateOf(sim).menuOpen).toBe(false);

        await page.waitForTimeout(250);
        await sim.control("open-menu");
        await expect(page.locator("#continue")).toBeFocused();
        await page.click("#continue");
        await expect.poll(() => stateOf(sim).menuOpen).toBe(false);
        expect(sim.transcript).toContain("log  [BRIDGE] Action: CONTINUE accepted");
    } finally {
        await sim.close();
    }
});
