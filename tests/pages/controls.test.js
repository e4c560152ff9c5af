// The controls view with the real plug-in: key capture through the keyboard hook, mouse capture
// on the page, binding by the game's rules, reset.
const { test, expect } = require("./support/fixtures");
const { openMenuWithEsc } = require("./support/helpers");

const JUMP = 12;
const SPRINT = 13;
const CROUCH = 15;
const slot = (page, action, type) => page.locator(`.slot[data-action='${action}'][data-type='${type}']`);
const bindingOf = async (game, action, type) => (await game.state()).bindings[String(action)][type];

async function openControls(page, game) {
    await openMenuWithEsc(game, 1, page);
    await page.click("#menu-controls");
    await expect(page.locator("#view-controls")).toBeVisible();
}

test.describe("controls", () => {
    test("list the 59 actions in the game's order with the keys the game reports", async ({ pausePage: page, game }) => {
        await page.click("#menu-controls");
        const ids = await page.locator(".binding-row").evaluateAll((rows) => rows.map((row) => Number(row.dataset.action)));
        expect([...ids].sort((a, b) => a - b)).toEqual([...Array(59).keys()]);
        for (const group of await page.locator(".bindings-group").all()) {
            const inGroup = await group.locator(".binding-row").evaluateAll((rows) => rows.map((row) => Number(row.dataset.action)));
            expect(inGroup).toEqual([...inGroup].sort((a, b) => a - b));
        }
        const { bindings } = await game.state();
        const names = await page.evaluate((table) => Object.keys(table).map((action) =>
            table[action].map((code, type) => TavrinBridge.bindingName(type, code) || "—")), bindings);
        for (const action of [0, JUMP, 36, 58]) {
            await expect(page.locator(`.binding-row[data-action='${action}'] .slot`)).toHaveText(names[action]);
        }
    });

    test("a key bound end to end: the slot, the hook's capture, the game's routines, and where the key was taken from", async ({ pausePage: page, game }) => {
        await openControls(page, game);
        const { bindings } = await game.state();
        const holders = Object.keys(bindings).filter((action) => bindings[action][0] === 75 || bindings[action][1] === 75);
        expect(holders.length).toBeGreaterThan(0); // K is bound somewhere by default

        await slot(page, JUMP, 0).focus();
        await page.keyboard.press("Enter");
        await expect(page.locator("#capture-title")).toHaveText("Press a key for “Jump”");
        await game.waitForLog("[CAPTURE] Keyboard capture enabled.");
        await game.send("press K");

        await expect(slot(page, JUMP, 0)).toHaveText("K");
        await expect(page.locator("#capture-overlay")).toBeHidden();
        await expect(slot(page, JUMP, 0)).toBeFocused();
        await expect.poll(() => game.gameCalls()).toEqual(expect.arrayContaining([
            `DeleteMatchingActionInitiators(this=0xB70198, ${JUMP}, 75, 0)`,
            `ClearBinding(this=0xB70198, ${JUMP}, 0)`,
            `SetKeyBinding(this=0xB70198, ${JUMP}, 75, 0)`,
        ]));
        await game.waitForLog("[CAPTURE] Capture disabled.");
        expect(game.log()).toContain("[CAPTURE] Native keyboard key captured. vk=75 scan=37 rs=75");
        expect(game.transcript.some((line) => / game key K /.test(line))).toBe(false);
        const labels = await page.evaluate((ids) => ids.map((id) => TavrinBridge.GAME_ACTIONS[id].label), holders.map(Number));
        await expect(page.locator("#message-line")).toContainText("K is now bound to “Jump” and was removed from");
        for (const label of labels) await expect(page.locator("#message-line")).toContainText(`“${label}”`);
        for (const action of holders) expect([bindings[action][0], bindings[action][1]]).toContain(75);
        for (const action of holders) await expect(slot(page, action, bindings[action][0] === 75 ? 0 : 1)).toHaveText("—");
    });

    test("ESC cancels a capture and leaves the menu open", async ({ pausePage: page, game }) => {
        await openControls(page, game);
        const before = await slot(page, CROUCH, 1).textContent();
        await slot(page, CROUCH, 1).click();
        await game.waitForLog("[CAPTURE] Keyboard capture enabled.");
        await game.send("press ESC");
        await expect(page.locator("#message-line")).toHaveText("Cancelled. Nothing was changed.");
        await game.waitForLog("[CAPTURE] Cancelled by ESC.");
        await game.waitForLog("[CAPTURE] Capture disabled.");
        await expect(slot(page, CROUCH, 1)).toHaveText(before);
        expect((await game.state()).menuOpen).toBe(true);
        expect(game.gameCalls().some((call) => call.startsWith("SetKeyBinding"))).toBe(false);
    });

    test("a capture with no key ends itself after 10 s", async ({ pausePage: page, game }) => {
        await openControls(page, game);
        await slot(page, SPRINT, 0).click();
        await game.waitForLog("[CAPTURE] Keyboard capture enabled.");
        const started = Date.now();
        await expect(page.locator("#capture-overlay")).toBeHidden({ timeout: 15000 });
        expect(Date.now() - started).toBeGreaterThan(8500);
        await expect(page.locator("#message-line")).toHaveText("Time ran out after 10 seconds. Nothing was changed.");
        await game.waitForLog("[CAPTURE] Capture disabled.");
        expect(game.gameCalls().some((call) => call.startsWith("Set"))).toBe(false);
    });

    test("the mouse slot takes a button or the wheel on the page and binds the game's mouse codes", async ({ pausePage: page, game }) => {
        await openControls(page, game);
        await slot(page, SPRINT, 2).click();
        await expect(page.locator("#capture-title")).toHaveText("Click a mouse button or turn the wheel for “Sprint”");
        await game.waitForLog("[CAPTURE] Mouse capture enabled.");
        await page.mouse.click(400, 300, { button: "right" });
        await expect(slot(page, SPRINT, 2)).toHaveText("Right mouse");
        await expect.poll(() => game.gameCalls()).toEqual(expect.arrayContaining([
            `DeleteMatchingActionInitiators(this=0xB70198, ${SPRINT}, 3, 2)`,
            `ClearBinding(this=0xB70198, ${SPRINT}, 2)`,
            `SetMouseBinding(this=0xB70198, ${SPRINT}, 3)`,
        ]));
        expect(await bindingOf(game, SPRINT, 2)).toBe(3);

        await slot(page, JUMP, 2).click();
        await game.waitForLog("[CAPTURE] Mouse capture enabled.", 5000, 2);
        await page.mouse.move(400, 300);
        await page.mouse.wheel(0, -120);
        await expect(slot(page, JUMP, 2)).toHaveText("Wheel up");
        expect(await bindingOf(game, JUMP, 2)).toBe(4);
        // The click that was taken did not reach the page: no capture started anew.
        expect(game.log().filter((line) => line === "[CAPTURE] Mouse capture enabled.")).toHaveLength(2);
    });

    test("Reset controls asks first, then the game's defaults come back", async ({ pausePage: page, game }) => {
        await openControls(page, game);
        const defaultName = await slot(page, 0, 0).textContent();
        expect((await game.bridge("/bind?action=0&type=0&key=90")).status).toBe(200);
        await expect(slot(page, 0, 0)).toHaveText("Z");

        await page.click("#reset-controls");
        await expect(page.locator("#dialog-title")).toHaveText("Reset all controls?");
        await page.click("#dialog-cancel");
        await expect(page.locator("#dialog")).toBeHidden();
        await page.click("#reset-controls");
        await page.click("#dialog-confirm");
        await game.waitForLog("[BRIDGE] Action: RESET_CONTROLS accepted");
        await game.waitForLog("[NATIVE] Controls reset to GTA defaults and saved.");
        await expect.poll(() => game.gameCalls().filter((call) => call.startsWith("ReinitControls("))).toHaveLength(1);
        await expect(slot(page, 0, 0)).toHaveText(defaultName);
        await expect(page.locator("#message-line")).toHaveText("Controls were reset to the game's defaults.");
    });
});
