// The player's language and UI scale, held by the plug-in for every page: chosen in the pause
// menu's Settings, they reach the pause menu, the HUD and the loading screen within 2 s, and the
// next start of the game keeps them.
const { test, expect, LOCAL_ORIGIN } = require("./support/fixtures");
const { Game, BRIDGE_PORT, portTaken, sleep } = require("./support/game");
const { openMenuWithEsc } = require("./support/helpers");

const JUMP = 12;
const language = (page) => page.locator("html");
const rootFontSize = (page) => page.evaluate(() => parseFloat(getComputedStyle(document.documentElement).fontSize));

/** Ends the game and starts it again in the same folder, with whatever the plug-in wrote there. */
async function restartInPlace(game) {
    expect(await game.close()).toBe(0);
    while (await portTaken(BRIDGE_PORT)) await sleep(100);
    return Game.start(game.folder, { keepFolder: true });
}

test("a language and a UI scale chosen in Settings reach all three pages within 2 s and stay after a restart",
    async ({ context, pausePage: pause, game }, testInfo) => {
        const hud = await context.newPage();
        await hud.goto(LOCAL_ORIGIN + "/hud/index.html");
        const loading = await context.newPage();
        await loading.goto(LOCAL_ORIGIN + "/loading/index.html");
        for (const page of [pause, hud, loading]) await expect(language(page)).toHaveAttribute("lang", "en");
        await expect(pause.locator("html")).toHaveAttribute("data-ui-scale", "100");
        expect((await game.state()).preferences).toEqual({ language: expect.any(String), uiScale: 100 });
        const sizes = { pause: await rootFontSize(pause), hud: await hud.evaluate(() => parseFloat(getComputedStyle(document.body).fontSize)) };

        await pause.bringToFront();
        await openMenuWithEsc(game, 1, pause);
        await pause.click("#menu-settings");
        const choices = pause.locator("[data-preference='language'] button");
        await expect(choices).toHaveText(["English", "Русский", "Português (Brasil)", "Español"]);
        // From the click on, each page has 2 s (the HUD and the loading screen read the state once a second).
        await pause.locator("[data-preference='language'] button[lang='ru']").click();
        await Promise.all([pause, hud, loading].map((page) => expect(language(page)).toHaveAttribute("lang", "ru", { timeout: 2000 })));
        await expect(pause.locator("#view-title")).toHaveText("Настройки");
        await expect(pause.locator("[data-preference='language'] button[lang='ru']")).toHaveAttribute("aria-checked", "true");
        await expect(loading.locator("#title")).toHaveText("Подключение к серверу");
        await game.waitForLog("[BRIDGE] GET /preference?name=language&value=ru (origin=null)");

        await pause.locator("[data-preference='uiScale'] button[data-value='130']").click();
        await Promise.all([pause, hud, loading].map((page) => expect(page.locator("html")).toHaveAttribute("data-ui-scale", "130", { timeout: 2000 })));
        await expect(pause.locator("[data-preference='uiScale'] button[data-value='130']")).toHaveText("130 %");
        expect(await rootFontSize(pause)).toBeCloseTo(sizes.pause * 1.3, 0);
        expect(await hud.evaluate(() => parseFloat(getComputedStyle(document.body).fontSize))).toBeCloseTo(sizes.hud * 1.3, 0);

        // The client's names follow: actions, groups, keys and mouse buttons.
        expect((await game.bridge(`/bind?action=${JUMP}&type=1&key=32`)).status).toBe(200);
        await pause.keyboard.press("Escape");
        await pause.click("#menu-controls");
        const jump = pause.locator(`.binding-row[data-action='${JUMP}']`);
        await expect(jump.locator(".action-label")).toHaveText("Прыгнуть");
        await expect(jump.locator(".slot[data-type='1']")).toHaveText("Пробел");
        await expect(pause.locator(".binding-row[data-action='0'] .slot[data-type='2']")).toHaveText("ЛКМ");
        await expect(pause.locator(".bindings-group[data-group='onFoot'] .group-title")).toHaveText("Пешком");
        expect((await game.state()).preferences).toEqual({ language: "ru", uiScale: 130 });

        const again = await restartInPlace(game);
        try {
            expect((await again.state()).preferences).toEqual({ language: "ru", uiScale: 130 });
            await pause.goto(again.pauseAddress());
            await hud.reload();
            await loading.reload();
            for (const page of [pause, hud, loading]) {
                await expect(language(page)).toHaveAttribute("lang", "ru");
                await expect(page.locator("html")).toHaveAttribute("data-ui-scale", "130");
            }
            await expect(pause.locator("#menu-continue")).toHaveText("Продолжить");
            await expect(loading.locator("#title")).toHaveText("Подключение к серверу");
            expect(await again.close()).toBe(0);
        } finally {
            again.kill();
            if (testInfo.status !== testInfo.expectedStatus) {
                await testInfo.attach("transcript after the restart", { body: again.transcript.join("\n"), contentType: "text/plain" });
            }
        }
    });

test("a choice the plug-in refuses changes nothing and says why", async ({ pausePage: page, game }) => {
    const before = (await game.state()).preferences;
    // What the client hands back: the plug-in's reason, as every page would see it.
    const refusals = await page.evaluate(async () => {
        const cases = [["language", "xx"], ["uiScale", 200], ["uiScale", 84], ["volume", 5], ["language", "e".repeat(300)], ["language", undefined]];
        const seen = [];
        for (const [name, value] of cases) {
            try {
                seen.push(["accepted", await TavrinBridge.setPreference(name, value)]);
            } catch (error) {
                seen.push([error.name, error.status, error.body && error.body.error]);
            }
        }
        return seen;
    });
    expect(refusals).toEqual([
        ["BridgeError", 400, "unsupported language"],
        ["BridgeError", 400, "scale out of range"],
        ["BridgeError", 400, "scale out of range"],
        ["BridgeError", 400, "unknown preference"],
        ["BridgeError", 400, "value too long"],
        ["BridgeError", 400, "missing value"],
    ]);
    expect((await game.state()).preferences).toEqual(before);
    await expect(page.locator("html")).toHaveAttribute("lang", before.language);
});
