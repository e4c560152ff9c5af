// The minimal pause page of the page authors' guide (examples/minimal-pause) as an author installs
// it: in the game folder's cef/pause/ beside the plug-in's lib/ and lang/, found and opened by the
// real plug-in, driven through the real keyboard hook.
const { test, expect } = require("./support/fixtures");
const { openMenuWithEsc, pressEsc } = require("./support/helpers");
const { examplePages } = require("./support/example-pages");

const JUMP = 12;
const K = 75;

test.describe("the minimal example pause page", () => {
    test.use({ gamePages: examplePages() });

    test("Continue, brightness as the game holds it, Jump bound through the hook, ESC back from its sub-view", async ({ pausePage: page, game }) => {
        // The plug-in found the example as the pause page, and it declares the secret.
        expect(page.url()).toMatch(/\/cef\/pause\/index\.html#tavrinui-secret=[0-9a-f]{32}$/);
        await game.send("mark");
        await openMenuWithEsc(game, 1);
        await expect(page.locator("#continue")).toBeFocused();

        await page.click("#open-options");
        await game.waitForLog("[ESC] The page shows a sub-view: ESC goes back in the page.");
        await expect(page.locator("#brightness-value")).toHaveText(String((await game.state()).settings.brightness));
        // 33 % is 168.96 of the game's 512, which the game keeps as 168: 32 %.
        await page.locator("#brightness").fill("33");
        await game.waitForLog("[BRIDGE] Setting applied: brightness = 33");
        await expect(page.locator("#brightness-value")).toHaveText("32");
        await expect(page.locator("#brightness")).toHaveValue("32");
        expect((await game.state()).settings.brightness).toBe(32);

        const { bindings } = await game.state();
        const holders = Object.keys(bindings).map(Number).filter((action) => action !== JUMP && bindings[action].slice(0, 2).includes(K));
        expect(holders.length).toBeGreaterThan(0); // K is bound somewhere by default
        const labels = await page.evaluate((ids) => ids.map((id) => TavrinBridge.GAME_ACTIONS[id].label), holders);
        await page.click("#jump-key");
        await game.waitForLog("[CAPTURE] Keyboard capture enabled.");
        await game.send("press K");
        await expect(page.locator("#jump-key")).toHaveText("K");
        await expect(page.locator("#message")).toHaveText(`Taken from: ${labels.join(", ")}`);
        await game.waitForLog("[CAPTURE] Capture disabled.");
        expect(game.gameCalls()).toContain(`SetKeyBinding(this=0xB70198, ${JUMP}, ${K}, 0)`);
        expect((await game.state()).bindings[String(JUMP)][0]).toBe(K);

        // The player's language, chosen on the page: the plug-in keeps it, the client loads its file,
        // and the page's own texts in it (texts.js, registered before that file came) stay beside ours.
        await page.selectOption("#language", "ru");
        await expect(page.locator("html")).toHaveAttribute("lang", "ru");
        expect((await game.state()).preferences.language).toBe("ru");
        await expect(page.locator("#back")).toHaveText("Назад");
        await expect(page.locator("#jump-hint")).toHaveText("Щёлкните, затем нажмите новую клавишу (Esc\u00a0— отмена).");
        await expect(page.locator("#language")).toHaveValue("ru");
        await page.screenshot({ path: test.info().outputPath("example-options-ru.png") });
        await page.selectOption("#language", "en");
        await expect(page.locator("#back")).toHaveText("Back");

        // ESC goes back to the main view; from there it closes the menu.
        await pressEsc(game);
        await game.waitForLog("[ESC] Back request handed to the page. back=1");
        await expect(page.locator("#main-view")).toBeVisible();
        // Its second main view: the first was declared as it loaded.
        await game.waitForLog("[ESC] The page shows its main view: ESC closes the menu.", 5000, 2);
        await pressEsc(game);
        await game.waitForLog("[MENU] CLOSED (HUD restored).");

        // A new opening starts in the main view with Continue focused; Enter on it closes the menu.
        await openMenuWithEsc(game, 2);
        await expect(page.locator("#continue")).toBeFocused();
        await page.keyboard.press("Enter");
        await game.waitForLog("[BRIDGE] Action: CONTINUE accepted");
        await game.waitForLog("[MENU] CLOSED (HUD restored).", 5000, 2);
        await game.send("expect no-game-key");

        // The runner's transcript names the page the plug-in created, never with its secret.
        const secret = /#tavrinui-secret=([0-9a-f]{32})$/.exec(page.url())[1];
        expect(game.transcript.filter((line) => line.toLowerCase().includes(secret))).toEqual([]);
        expect(game.transcript.some((line) => line.includes("/cef/pause/index.html#tavrinui-secret=(hidden)"))).toBe(true);
    });
});

test.describe("the minimal example pause page, on a game version TavrinUI does not support", () => {
    test.use({ gamePages: examplePages(), gameSwitches: ["--bad-layout"] });

    test("says so, offers no options, and Continue still closes the menu", async ({ pausePage: page, game }) => {
        await openMenuWithEsc(game, 1);
        await expect(page.locator("#unsupported")).toHaveText(
            "Settings, controls and the map are unavailable: TavrinUI does not support this version of the game.");
        await expect(page.locator("#open-options")).toBeHidden();
        await expect(page.locator("#continue")).toBeFocused();
        await page.keyboard.press("Enter");
        await game.waitForLog("[MENU] CLOSED (HUD restored).");
    });
});
