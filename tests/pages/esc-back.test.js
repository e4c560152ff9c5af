// ESC through the real keyboard hook with a page that shows sub-views: it goes back one level in the
// page, closes the menu from the page's main view, and always lets the player out when the page no
// longer answers. The page's part is played first by its requests to the bridge, then by the
// shipped pause page.
const { test, expect } = require("./support/fixtures");
const { openMenuWithEsc, pressEsc } = require("./support/helpers");

test("ESC goes back in the page, closes from its main view, and closes a page that stopped answering", async ({ game }) => {
    const action = async (name) => expect((await game.bridge(`/action?name=${name}`)).status).toBe(200);
    await game.send("mark");
    await openMenuWithEsc(game, 1);

    await action("back_on"); // Settings opened
    await pressEsc(game);
    await game.waitForLog("[ESC] Back request handed to the page. back=1");
    await expect.poll(async () => (await game.state()).escBackCounter).toBe(1);
    expect((await game.state()).menuOpen).toBe(true);

    await action("back_on"); // the page went back one level, still in a sub-view
    await pressEsc(game);
    await game.waitForLog("[ESC] Back request handed to the page. back=2");
    await action("back_off"); // back in the main view
    await pressEsc(game);
    await game.waitForLog("[MENU] CLOSED (HUD restored).");

    // A page that declares a sub-view and then hangs: one ESC is handed to it, the next one closes.
    await pressEsc(game);
    await game.waitForLog("[MENU] OPEN. generation=2 ");
    await action("back_on");
    await pressEsc(game);
    await game.waitForLog("[ESC] Back request handed to the page. back=3");
    await pressEsc(game);
    await game.waitForLog("[ESC] The page did not answer the last back request: closing the menu.");
    await game.waitForLog("[MENU] CLOSED (HUD restored).", 5000, 2);
    // The state document follows on its next refresh.
    await expect.poll(async () => (await game.state()).menuOpen).toBe(false);
    // ESC never reached the game while the menu had it.
    await game.send("expect no-game-key");
});

test("the shipped page: ESC goes back from Settings and from Controls (a running capture first), and closes from the main view", async ({ pausePage: page, game }) => {
    await game.send("mark");
    await openMenuWithEsc(game, 1, page);

    await page.click("#menu-settings");
    await game.waitForLog("[ESC] The page shows a sub-view: ESC goes back in the page.");
    await pressEsc(game);
    await game.waitForLog("[ESC] Back request handed to the page. back=1");
    await expect(page.locator("#view-main")).toBeVisible();
    await expect(page.locator("#menu-settings")).toBeFocused();
    // The page declared its main view as it loaded, and now again.
    await game.waitForLog("[ESC] The page shows its main view: ESC closes the menu.", 5000, 2);

    await page.click("#menu-controls");
    await game.waitForLog("[ESC] The page shows a sub-view: ESC goes back in the page.", 5000, 2);
    await page.locator(".slot[data-action='12'][data-type='0']").click();
    await game.waitForLog("[CAPTURE] Keyboard capture enabled.");
    await pressEsc(game); // the capture ends; the view stays
    await game.waitForLog("[CAPTURE] Cancelled by ESC.");
    await expect(page.locator("#message-line")).toHaveText("Cancelled. Nothing was changed.");
    await expect(page.locator("#view-controls")).toBeVisible();
    await pressEsc(game);
    await game.waitForLog("[ESC] Back request handed to the page. back=2");
    await expect(page.locator("#view-main")).toBeVisible();
    await expect(page.locator("#menu-controls")).toBeFocused();
    await game.waitForLog("[ESC] The page shows its main view: ESC closes the menu.", 5000, 3);
    expect((await game.state()).menuOpen).toBe(true);

    await pressEsc(game);
    await game.waitForLog("[MENU] CLOSED (HUD restored).");
    expect(game.log().some((line) => line.startsWith("[ESC] The page did not answer"))).toBe(false);
    await game.send("expect no-game-key");
});

test("a pause page reloaded while it shows Settings starts in its main view, and the next ESC closes the menu", async ({ pausePage: page, game }) => {
    const mainViewLine = "[ESC] The page shows its main view: ESC closes the menu.";
    await openMenuWithEsc(game, 1, page);
    await page.click("#menu-settings");
    await game.waitForLog("[ESC] The page shows a sub-view: ESC goes back in the page.");

    // As the dev loop reloads a saved page: the plug-in still holds the sub-view until the page says otherwise.
    await page.reload();
    await game.waitForLog(mainViewLine, 5000, 2); // the first load's, and the reload's
    await expect(page.locator("#view-main")).toBeVisible();
    await pressEsc(game);
    await game.waitForLog("[MENU] CLOSED (HUD restored).");
    expect(game.log().filter((line) => line.startsWith("[ESC] Back request handed to the page."))).toEqual([]);
    await game.send("expect no-game-key");
});
