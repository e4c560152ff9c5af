// The shipped pages, unchanged, against the bridge simulator in Debian's Chromium: what a page
// author sees after npm run sim. The pages come from pages/ as they are; the simulator serves them
// from its own origin and answers their bridge requests with the plug-in's code.
const path = require("path");
const base = require("@playwright/test");
const { startSimulator } = require("../../sim/server");
const { BUILD } = require("../pages/support/game");

const test = base.test.extend({
    sim: async ({}, use) => {
        const sim = await startSimulator({ pagesPort: 0 });
        try {
            await use(sim);
        } finally {
            await sim.close();
        }
    },
});
const { expect } = base;

const JUMP = 12;
const slot = (page, action, type) => page.locator(`.slot[data-action='${action}'][data-type='${type}']`);
const setting = (page, name) => page.locator(`[data-setting='${name}']`);
const button = (page, name) => page.getByRole("button", { name, exact: true });
const stateOf = (sim) => JSON.parse(sim.game.request("GET /state HTTP/1.1\r\nX-TavrinUI-Client: tests\r\n\r\n").toString("latin1").split("\r\n\r\n")[1]);

test.describe("pages against the simulator", () => {
    test("pause menu: settings with the game's rounding, a key bound by capture, ESC through the hook", async ({ sim, page }) => {
        await page.goto(sim.url("pause/index.html"));
        await expect(page.locator("#menu-continue")).toBeVisible();
        // The menu opens once the plug-in's pause browser is ready.
        await expect.poll(() => (sim.status().browsers.pause || {}).ready).toBe(true);
        await sim.control("open-menu");
        await expect(page.locator("body")).toHaveAttribute("data-menu-generation", "1");

        // Brightness: 33 % is 168.96 of the game's 512, kept as 168, which reads back as 32 %.
        await page.click("#menu-settings");
        const brightness = setting(page, "brightness").locator("input");
        await brightness.fill("33");
        await expect.poll(() => stateOf(sim).settings.brightness).toBe(32);
        await expect(setting(page, "brightness").locator("output")).toHaveText("32");
        expect(sim.transcript).toContain("log  [BRIDGE] Setting applied: brightness = 33");

        // Jump on K by the page's own capture: the key pressed in the page is the hook's.
        await page.click("#view-settings .back-button");
        await expect(page.locator("#view-main")).toBeVisible();
        await page.click("#menu-controls");
        await slot(page, JUMP, 0).click();
        await expect(page.locator("#capture-overlay")).toBeVisible();
        await expect.poll(() => sim.status().hook.all).toBe(true);
        await page.keyboard.press("K");
        await expect(slot(page, JUMP, 0)).toHaveText("K");
        await expect(page.locator("#message-line")).toContainText("K is now bound to “Jump” and was removed from");
        const { bindings } = stateOf(sim);
        expect(bindings[String(JUMP)][0]).toBe(75);
        expect(Object.keys(bindings).filter((action) => action !== String(JUMP) && bindings[action].includes(75))).toEqual([]);
        expect(sim.transcript).toContain("game DeleteMatchingActionInitiators(12, 75, 0)");

        await page.screenshot({ path: path.join(BUILD, "sim-tests", "pause-controls.png") });

        // The menu owns ESC: the hook takes it from the page, which goes back from Controls, and the
        // next one closes the menu from the main view.
        await page.keyboard.press("Escape");
        await expect(page.locator("#view-main")).toBeVisible();
        // Its third main view: at load, back from Settings, and now back from Controls.
        await expect.poll(() => sim.transcript.filter((line) => line === "log  [ESC] The page shows its main view: ESC closes the menu.").length).toBe(3);
        expect(sim.transcript).toContain("log  [ESC] Back request handed to the page. back=1");
        expect(stateOf(sim).menuOpen).toBe(true);
        await page.waitForTimeout(250); // beyond the 200 ms between two accepted ESC requests
        await page.keyboard.press("Escape");
        await expect.poll(() => stateOf(sim).menuOpen).toBe(false);
        expect(sim.transcript).toContain("log  [ESC] Close pause menu request.");
    });

    test("HUD and loading screen, and the bridge going down and up", async ({ sim, page }) => {
        await page.goto(sim.url("hud/index.html"));
        await expect(page.locator("#clock")).toHaveText(/^\d\d:\d\d$/);
        await expect.poll(() => sim.transcript.filter((line) => line === `log  [BRIDGE] GET /events (origin=${sim.origin})`).length).toBe(1);
        await expect(page.locator("#notice")).toBeHidden();
        await page.goto(sim.url("loading/index.html"));
        await expect(page.locator("#title")).toHaveText("Connecting to the server");
        await expect(page.locator("#elapsed")).toHaveText(/^\d+:\d\d elapsed$/);

        await page.goto(sim.url("pause/index.html"));
        await expect.poll(() => (sim.status().browsers.pause || {}).ready).toBe(true);
        await sim.control("open-menu");
        await expect(page.locator("body")).toHaveAttribute("data-menu-generation", "1");
        await sim.control("bridge", { up: "0" });
        await expect(page.locator("#offline-banner")).toBeVisible();
        await sim.control("bridge", { up: "1" });
        await expect(page.locator("#offline-banner")).toBeHidden();
    });

    test("control panel: the game window with the pages the plug-in asked for", async ({ sim, page }) => {
        // Opened as localhost, it goes to the address its frames have: the pages work only in a
        // frame of their own origin.
        await page.goto(`http://localhost:${sim.pagesPort}/`);
        await expect(page).toHaveURL(sim.url(""));
        const loading = page.locator("iframe[title=loading]");
        const pause = page.locator("iframe[title=pause]");
        const hud = page.locator("iframe[title=hud]");
        await expect(loading).toBeVisible();
        await expect(hud).toBeAttached();
        await expect(pause).toBeHidden();

        await button(page, "Hide the loading screen").click();
        await expect(loading).toBeHidden();
        await expect.poll(() => (sim.status().browsers.pause || {}).ready).toBe(true);
        await button(page, "Open the menu").click();
        await expect(pause).toBeVisible();
        await expect(hud).toBeHidden();
        await expect(pause).toHaveClass(/focused/);
        await expect(pause.contentFrame().locator("#menu-continue")).toBeFocused();

        // ESC pressed in the page goes through the hook: the menu closes and the HUD is back. The
        // plug-in takes one ESC request per 200 ms, and the opening was one.
        await page.waitForTimeout(250);
        await pause.contentFrame().locator("#menu-continue").press("Escape");
        await expect(pause).toBeHidden();
        await expect(hud).toBeVisible();

        await button(page, "Open the game's own menu").click();
        await expect(page.locator("#game-menu")).toBeVisible();
        await button(page, "Close the game's own menu").click();
        await expect(page.locator("#game-menu")).toBeHidden();
        await page.screenshot({ path: path.join(BUILD, "sim-tests", "panel.png") });

        await button(page, "Close the game").click();
        await expect(page.locator("#closed")).toBeVisible();
        await page.click("#closed button");
        await expect(page.locator("#closed")).toBeHidden();
        await expect(page.locator("iframe[title=loading]")).toBeVisible();
    });
});
