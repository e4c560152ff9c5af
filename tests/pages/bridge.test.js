// The pages and the bridge: a game that is not supported, a bridge that is down and comes back,
// the run's secret, and pages of other origins.
const path = require("path");
const { test, expect, LOCAL_ORIGIN, SERVER_ORIGIN, undeclaredPages } = require("./support/fixtures");
const { Game, BUILD, sleep } = require("./support/game");
const { openMenuWithEsc, expectAllRefused } = require("./support/helpers");

test.describe("a game version that is not supported", () => {
    test.use({ gameSwitches: ["--bad-layout"] });

    test("Settings, Controls and Map are off with one sentence why; Continue and Exit work", async ({ pausePage: page, game }) => {
        expect((await game.state()).supported).toBe(false);
        for (const id of ["#menu-map", "#menu-settings", "#menu-controls"]) await expect(page.locator(id)).toBeDisabled();
        await expect(page.locator("#unsupported-note")).toHaveText(
            "Settings, controls and the map are unavailable: TavrinUI does not support this version of the game.");
        await expect(page.locator("#menu-continue")).toBeFocused();
        await page.keyboard.press("ArrowDown");
        await expect(page.locator("#menu-exit")).toBeFocused();

        await openMenuWithEsc(game, 1, page);
        await page.click("#menu-continue");
        await game.waitForLog("[MENU] CLOSED (HUD restored).");
        // Exit from the next opening: a page that has not yet seen the closing would end its question.
        await openMenuWithEsc(game, 2, page);
        await page.click("#menu-exit");
        await page.click("#dialog-confirm");
        expect(await game.exited).toBe(0);
    });
});

