// The player's language and UI scale, held by the plug-in for every page: chosen in the pause
// menu's Settings, they reach the pause menu, the HUD and the loading screen within 2 s, and the
// next start of the game keeps them. A language is a file and a line of the table: a volunteer's
// is offered and shown without a new plug-in, and what it lacks shows in English.
const { test, expect, LOCAL_ORIGIN } = require("./support/fixtures");
const { Game, BRIDGE_PORT, portTaken, sleep } = require("./support/game");
const { openMenuWithEsc } = require("./support/helpers");
const { pagesWithLanguage } = require("./support/pseudo-language");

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
        const cases = [["language", "en_US"], ["uiScale", 200], ["uiScale", 84], ["volume", 5], ["language", "e".repeat(300)], ["language", undefined]];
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
        ["BridgeError", 400, "malformed language tag"],
        ["BridgeError", 400, "scale out of range"],
        ["BridgeError", 400, "scale out of range"],
        ["BridgeError", 400, "unknown preference"],
        ["BridgeError", 400, "value too long"],
        ["BridgeError", 400, "missing value"],
    ]);
    expect((await game.state()).preferences).toEqual(before);
    await expect(page.locator("html")).toHaveAttribute("lang", before.language);
});

test.describe("a language is a file and a line of the table", () => {
    // A volunteer's German, unfinished, added as docs/translating.md says: no new plug-in, no build.
    const GERMAN = {
        "pause.menuContinue": "Weiter",
        "pause.menuSettings": "Einstellungen",
        "pause.settingsTitle": "Einstellungen",
        "setting.language": "Sprache",
        "format.percent": "{value}\u00a0%",
    };
    const pages = pagesWithLanguage("volunteer-pages", { tag: "de", name: "Deutsch", locale: "de", texts: GERMAN });
    // And a line for a language whose file is not there (yet).
    pagesWithLanguage.addLine(pages, { tag: "fr", name: "Français", locale: "fr" });
    test.use({ gamePages: pages });

    test("a volunteer's language is offered and shown, English standing in text by text for what it lacks", async ({ pausePage: page, game }) => {
        await openMenuWithEsc(game, 1, page);
        await page.click("#menu-settings");
        const choices = page.locator("[data-preference='language'] button");
        await expect(choices).toHaveText(["English", "Русский", "Português (Brasil)", "Español", "Deutsch", "Français"]);
        await page.locator("[data-preference='language'] button[lang='de']").click();
        await expect(language(page)).toHaveAttribute("lang", "de", { timeout: 2000 });
        expect((await game.state()).preferences.language).toBe("de");
        await expect(page.locator("#view-title")).toHaveText("Einstellungen");
        await expect(page.locator("[data-setting='brightness'] .setting-label")).toHaveText("Brightness");
        await expect(page.locator("[data-preference='uiScale'] button[data-value='115']")).toHaveText("115 %");
        await expect(page.locator("[data-preference='language'] button[lang='de']")).toHaveAttribute("aria-checked", "true");
        await page.keyboard.press("Escape");
        await expect(page.locator("#menu-continue")).toHaveText("Weiter");
        await expect(page.locator("#menu-map")).toHaveText("Map");
    });

    test("a tag the table lacks shows in its nearest language, or in English; a listed one without a file in English", async ({ pausePage: page, game }) => {
        const cases = [
            ["de-AT", "de", "Weiter"],   // the region's language
            ["es-MX", "es", "Continuar"],
            ["it", "en", "Continue"],    // no line in the table
            ["fr", "en", "Continue"],    // a line, but no file
            ["PT-br", "pt-BR", "Continuar"],
        ];
        for (const [chosen, shown, text] of cases) {
            const answer = await game.bridge(`/preference?name=language&value=${chosen}`);
            expect(answer.status, chosen).toBe(200);
            await expect(language(page), chosen).toHaveAttribute("lang", shown);
            await expect(page.locator("#menu-continue"), chosen).toHaveText(text);
        }
        expect((await game.state()).preferences.language).toBe("pt-BR");
        await game.waitForLog("[BRIDGE] Preference: language = de-AT");
        // A tag that is none keeps the language, and the log says so.
        expect((await game.bridge("/preference?name=language&value=de_DE")).status).toBe(400);
        await game.waitForLog("[BRIDGE] Preference refused: language (malformed language tag); the language stays pt-BR.");
        expect((await game.state()).preferences.language).toBe("pt-BR");
    });
});
