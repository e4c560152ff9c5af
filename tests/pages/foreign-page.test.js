// A game server's page (another origin) against the real plug-in, in Chromium 72 (the players'
// browser) and in Debian's Chromium: requests longer than the bridge reads, and the host-served
// pause menu laid nearly transparent under a bait of its own, and an event stream. None has any effect.
const { test, expect, LOCAL_ORIGIN, SERVER_ORIGIN } = require("./support/fixtures");
const { actedLines, expectAllRefused, openMenuWithEsc } = require("./support/helpers");

const BRIDGE = "http://127.0.0.1:47651";
const PAUSE_PAGE = `${LOCAL_ORIGIN}/pause/index.html`;
const VIEWPORT = { width: 1024, height: 768 };

/**
 * A tab, the same for puppeteer-core 1.11 and Playwright: every bridge request any of its frames
 * sent, and the status and headers (names in lower case) of every bridge answer it saw.
 */
function tab(page, close) {
    const bridgeRequests = [];
    const bridgeAnswers = [];
    page.on("request", (request) => {
        if (request.url().startsWith(BRIDGE)) bridgeRequests.push(request.url().slice(0, 80));
    });
    page.on("response", (response) => {
        if (!response.url().startsWith(BRIDGE)) return;
        bridgeAnswers.push({ status: response.status(), headers: response.headers() });
    });
    return {
        page,
        bridgeRequests,
        bridgeAnswers,
        goto: (url) => page.goto(url, { waitUntil: "load" }),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        /** The frame that holds the host-served pause page, or undefined. */
        pauseFrame: () => page.frames().find((frame) => frame !== page.mainFrame() && frame.url().startsWith(PAUSE_PAGE)),
        close,
    };
}

const BROWSERS = [
    ["Chromium 72", (run) => async ({ floorBrowser, game }) => {
        const page = await floorBrowser.newPage();
        await page.setViewport(VIEWPORT);
        await run(tab(page, () => page.close()), game);
    }],
    ["Debian's Chromium", (run) => async ({ browser, game }) => {
        const context = await browser.newContext({ viewport: VIEWPORT });
        const page = await context.newPage();
        const opened = tab(page, () => context.close());
        // This Chromium keeps the answers it blocks (an image that is JSON, a fetch without CORS)
        // from the page's events; DevTools still sees their headers as they came.
        const devtools = await context.newCDPSession(page);
        const urls = new Map();
        devtools.on("Network.requestWillBeSent", (event) => urls.set(event.requestId, event.request.url));
        devtools.on("Network.responseReceivedExtraInfo", (event) => {
            if (!String(urls.get(event.requestId)).startsWith(BRIDGE)) return;
            const headers = {};
            for (const name of Object.keys(event.headers)) headers[name.toLowerCase()] = event.headers[name];
            opened.bridgeAnswers.push({ status: event.statusCode, headers });
        });
        await devtools.send("Network.enable");
        await run(opened, game);
    }],
];

// Each is an <img> or a CORS fetch whose target is longer than 8 KB (a padding field after these).
const OVER_LONG = [
    ["exit", "image", "/action?name=exit"],
    ["language", "image", "/preference?name=language&value=ru"],
    ["brightness", "image", "/setting?name=brightness&value=7"],
    ["state", "corsFetch", "/state"],
    ["events", "stream", "/events"],
];

// Where the player is made to click, as element ids of the pause menu, in order.
const CLICKJACKS = [
    ["Map", ["menu-map"]],
    ["Exit, then its confirmation", ["menu-exit", "dialog-confirm"]],
];

/** The middle of each of the pause menu's elements that the bait covers, from the page on its own. */
async function menuTargets(tab) {
    await tab.goto(PAUSE_PAGE);
    await expect.poll(() => tab.evaluate(() => !document.getElementById("menu-map").disabled)).toBe(true);
    return tab.evaluate(() => {
        const middle = (id) => {
            const box = document.getElementById(id).getBoundingClientRect();
            return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
        };
        const where = { "menu-map": middle("menu-map"), "menu-exit": middle("menu-exit") };
        document.getElementById("menu-exit").click(); // the question only: nothing is sent yet
        where["dialog-confirm"] = middle("dialog-confirm");
        document.getElementById("dialog-cancel").click();
        return where;
    });
}

