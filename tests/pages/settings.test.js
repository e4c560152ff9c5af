// The settings view with the real plug-in: it shows what the game holds, and a change reaches game
// memory and comes back through the state document, as the game has it.
const { test, expect } = require("./support/fixtures");
const { sleep } = require("./support/game");
const { withoutStream } = require("./support/helpers");

const setting = (page, name) => page.locator(`[data-setting='${name}']`);

async function openSettings(page) {
    await page.click("#menu-settings");
    await expect(page.locator("#view-settings")).toBeVisible();
}

async function settingOf(game, name) {
    return (await game.state()).settings[name];
}

test.describe("settings", () => {
    test("show the game's values and its list of screen modes", async ({ pausePage: page, game }) => {
        await openSettings(page);
        const { settings } = await game.state();
        const names = await page.evaluate(() => TavrinBridge.SETTINGS.map((info) => [info.name, info.kind, info.appliesAfterRestart]));
        expect(names).toHaveLength(16);
        for (const [name, kind, afterRestart] of names) {
            const row = setting(page, name);
            const value = settings[name];
            if (kind === "percent") {
                await expect(row.locator("output")).toHaveText(String(value));
                await expect(row.locator("input")).toHaveValue(String(value));
            } else if (kind === "toggle") {
                await expect(row.locator("[role=switch]")).toHaveAttribute("aria-checked", String(value));
            } else {
                await expect(row.locator("[aria-checked=true]")).toHaveAttribute("data-value", String(value));
            }
            await expect(row.locator(".restart-tag")).toHaveCount(afterRestart ? 1 : 0);
        }
        const options = settings.resolutionOptions.map((option) => `${option.width} × ${option.height}`);
        expect(options.length).toBeGreaterThan(2);
        await expect(setting(page, "resolutionMode").locator("button")).toHaveText(options);
    });

    test("a slider dragged with the mouse reaches game memory, at most one request per 100 ms and always the last value", async ({ pausePage: page, game }) => {
        await openSettings(page);
        const slider = setting(page, "sfxVolume").locator("input");
        const box = await slider.boundingBox();
        const y = box.y + box.height / 2;
        await page.mouse.move(box.x + 4, y);
        await page.mouse.down();
        const started = Date.now();
        for (let step = 1; step <= 24; step++) {
            await page.mouse.move(box.x + 4 + (box.width * 0.7 * step) / 24, y);
            await sleep(25);
        }
        await page.mouse.up();
        const draggedMs = Date.now() - started;
        const shown = Number(await setting(page, "sfxVolume").locator("output").textContent());
        expect(shown).toBeGreaterThan(40);

        // The game keeps volumes in 65 steps: the percent it reports may be one below the one sent.
        await game.waitForLog(`[BRIDGE] Setting applied: sfxVolume = ${shown}`);
        await expect.poll(() => settingOf(game, "sfxVolume")).toBeGreaterThanOrEqual(shown - 1);
        const held = await settingOf(game, "sfxVolume");
        expect(held).toBeLessThanOrEqual(shown);
        const sent = game.logEntries().filter((entry) => entry.text.startsWith("[BRIDGE] Setting applied: sfxVolume = "));
        expect(sent.length).toBeGreaterThan(2);
        expect(sent.length).toBeLessThanOrEqual(Math.ceil(draggedMs / 100) + 2);
        expect(sent[sent.length - 1].text).toBe(`[BRIDGE] Setting applied: sfxVolume = ${shown}`);
        // The game's own routine applies the volume, and the change is saved once it settles.
        await expect.poll(() => game.gameCalls().some((call) => call.startsWith("ApplySfxVolume("))).toBe(true);
        await game.waitForLog("[NATIVE] Settings persisted. save=YES");
        await expect(setting(page, "sfxVolume").locator("output")).toHaveText(String(held));
    });

    test("a slider keeps the player's value until the game has confirmed it, then shows the game's", async ({ pausePage: page, game }) => {
        // A polling page, so that the test can hold back the documents (a stream brings them at once).
        await withoutStream(page);
        await page.reload();
        await openSettings(page);
        const output = setting(page, "brightness").locator("output");
        const before = await settingOf(game, "brightness");
        expect([32, 33]).not.toContain(before);
        await expect(output).toHaveText(String(before));
        // The client reads no state for now, so the change's result stays due.
        await page.evaluate(() => TavrinBridge.configure({ minStateIntervalMs: 60000 }));
        await setting(page, "brightness").locator("input").fill("33");
        await game.waitForLog("[BRIDGE] Setting applied: brightness = 33");
        // A document read before the game took the change still has the old value: the slider keeps 33.
        await page.evaluate(() => window.PauseUI.settingsView.update(TavrinBridge.lastState()));
        await expect(output).toHaveText("33");
        // The game keeps 33 % as 32 %: that shows once the result is read.
        await page.evaluate(() => TavrinBridge.configure({ minStateIntervalMs: 120 }));
        await expect(output).toHaveText("32");
        expect(await settingOf(game, "brightness")).toBe(32);
    });

    test("toggles, choices and the screen mode are sent and shown as the game reports them", async ({ pausePage: page, game }) => {
        await openSettings(page);
        const before = (await game.state()).settings;
        await setting(page, "widescreen").locator("[role=switch]").click();
        await setting(page, "radarMode").locator("button", { hasText: "Off" }).click();
        const target = before.resolutionOptions.find((option) => option.mode !== before.resolutionMode);
        await setting(page, "resolutionMode").locator(`button[data-value='${target.mode}']`).click();

        await expect.poll(() => settingOf(game, "widescreen")).toBe(!before.widescreen);
        await expect.poll(() => settingOf(game, "radarMode")).toBe(2);
        await expect.poll(() => settingOf(game, "resolutionMode")).toBe(target.mode);
        await expect(setting(page, "widescreen").locator("[role=switch]")).toHaveAttribute("aria-checked", String(!before.widescreen));
        await expect(setting(page, "resolutionMode").locator("[aria-checked=true]")).toHaveText(`${target.width} × ${target.height}`);
    });

    test("a value the game rounds or refuses snaps to what the game reports", async ({ pausePage: page, game }) => {
        await openSettings(page);
        // Keyboard: down to the brightness row, then the slider to 1 - the game keeps 1 % as 0.
        await page.keyboard.press("ArrowDown");
        await expect(setting(page, "brightness").locator("input")).toBeFocused();
        await page.keyboard.press("Home");
        await page.keyboard.press("ArrowRight");
        await game.waitForLog("[BRIDGE] Setting applied: brightness = 1");
        await expect(setting(page, "brightness").locator("output")).toHaveText("0");
        expect(await settingOf(game, "brightness")).toBe(0);

        const before = await settingOf(game, "subtitles");
        await game.send("settings read-only");
        const toggle = setting(page, "subtitles").locator("[role=switch]");
        // The switch shows the player's choice at once, and the game's value once the game refused it.
        await toggle.evaluate((element) => {
            window.shownValues = [];
            new MutationObserver(() => window.shownValues.push(element.getAttribute("aria-checked")))
                .observe(element, { attributes: true, attributeFilter: ["aria-checked"] });
        });
        await toggle.click();
        await game.waitForLog("[NATIVE] Setting rejected/unsupported: subtitles");
        await expect(toggle).toHaveAttribute("aria-checked", String(before));
        expect(await page.evaluate(() => window.shownValues)).toEqual([String(!before), String(before)]);
        await game.send("settings writable");
        expect(await settingOf(game, "subtitles")).toBe(before);
    });

    // A name the game does not know: the bridge refuses it at once (400, before anything is queued),
    // so the page's promise fails with no result to wait for, and the console names the nearest name.
    test("a wrong setting name is refused at once as unknown-setting, and the console names the nearest", async ({ pausePage: page, game }) => {
        const warnings = [];
        page.on("console", (message) => { if (message.type() === "warning") warnings.push(message.text()); });
        const before = await settingOf(game, "brightness");
        const failures = await page.evaluate(async () => {
            const failure = (error) => ({ code: error.code, status: error.status, message: error.message });
            const setter = await TavrinBridge.changeSetting("Brightness", 80).then(() => null, failure);
            const input = document.body.appendChild(Object.assign(document.createElement("input"), { type: "range" }));
            const slider = await new Promise((resolve) => {
                TavrinBridge.settingSlider(input, "drawdistance", { onError: (error) => resolve(failure(error)) });
                input.value = "40";
                input.dispatchEvent(new Event("input"));
            });
            input.remove();
            return { setter, slider };
        });
        expect(failures.setter).toMatchObject({ code: "unknown-setting", status: 400 });
        expect(failures.setter.message).toContain('"brightness"');
        expect(failures.slider).toMatchObject({ code: "unknown-setting", status: 400 });
        // Once per name, in the client's words for a wrong name, with the bridge's reason and the
        // author's line (the page's own evaluate here).
        const said = (name) => warnings.filter((text) => text.includes(`"${name}"`));
        expect(said("Brightness")).toEqual([expect.stringMatching(
            /^TavrinUI: "Brightness" is not a setting name \(did you mean "brightness"\?\): the plug-in refuses it, and the player sees nothing change \(the bridge answered "unknown setting"\)\. Known: /)]);
        expect(said("drawdistance")).toEqual([expect.stringMatching(/^TavrinUI: "drawdistance" is not a setting name \(did you mean "drawDistance"\?\)/)]);

        // The bridge logged the requests and nothing else of them: nothing applied, queued or refused later.
        await game.waitForLog("[BRIDGE] GET /setting?name=drawdistance&value=40&confirm=1");
        // A confirmed change sent after both: once its result is in, the game thread has run everything before it.
        const hud = (await game.state()).settings.hud ? 1 : 0;
        const marker = JSON.parse((await game.bridge(`/setting?name=hud&value=${hud}&confirm=1`)).body).request;
        await expect.poll(async () => (await game.state()).results.some((result) => result.request === marker)).toBe(true);
        const lines = game.log().filter((line) => /Brightness|drawdistance/.test(line));
        expect(lines.every((line) => line.startsWith("[BRIDGE] GET /setting?"))).toBe(true);
        expect(await settingOf(game, "brightness")).toBe(before);
    });
});
