// The HUD and the loading screen, served from the host's origin as the plug-in asks for them.
const { test, expect, LOCAL_ORIGIN } = require("./support/fixtures");
const { sleep } = require("./support/game");
const { stateRequests } = require("./support/helpers");

test.describe("HUD", () => {
    test("is transparent, takes no input, shows a clock and follows the state without reading it while idle", async ({ page, game }) => {
        await page.goto(LOCAL_ORIGIN + "/hud/index.html");
        const look = await page.evaluate(() => ({
            html: getComputedStyle(document.documentElement).backgroundColor,
            body: getComputedStyle(document.body).backgroundColor,
            pointer: getComputedStyle(document.body).pointerEvents,
            clock: document.getElementById("clock").textContent,
            time: new Date().toTimeString().slice(0, 5),
        }));
        expect(look.html).toBe("rgba(0, 0, 0, 0)");
        expect(look.body).toBe("rgba(0, 0, 0, 0)");
        expect(look.pointer).toBe("none");
        expect(look.clock).toMatch(/^\d\d:\d\d$/);
        expect([look.time, look.clock]).toContain(look.clock);
        // It follows the state, so that the player's language and UI scale reach it, on its channel,
        // which brings nothing while nothing changes.
        await game.waitForLog("[BRIDGE] GET /events (origin=http://tavrinui)");
        await sleep(3000);
        expect(game.log().filter((line) => line.startsWith("[BRIDGE] GET ") && line.endsWith("(origin=http://tavrinui)")))
            .toEqual(["[BRIDGE] GET /channel (origin=http://tavrinui)", "[BRIDGE] GET /events (origin=http://tavrinui)"]);
        expect((await game.bridge("/preference?name=uiScale&value=130")).status).toBe(200);
        await expect(page.locator("html")).toHaveAttribute("data-ui-scale", "130");
        expect(stateRequests(game, LOCAL_ORIGIN)).toBe(0);
        await expect(page.locator("#notice")).toBeHidden();
    });

    test.describe("on a game version that is not supported", () => {
        test.use({ gameSwitches: ["--bad-layout"] });

        test("shows one short notice", async ({ page, game }) => {
            expect((await game.state()).supported).toBe(false);
            await page.goto(LOCAL_ORIGIN + "/hud/index.html");
            await expect(page.locator("#notice")).toBeVisible();
            await expect(page.locator("#notice")).toContainText("this game version is not supported");
        });
    });
});

test.describe("loading screen", () => {
    test("covers the window, counts the time, rotates tips and asks the bridge only for the state", async ({ page }) => {
        const bridgeRequests = [];
        page.on("request", (request) => { if (request.url().includes(":47651")) bridgeRequests.push(new URL(request.url()).pathname); });
        await page.clock.install();
        await page.goto(LOCAL_ORIGIN + "/loading/index.html");
        await page.clock.pauseAt(Date.now() + 1000); // from here on the page's time moves only when told
        const elapsed = async () => {
            const [minutes, seconds] = /^(\d+):(\d\d) elapsed$/.exec(await page.locator("#elapsed").textContent()).slice(1).map(Number);
            return minutes * 60 + seconds;
        };
        await expect(page.locator("#title")).toHaveText("Connecting to the server");
        const firstTip = await page.locator("#tip").textContent();
        expect(firstTip.length).toBeGreaterThan(10);
        const box = await page.locator(".loading").boundingBox();
        expect(box).toEqual({ x: 0, y: 0, width: 1024, height: 768 });
        const spinning = await page.locator(".ring").first().evaluate((ring) => getComputedStyle(ring).animationName);
        expect(spinning).toBe("spin");

        const start = await elapsed();
        await page.clock.runFor(7600);
        expect([start + 7, start + 8]).toContain(await elapsed());
        await expect(page.locator("#tip")).not.toHaveText(firstTip);
        const later = await elapsed();
        await page.clock.runFor(60000);
        expect(await elapsed()).toBe(later + 60);
        // The player's language and UI scale; no game runs here, so each try waits longer (up to 2 s).
        expect(bridgeRequests.length).toBeGreaterThan(0);
        expect(bridgeRequests.length).toBeLessThanOrEqual(40);
        // With no game to answer, each channel that cannot open is followed by one /state read that
        // says why, and a channel slow to open leaves the page to its event stream meanwhile.
        expect(bridgeRequests.filter((path) => path !== "/state" && path !== "/events")).toEqual([]);
    });
});
