// The pause menu's main view with the real plug-in: opening, keyboard and mouse, Continue, Map,
// Exit, and the page served from both kinds of origin.
const { test, expect, LOCAL_ORIGIN } = require("./support/fixtures");
const { openMenuWithEsc, pressEsc, hostCallsSince, openHideablePausePage } = require("./support/helpers");

test.describe("main view", () => {
    test("opens with Continue focused; arrows, Tab, Enter and the mouse work with a visible focus", async ({ pausePage: page }) => {
        const items = ["#menu-continue", "#menu-map", "#menu-settings", "#menu-controls", "#menu-exit"];
        await expect(page.locator("#menu-continue")).toBeFocused();
        await expect(page.locator("#view-title")).toHaveText("Paused");
        const outline = await page.locator("#menu-continue").evaluate((element) => getComputedStyle(element).outlineStyle);
        expect(outline).not.toBe("none");

        for (const id of items.slice(1)) {
            await page.keyboard.press("ArrowDown");
            await expect(page.locator(id)).toBeFocused();
        }
        await page.keyboard.press("ArrowDown"); // the menu wraps around
        await expect(page.locator("#menu-continue")).toBeFocused();
        await page.keyboard.press("ArrowUp");
        await expect(page.locator("#menu-exit")).toBeFocused();
        await page.keyboard.press("Tab");
        await page.keyboard.press("Shift+Tab");
        await expect(page.locator("#menu-exit")).toBeFocused();

        await page.hover("#menu-settings");
        await expect(page.locator("#menu-settings")).toBeFocused();
        await page.keyboard.press("Enter");
        await expect(page.locator("#view-settings")).toBeVisible();
        await page.keyboard.press("Escape");
        await expect(page.locator("#menu-settings")).toBeFocused();
        await page.keyboard.press(" ");
        await expect(page.locator("#view-settings")).toBeVisible();
        await page.click("#view-settings .back-button");
        await expect(page.locator("#view-main")).toBeVisible();
    });

    test("Continue, clicked, closes the menu", async ({ pausePage: page, game }) => {
        await openMenuWithEsc(game, 1, page);
        const since = game.transcript.length;
        await page.click("#menu-continue");
        await game.waitForLog("[BRIDGE] Action: CONTINUE accepted");
        await game.waitForLog("[MENU] CLOSED (HUD restored).");
        await expect.poll(() => hostCallsSince(game, since)).toEqual(
            expect.arrayContaining(["setFocus(pause, 0)", "setHidden(pause, 1)", "setHidden(hud, 0)"]));
        const calls = hostCallsSince(game, since);
        expect(calls.indexOf("setFocus(pause, 0)")).toBeLessThan(calls.indexOf("setHidden(pause, 1)"));
        await expect.poll(async () => (await game.state()).menuOpen).toBe(false);
    });

    test("a reopened menu returns to the main view with Continue focused", async ({ pausePage: page, game }) => {
        await openMenuWithEsc(game, 1, page);
        await page.click("#menu-controls");
        await expect(page.locator("#view-controls")).toBeVisible();
        await page.locator(".slot").first().focus();

        // Closed from a sub-view, where ESC only goes back: by the game's side (a server, a tool).
        expect((await game.bridge("/action?name=continue")).status).toBe(200);
        await game.waitForLog("[MENU] CLOSED (HUD restored).");
        await pressEsc(game);
        await game.waitForLog("[MENU] OPEN. generation=2 ");
        await expect(page.locator("body")).toHaveAttribute("data-menu-generation", "2");
        await expect(page.locator("#view-main")).toBeVisible();
        await expect(page.locator("#view-controls")).toBeHidden();
        await expect(page.locator("#menu-continue")).toBeFocused();
    });

    test("the client reports each opening once: closed by ESC, by the host hiding the page (a running capture ends), and by Continue", async ({ game }) => {
        const page = await openHideablePausePage(game);
        try {
            await page.evaluate(`window.seen = [];
                TavrinBridge.onMenuOpened((state) => window.seen.push("opened " + state.menuGeneration));
                TavrinBridge.onMenuClosed(() => window.seen.push("closed"));`);
            const seen = () => page.evaluate("window.seen");

            await openMenuWithEsc(game, 1);
            await expect.poll(seen).toEqual(["opened 1"]);
            await pressEsc(game);
            await game.waitForLog("[MENU] CLOSED (HUD restored).");
            await expect.poll(seen).toEqual(["opened 1", "closed"]);

            await pressEsc(game);
            await game.waitForLog("[MENU] OPEN. generation=2 ");
            await expect.poll(seen).toEqual(["opened 1", "closed", "opened 2"]);
            await page.evaluate("window.capture = TavrinBridge.captureKeyboardKey(); 0");
            await game.waitForLog("[CAPTURE] Keyboard capture enabled.");
            await page.setHidden(true);
            expect(await page.evaluate("window.capture")).toEqual({ outcome: "aborted" });
            await game.waitForLog("[CAPTURE] Capture disabled.");
            expect(await seen()).toEqual(["opened 1", "closed", "opened 2", "closed"]);
            await page.setHidden(false);
            await pressEsc(game); // the second opening, still open for the plug-in, closes
            await game.waitForLog("[MENU] CLOSED (HUD restored).", 5000, 2);

            await pressEsc(game);
            await game.waitForLog("[MENU] OPEN. generation=3 ");
            await expect.poll(seen).toEqual(["opened 1", "closed", "opened 2", "closed", "opened 3"]);
            await page.evaluate("document.getElementById('menu-continue').click()");
            await game.waitForLog("[MENU] CLOSED (HUD restored).", 5000, 3);
            await expect.poll(seen).toEqual(["opened 1", "closed", "opened 2", "closed", "opened 3", "closed"]);
        } finally {
            await page.close();
        }
    });

    test("Map hands the screen to the game's own map", async ({ pausePage: page, game }) => {
        await openMenuWithEsc(game, 1, page);
        await page.click("#menu-map");
        await game.waitForLog("[MENU] Native map requested.");
        await game.waitForLog("[MAP] Native GTA MAP page opened safely.");
        await expect.poll(() => game.gameCalls().some((call) => call.startsWith("SwitchMenuPage(this=0xBA6748, 5)"))).toBe(true);
    });

    test("Exit asks first; after the confirmation the game ends with exit code 0", async ({ pausePage: page, game }) => {
        await openMenuWithEsc(game, 1, page);
        await page.click("#menu-exit");
        const dialog = page.locator("#dialog");
        await expect(dialog).toBeVisible();
        await expect(page.locator("#dialog-cancel")).toBeFocused();
        await page.keyboard.press("Enter"); // Enter on the focused Cancel
        await expect(dialog).toBeHidden();
        await expect(page.locator("#menu-exit")).toBeFocused();
        expect(game.log().some((line) => line.includes("Action: EXIT"))).toBe(false);

        await page.click("#menu-exit");
        await page.click("#dialog-confirm");
        await game.waitForLog("[BRIDGE] Action: EXIT accepted");
        expect(await game.exited).toBe(0);
        expect(game.transcript.some((line) => line.includes("WM_CLOSE received"))).toBe(true);
    });

    test("the page works from the host's own origin as well", async ({ page, game }) => {
        await page.goto(LOCAL_ORIGIN + "/pause/index.html");
        await expect(page.locator("#menu-continue")).toBeFocused();
        await page.click("#menu-settings");
        await expect(page.locator("[data-setting='brightness'] output")).toHaveText(String((await game.state()).settings.brightness));
        expect(game.log()).toContain(`[BRIDGE] GET /events (origin=${LOCAL_ORIGIN})`);
    });
});