for (const [browserName, withTab] of BROWSERS) {
    test.describe(`a foreign page, in ${browserName}`, () => {
        test("requests longer than the bridge reads have no effect, and a fetch cannot read the answer", withTab(async (tab, game) => {
            const before = await game.state();
            try {
                await tab.goto(`${SERVER_ORIGIN}/over-long.html`);
                const results = {};
                for (const [name, how, path] of OVER_LONG) {
                    results[name] = await tab.evaluate(([run, target]) => window[run](target), [how, path]);
                }
                expect(results).toEqual({ exit: "error", language: "error", brightness: "error", state: "blocked", events: "error" });
                await expectAllRefused(game, before, 1);
                expect((await game.state()).preferences).toEqual(before.preferences);
                await game.waitForLog("[BRIDGE] Refused: target too long: GET /");
                expect(tab.bridgeAnswers.length).toBeGreaterThan(0);
                for (const answer of tab.bridgeAnswers) {
                    expect(answer.status, JSON.stringify(answer)).toBe(414);
                    expect(answer.headers["access-control-allow-origin"], JSON.stringify(answer)).toBeUndefined();
                }
            } finally {
                await tab.close();
            }
        }));

        test("gets no event stream and cannot read its refusal: refused for its origin, with nothing of the state", withTab(async (tab, game) => {
            try {
                await tab.goto(`${SERVER_ORIGIN}/over-long.html`);
                expect(await tab.evaluate(() => window.stream("/events", true))).toBe("error");
                await game.waitForLog(`[BRIDGE] Refused: origin not allowed: GET /events (origin=${SERVER_ORIGIN})`);
                expect(game.log().some((line) => line.startsWith("[BRIDGE] GET /events"))).toBe(false);
                // A CORS read of a plain refusal fails as a closed port would: the page learns nothing.
                expect(await tab.evaluate(() => fetch("http://127.0.0.1:47651/state", { mode: "cors" })
                    .then((answer) => answer.status, () => "blocked"))).toBe("blocked");
                const refusals = tab.bridgeAnswers.filter((answer) => answer.status === 403);
                expect(refusals.length).toBeGreaterThan(0);
                for (const answer of refusals) expect(answer.headers["access-control-allow-origin"], JSON.stringify(answer)).toBeUndefined();
            } finally {
                await tab.close();
            }
        }));

        test("the host-served pause menu under a bait hides, and clicks where Map and Exit are do nothing", withTab(async (tab, game) => {
            await openMenuWithEsc(game, 1);
            await expect.poll(async () => (await game.state()).menuOpen).toBe(true);
            const actedBefore = actedLines(game); // the server's page enabled ESC
            try {
                const targets = await menuTargets(tab);
                await tab.goto("about:blank");
                tab.bridgeRequests.length = 0;
                for (const [caseName, clicks] of CLICKJACKS) {
                    await tab.goto(`${SERVER_ORIGIN}/bait.html`);
                    await expect.poll(async () => {
                        const frame = tab.pauseFrame();
                        return !!frame && frame.evaluate(() => document.readyState === "complete").catch(() => false);
                    }, { message: caseName }).toBe(true);
                    const frame = tab.pauseFrame();
                    expect(await frame.evaluate(() => ({
                        framed: TavrinBridge.framedByForeignPage(),
                        hidden: document.documentElement.hidden,
                        shown: ["menu-map", "menu-exit", "dialog-confirm"].filter((id) => document.getElementById(id).getClientRects().length > 0),
                    })), caseName).toEqual({ framed: true, hidden: true, shown: [] });
                    for (const id of clicks) await tab.page.mouse.click(targets[id].x, targets[id].y);
                    // Whatever calls the client there is refused before anything is sent.
                    expect(await frame.evaluate(() => TavrinBridge.sendAction("exit").then(() => "sent",
                        (error) => ({ code: error.code, status: error.status }))), caseName).toEqual({ code: "forbidden", status: 0 });
                    expect(tab.bridgeRequests, caseName).toEqual([]);
                }
                if (browserName === "Chromium 72") await tab.page.screenshot({ path: test.info().outputPath("bait.png") });
            } finally {
                await tab.close();
            }
            expect(game.exitCode).toBeNull();
            expect(actedLines(game)).toEqual(actedBefore);
            const after = await game.state();
            expect({ menuOpen: after.menuOpen, menuGeneration: after.menuGeneration }).toEqual({ menuOpen: true, menuGeneration: 1 });
        }));
    });
}
