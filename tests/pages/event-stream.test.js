// The state reaches the pages as it changes: on the page's channel (a WebSocket it holds from its
// load), or on the plug-in's event stream where there is no channel: the whole document when the
// page starts following, one document per change, nothing while nothing changes, nothing while a
// page is hidden, and polling as before where the plug-in has neither.
const { test, expect, LOCAL_ORIGIN } = require("./support/fixtures");
const { sleep } = require("./support/game");
const { Cdp } = require("../../gamehost/browser/cdp");
const { NO_CHANNEL_SCRIPT, openMenuWithEsc, stateRequests, withoutStream } = require("./support/helpers");

const BRIDGE = "http://127.0.0.1:47651";

/**
 * Records, through the DevTools protocol, what a page sends the bridge (the path of each request
 * of its own, each message on its channel) and the documents it receives (events of a stream,
 * state messages of the channel).
 */
async function recordBridge(page) {
    const seen = { requests: [], messages: [], documents: [] };
    const devtools = await page.context().newCDPSession(page);
    devtools.on("Network.requestWillBeSent", (event) => {
        if (event.request.url.startsWith(BRIDGE)) seen.requests.push(new URL(event.request.url).pathname);
    });
    devtools.on("Network.eventSourceMessageReceived", (event) => seen.documents.push(JSON.parse(event.data)));
    devtools.on("Network.webSocketFrameSent", (event) => seen.messages.push(event.response.payloadData));
    devtools.on("Network.webSocketFrameReceived", (event) => {
        const message = JSON.parse(event.response.payloadData);
        if (message.state !== undefined) seen.documents.push(message.state);
    });
    await devtools.send("Network.enable");
    return seen;
}

test.describe("the state as it changes", () => {
    // Without the channel, one /state read at load tells the client that the plug-in has none.
    for (const [transport, prepare, stateReads] of [
        ["on the channel", async () => undefined, 0],
        ["on the event stream, where the plug-in has no channel", (page) => page.addInitScript(NO_CHANNEL_SCRIPT), 1],
    ]) {
        test(`${transport}: the whole document first, then one per change, and nothing while nothing changes`, async ({ page, game }) => {
            const seen = await recordBridge(page);
            await prepare(page);
            await page.goto(game.pauseAddress());
            await expect.poll(() => seen.documents.length).toBeGreaterThan(0);
            expect(seen.documents[0]).toEqual(await game.state());
            await page.evaluate(() => {
                window.settingChanges = [];
                TavrinBridge.onSettingChanged((name, value) => window.settingChanges.push([name, value]));
            });
            await openMenuWithEsc(game, 1, page);
            await page.click("#menu-settings");
            await expect(page.locator("[data-setting='brightness'] output")).toHaveText(String((await game.state()).settings.brightness));

            // Left alone: nothing sent and no document (the opening counts as use for 5 s; that changes nothing here).
            await expect.poll(() => seen.documents[seen.documents.length - 1].menuOpen).toBe(true);
            const sentBefore = seen.requests.length + seen.messages.length;
            const documentsBefore = seen.documents.length;
            await sleep(3000);
            expect(seen.requests.length + seen.messages.length).toBe(sentBefore);
            expect(seen.documents.length).toBe(documentsBefore);
            expect(stateRequests(game, "null")).toBe(stateReads);

            // A tool changes a setting: it reaches the page's DOM and its change listener, once.
            const before = (await game.state()).settings.brightness;
            const wanted = before >= 50 ? 20 : 80;
            expect((await game.bridge(`/setting?name=brightness&value=${wanted}`)).status).toBe(200);
            await expect.poll(async () => (await game.state()).settings.brightness).not.toBe(before);
            const held = (await game.state()).settings.brightness;
            await expect(page.locator("[data-setting='brightness'] output")).toHaveText(String(held));
            expect(await page.evaluate(() => window.settingChanges)).toEqual([["brightness", held]]);
            expect(seen.documents[seen.documents.length - 1]).toEqual(await game.state());
            expect(seen.requests.length + seen.messages.length).toBe(sentBefore);
            if (transport === "on the channel") expect(seen.requests).toEqual([]);
        });
    }

    test("a hidden page keeps its channel and reads nothing on it; shown again, it follows the state again", async ({ game }) => {
        const browser = await Cdp.launch();
        try {
            const pause = await browser.openPage("about:blank", { newWindow: false });
            const sent = [];
            const documents = [];
            const sockets = [];
            browser.on("Network.requestWillBeSent", (event) => {
                if (event.request.url.startsWith(BRIDGE)) sent.push(new URL(event.request.url).pathname);
            }, pause.sessionId);
            browser.on("Network.webSocketCreated", (event) => sockets.push(event.requestId), pause.sessionId);
            browser.on("Network.webSocketFrameSent", (event) => sent.push(event.response.payloadData), pause.sessionId);
            browser.on("Network.webSocketFrameReceived", (event) => {
                const message = JSON.parse(event.response.payloadData);
                if (message.state !== undefined) documents.push(message.state);
            }, pause.sessionId);
            await browser.send("Network.enable", {}, pause.sessionId);
            await browser.send("Page.navigate", { url: game.pauseAddress() }, pause.sessionId);
            await expect.poll(() => sent.filter((message) => / \/events$/.test(message)).length).toBe(1);
            await expect.poll(() => documents.length).toBe(1);

            await browser.openPage("about:blank", { newWindow: false }); // another tab in front: the pause page is hidden
            await expect.poll(() => sent[sent.length - 1]).toBe("unwatch");
            const hiddenFrom = sent.length;
            const documentsHidden = documents.length;
            expect((await game.bridge("/preference?name=uiScale&value=115")).status).toBe(200);
            await sleep(2500);
            expect(sent.slice(hiddenFrom)).toEqual([]);
            expect(documents.length).toBe(documentsHidden);

            await browser.send("Target.activateTarget", { targetId: pause.targetId });
            await expect.poll(() => sent.slice(hiddenFrom).map((message) => message.replace(/^\d+ /, ""))).toEqual(["/events"]);
            await expect.poll(() => documents.length).toBe(documentsHidden + 1);
            expect(documents[documents.length - 1].preferences.uiScale).toBe(115);
            // One channel from the load on: hidden, it was kept.
            expect(sockets.length).toBe(1);
        } finally {
            await browser.close();
        }
    });

    test("a plug-in without the channel and the stream is polled at most every 120 ms, beside a page on its channel", async ({ page, game }) => {
        const following = await page.context().newPage();
        const followed = await recordBridge(following);
        await following.goto(LOCAL_ORIGIN + "/hud/index.html");
        await expect.poll(() => followed.documents.length).toBeGreaterThan(0);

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
        await expect(following.locator("html")).toHaveAttribute("data-ui-scale", String(wanted));
        // The pace shows over a few reads, however soon both pages followed the change.
        await expect.poll(() => polled.length).toBeGreaterThan(from + 3);
        const gaps = polled.slice(from).slice(1).map((time, index) => time - polled[from + index]);
        expect(gaps.length).toBeGreaterThan(2);
        // Timed where Node hears of them, a little later or sooner each; a page polling in a loop would show a few ms.
        expect(Math.min(...gaps)).toBeGreaterThanOrEqual(60);
        expect(followed.requests).toEqual([]);
        expect(followed.messages.map((message) => message.replace(/^\d+ /, ""))).toEqual(["/events"]);
    });
});
