// The state reaches the pages through the plug-in's event stream: the whole document when the
// stream opens, one event per change, nothing while nothing changes, no stream while a page is
// hidden, and polling as before where the plug-in has no stream.
const { test, expect, LOCAL_ORIGIN } = require("./support/fixtures");
const { sleep } = require("./support/game");
const { Cdp } = require("../../gamehost/browser/cdp");
const { openMenuWithEsc, stateRequests, withoutStream } = require("./support/helpers");

const BRIDGE = "http://127.0.0.1:47651";

/** Records a page's bridge requests and the events its streams bring (through the DevTools protocol). */
async function recordBridge(page) {
    const seen = { requests: [], events: [] };
    const devtools = await page.context().newCDPSession(page);
    devtools.on("Network.requestWillBeSent", (event) => {
        if (event.request.url.startsWith(BRIDGE)) seen.requests.push(new URL(event.request.url).pathname);
    });
    devtools.on("Network.eventSourceMessageReceived", (event) => seen.events.push(JSON.parse(event.data)));
    await devtools.send("Network.enable");
    return seen;
}

test.describe("the event stream", () => {
    test("brings the whole document first, then one event per change, and nothing while nothing changes", async ({ page, game }) => {
        const seen = await recordBridge(page);
        await page.goto(game.pauseAddress());
        await expect.poll(() => seen.events.length).toBeGreaterThan(0);
        expect(seen.events[0]).toEqual(await game.state());
        await page.evaluate(() => {
            window.settingChanges = [];
            TavrinBridge.onSettingChanged((name, value) => window.settingChanges.push([name, value]));
        });
        await openMenuWithEsc(game, 1, page);
        await page.click("#menu-settings");
        await expect(page.locator("[data-setting='brightness'] output")).toHaveText(String((await game.state()).settings.brightness));

        // Left alone: no request and no event (the opening counts as use for 5 s; that changes nothing here).
        await expect.poll(() => seen.events[seen.events.length - 1].menuOpen).toBe(true);
        const requestsBefore = seen.requests.length;
        const eventsBefore = seen.events.length;
        await sleep(3000);
        expect(seen.requests.slice(requestsBefore)).toEqual([]);
        expect(seen.events.length).toBe(eventsBefore);
        expect(stateRequests(game, "null")).toBe(0);

        // A tool changes a setting: it reaches the page's DOM and its change listener, once.
        const before = (await game.state()).settings.brightness;
        const wanted = before >= 50 ? 20 : 80;
        expect((await game.bridge(`/setting?name=brightness&value=${wanted}`)).status).toBe(200);
        await expect.poll(async () => (await game.state()).settings.brightness).not.toBe(before);
        const held = (await game.state()).settings.brightness;
        await expect(page.locator("[data-setting='brightness'] output")).toHaveText(String(held));
        expect(await page.evaluate(() => window.settingChanges)).toEqual([["brightness", held]]);
        expect(seen.events[seen.events.length - 1]).toEqual(await game.state());
        expect(seen.requests.slice(requestsBefore)).toEqual([]);
    });

    test("a hidden page holds no stream and sends nothing; shown again, it opens one", async ({ game }) => {
        const browser = await Cdp.launch();
        try {
            const pause = await browser.openPage("about:blank", { newWindow: false });
            const sent = [];
            const ended = new Set();
            browser.on("Network.requestWillBeSent", (event) => {
                if (event.request.url.startsWith(BRIDGE)) sent.push({ path: new URL(event.request.url).pathname, id: event.requestId });
            }, pause.sessionId);
            for (const end of ["Network.loadingFailed", "Network.loadingFinished"]) {
                browser.on(end, (event) => ended.add(event.requestId), pause.sessionId);
            }
            await browser.send("Network.enable", {}, pause.sessionId);
            await browser.send("Page.navigate", { url: game.pauseAddress() }, pause.sessionId);
            await expect.poll(() => sent.filter((request) => request.path === "/events").length).toBe(1);
            const firstStream = sent.find((request) => request.path === "/events").id;
            expect(ended.has(firstStream)).toBe(false);

            await browser.openPage("about:blank", { newWindow: false }); // another tab in front: the pause page is hidden
            await expect.poll(() => ended.has(firstStream)).toBe(true);
            const hiddenFrom = sent.length;
            await sleep(2500);
            expect(sent.slice(hiddenFrom)).toEqual([]);

            await browser.send("Target.activateTarget", { targetId: pause.targetId });
            await expect.poll(() => sent.slice(hiddenFrom).map((request) => request.path)).toEqual(["/events"]);
        } finally {
            await browser.close();
        }
    });

    test("a plug-in without the stream is polled at most every 120 ms, beside a page that streams", async ({ page, game }) => {
        const streaming = await page.context().newPage();
        const streamed = await recordBridge(streaming);
        await streaming.goto(LOCAL_ORIGIN + "/hud/index.html");
        await expect.poll(() => streamed.events.length).toBeGreaterThan(0);

        await withoutStream(page);
        const polled = [];
        page.on("request", (request) => {
            if (request.url().startsWith(BRIDGE + "/state")) polled.push(Date.now());
        });
        await page.goto(game.pauseAddress());
        await expect(page.locator("#menu-settings")).toBeEnabled();
        await expect.poll(() => polled.length).toBeGreaterThan(2);
        const from = polled.length;
        await openMenuWithEsc(game, 1, page);
        await page.click("#menu-settings");
        const wanted = (await game.state()).preferences.uiScale === 115 ? 130 : 115;
        expect((await game.bridge(`/preference?name=uiScale&value=${wanted}`)).status).toBe(200);
        // Both pages follow the change, each its own way.
        await expect(page.locator("html")).toHaveAttribute("data-ui-scale", String(wanted));
        await expect(streaming.locator("html")).toHaveAttribute("data-ui-scale", String(wanted));
        // The pace shows over a few reads, however soon both pages followed the change.
        await expect.poll(() => polled.length).toBeGreaterThan(from + 3);
        const gaps = polled.slice(from).slice(1).map((time, index) => time - polled[from + index]);
        expect(gaps.length).toBeGreaterThan(2);
        // Timed where Node hears of them, a little later or sooner each; a page polling in a loop would show a few ms.
        expect(Math.min(...gaps)).toBeGreaterThanOrEqual(60);
        expect(streamed.requests.filter((path) => path !== "/events")).toEqual([]);
    });
});
