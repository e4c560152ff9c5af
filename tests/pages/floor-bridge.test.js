// The bridge's access control in Chromium 72, the browser players have: it sends no Sec-Fetch-*
// header, so a foreign page's image, frame and form loads reach the bridge with no Origin at all.
const { test, expect, LOCAL_ORIGIN, SERVER_ORIGIN, undeclaredPages } = require("./support/fixtures");
const { openFloorPage } = require("./support/floor-page");
const { expectAllRefused } = require("./support/helpers");

/** Opens `url` in the floor browser and waits for the foreign page's attempts to settle. */
async function foreignAttempts(floorBrowser, url) {
    const page = await openFloorPage(floorBrowser);
    try {
        await page.goto(url);
        return {
            results: await page.evaluate(() => window.attempts),
            count: await page.evaluate(() => window.bridgeAttempts),
        };
    } finally {
        await page.close();
    }
}

test.describe("in Chromium 72", () => {
    test("with the shipped pause page no foreign request has an effect, and our three pages work", async ({ floorBrowser, game }) => {
        const before = await game.state();
        const { results, count } = await foreignAttempts(floorBrowser, SERVER_ORIGIN + "/index.html");
        // A web site's page cannot even read that it was refused.
        expect(results.corsExit).toBe("blocked");
        expect(results.sandboxed).toEqual({ state: 403, exit: 403 });
        await expectAllRefused(game, before, count);
        await game.waitForLog("[BRIDGE] Refused: no accepted Origin and no X-TavrinUI-Client header: GET ");
        await game.waitForLog("[BRIDGE] Refused: file page without this run's secret: ");

        const pause = await openFloorPage(floorBrowser);
        await pause.goto(game.pauseAddress());
        await pause.page.waitForFunction(() => document.getElementById("offline-banner").hidden &&
            !document.getElementById("menu-settings").disabled);
        await pause.click("#menu-settings");
        const brightness = String((await game.state()).settings.brightness);
        await pause.page.waitForFunction((text) => {
            const output = document.querySelector("[data-setting='brightness'] output");
            return output && output.textContent === text;
        }, {}, brightness);
        expect(pause.errors).toEqual([]);
        await pause.close();

        for (const name of ["hud", "loading"]) {
            const page = await openFloorPage(floorBrowser);
            await page.goto(`${LOCAL_ORIGIN}/${name}/index.html`);
            await page.page.waitFor(500);
            expect(page.errors).toEqual([]);
            await page.close();
        }
        await game.waitForLog("[BRIDGE] GET /events (origin=http://tavrinui)");
    });
});

test.describe("in Chromium 72, with a pause page that knows no secret", () => {
    test.use({ gamePages: undeclaredPages() });

    test("the file page works; a foreign page's image, frame, form and fetch requests are refused", async ({ floorBrowser, game }) => {
        const pause = await openFloorPage(floorBrowser);
        await pause.goto(game.pauseAddress());
        const brightness = String((await game.state()).settings.brightness);
        await pause.page.waitForFunction((text) => document.getElementById("brightness").textContent === text, {}, brightness);
        await pause.close();

        const before = await game.state();
        const { results, count } = await foreignAttempts(floorBrowser, SERVER_ORIGIN + "/index.html?no-sandbox");
        expect(results.corsExit).toBe("blocked");
        await expectAllRefused(game, before, count);
        await game.waitForLog("[BRIDGE] Refused: no accepted Origin and no X-TavrinUI-Client header: GET ");
    });
});