test.describe("the bridge", () => {
    test("down: the page says so and retries at 250 ms doubling to 2 s; up: it recovers by itself", async ({ page }, testInfo) => {
        const attempts = []; // the browser's own clock, in ms
        const devtools = await page.context().newCDPSession(page);
        devtools.on("Network.requestWillBeSent", (event) => {
            if (event.request.url.startsWith("http://127.0.0.1:47651/state")) attempts.push(event.timestamp * 1000);
        });
        await devtools.send("Network.enable");
        // The host-served pause page: it needs no secret from the run that is not there yet.
        await page.goto(LOCAL_ORIGIN + "/pause/index.html");
        await expect(page.locator("#offline-banner")).toBeVisible();
        await expect(page.locator("#offline-banner")).toHaveText("The game is not answering. Trying again…");
        await sleep(6000);
        const gaps = attempts.slice(1).map((time, index) => time - attempts[index]);
        expect(attempts.length).toBeGreaterThanOrEqual(4);
        expect(attempts.length).toBeLessThanOrEqual(7); // 0, .25, .75, 1.75, 3.75, 5.75 s
        // Each wait starts when the last try has failed: the gap is that try's time plus the wait.
        gaps.forEach((gap, index) => {
            const wait = Math.min(250 * 2 ** index, 2000);
            expect(gap).toBeGreaterThanOrEqual(wait - 5);
            expect(gap).toBeLessThan(wait + 600);
        });

        const game = await Game.start(path.join(BUILD, "pages-tests", "bridge_down_and_up"));
        try {
            await expect(page.locator("#offline-banner")).toBeHidden({ timeout: 8000 });
            await expect(page.locator("#menu-settings")).toBeEnabled();
            await page.click("#menu-settings");
            await expect(page.locator("[data-setting='brightness'] output")).toHaveText(String((await game.state()).settings.brightness));
            expect(await game.close()).toBe(0);
            await expect(page.locator("#offline-banner")).toBeVisible({ timeout: 8000 });
        } finally {
            game.kill();
            if (testInfo.status !== testInfo.expectedStatus) {
                await testInfo.attach("transcript", { body: game.transcript.join("\n"), contentType: "text/plain" });
            }
        }
    });

    test("a page of another origin cannot act on the bridge in any way a page has", async ({ page, game }) => {
        const before = await game.state();
        await page.goto(SERVER_ORIGIN + "/index.html");
        const results = await page.evaluate(() => window.attempts);
        // A web site may not even read that it was refused (nor so learn that the game runs).
        expect(results.corsExit).toBe("blocked");
        // The sandboxed frame sends "Origin: null" like our file page; without the run's secret it is refused.
        expect(results.sandboxed).toEqual({ state: 403, exit: 403 });
        await expectAllRefused(game, before, await page.evaluate(() => window.bridgeAttempts));
        await game.waitForLog("[BRIDGE] Refused: no accepted Origin and no X-TavrinUI-Client header: GET ");
        await game.waitForLog(`[BRIDGE] Refused: origin not allowed: GET /action?name=exit (origin=${SERVER_ORIGIN})`);
        await game.waitForLog("[BRIDGE] Refused: file page without this run's secret: ");
    });

    test("the run's secret: only the page the plug-in created holds it, a wrong or old one is refused, no log shows it", async ({ page, game }, testInfo) => {
        await game.waitForLog("[BRIDGE] The pause page declares the bridge secret: file:// pages need this run's secret.");
        const first = /#tavrinui-secret=([0-9a-f]{32})$/.exec(game.pauseAddress());
        expect(first).not.toBeNull();
        const secret = first[1];

        await page.goto(game.pauseAddress());
        await expect(page.locator("#menu-settings")).toBeEnabled();
        await page.click("#menu-settings");
        await expect(page.locator("[data-setting='brightness'] output")).toHaveText(String((await game.state()).settings.brightness));
        await expect(page.locator("#offline-banner")).toBeHidden();

        // curl and other tools send no Origin and keep working.
        expect((await game.bridge("/state")).status).toBe(200);
        const asFilePage = (query) => game.bridge("/state" + query, { Origin: "null" }).then((answer) => answer.status);
        expect(await asFilePage("?secret=" + secret)).toBe(200);
        for (const wrong of ["", "?secret=", "?secret=" + "0".repeat(32), "?secret=" + secret.slice(0, 31), "?secret=" + secret.toUpperCase()]) {
            expect(await asFilePage(wrong)).toBe(403);
        }
        expect((await game.bridge("/action?name=disable_esc&secret=" + secret, { Origin: "file://" })).status).toBe(200);
        await game.close();

        const second = await Game.start(path.join(BUILD, "pages-tests", "secret_second_run"));
        try {
            const secondSecret = /#tavrinui-secret=([0-9a-f]{32})$/.exec(second.pauseAddress())[1];
            expect(secondSecret).not.toBe(secret);
            expect((await second.bridge("/state?secret=" + secret, { Origin: "null" })).status).toBe(403);
            expect((await second.bridge("/state?secret=" + secondSecret, { Origin: "null" })).status).toBe(200);
            await second.close();
            for (const run of [game, second]) {
                const log = run.log().join("\n");
                expect(log).not.toContain(secret);
                expect(log).not.toContain(secondSecret);
                expect(log).toContain("[BRIDGE] GET /state (origin=null)");
            }
        } finally {
            second.kill();
            if (testInfo.status !== testInfo.expectedStatus) {
                await testInfo.attach("second transcript", { body: second.transcript.join("\n"), contentType: "text/plain" });
            }
        }
    });
});

test.describe("a pause page that knows no secret", () => {
    test.use({ gamePages: undeclaredPages() });

    test("file pages work without a secret, the log says so once, foreign browser requests are still refused", async ({ page, game }) => {
        expect(game.log().filter((line) => line.includes("does not declare the bridge secret"))).toEqual([
            "[BRIDGE] The pause page does not declare the bridge secret: file:// pages are accepted without one."]);
        expect(game.pauseAddress()).not.toContain("#");
        await page.goto(game.pauseAddress());
        await expect(page.locator("#brightness")).toHaveText(String((await game.state()).settings.brightness));

        const before = await game.state();
        await page.goto(SERVER_ORIGIN + "/index.html?no-sandbox");
        expect((await page.evaluate(() => window.attempts)).corsExit).toBe("blocked");
        await expectAllRefused(game, before, await page.evaluate(() => window.bridgeAttempts));
        // "Origin: null" with a site as its Referer is never a file page.
        const framed = await game.bridge("/action?name=exit", { Origin: "null", Referer: SERVER_ORIGIN + "/index.html" });
        expect(framed.status).toBe(403);
        await game.waitForLog("[BRIDGE] Refused: referer of another site: GET /action?name=exit (origin=null)");
    });
});
