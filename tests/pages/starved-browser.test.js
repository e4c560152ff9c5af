// Another site's page in the same browser holds the connections that every page of the browser
// shares (Chromium 72: 6 per host, 256 in all): thousands of requests to the bridge, requests to
// servers of its own that never answer, copies of the HUD in popups, the browser's WebSockets. The
// menu's clicks reach the game all the same, each of them, on the page's channel (or, while the
// channel cannot open, by connections of its own), and a menu opened meanwhile shows the game's
// state. Chromium 72 (the players' browser; the attacks were found there), against the real plug-in.
const net = require("net");
const { test, expect, SERVER_ORIGIN } = require("./support/fixtures");
const { launchFloorBrowser } = require("./support/floor-browser");
const { openMenuWithEsc } = require("./support/helpers");
const { sleep } = require("./support/game");

const ATTACKS = [
    ["3,000 requests to the bridge at once, each followed by the next", "floodBridge(3000)"],
    ["every socket of the browser held by servers that never answer", "holdEverySocket(300)"],
    ["eight copies of the HUD in popups", "openHudCopies(8)"],
    ["300 WebSocket handshakes to servers that never answer", "holdWebSockets(300)"],
];
const CLICKS = 10;
// A click whose change the page has not seen by then is lost.
const LOST_AFTER_MS = 10000;

/** The time from a click on a switch of the Settings view to the game's document showing it, in the page. */
function clickAndWait(name, lostAfterMs) {
    const button = document.querySelector(`button.toggle[data-setting-input="${name}"]`);
    const before = TavrinBridge.lastState().settings[name];
    const start = performance.now();
    button.click();
    return new Promise((resolve) => {
        const look = () => {
            const now = TavrinBridge.lastState().settings[name];
            if (now !== before) resolve(performance.now() - start);
            else if (performance.now() - start > lostAfterMs) resolve(-1);
            else setTimeout(look, 5);
        };
        look();
    });
}

function percentile(values, fraction) {
    const sorted = values.slice().sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.ceil(fraction * sorted.length) - 1)];
}

test("the menu's clicks reach the game while another page starves the browser's connections", async ({ pagesServer, game }) => {
    const hanging = net.createServer((socket) => socket.on("error", () => undefined));
    await new Promise((resolve) => hanging.listen(0, "127.0.0.1", resolve));
    const target = `127.0.0.1:${pagesServer.port}`;
    const browser = await launchFloorBrowser({
        hostResolverRules: `MAP tavrinui ${target}, MAP server.example ${target}, MAP *.hang.example 127.0.0.1:${hanging.address().port}`,
    });
    const figures = [];
    try {
        const pause = await browser.newPage();
        await pause.goto(game.pauseAddress(), { waitUntil: "load" });
        await expect.poll(() => pause.evaluate(() => document.body.hasAttribute("data-menu-generation"))).toBe(true);
        await openMenuWithEsc(game, 1);
        await expect.poll(() => pause.evaluate(() => document.body.getAttribute("data-menu-generation"))).toBe("1");
        await pause.click("#menu-settings");
        const name = await pause.evaluate(() => {
            const button = document.querySelector("button.toggle[data-setting-input]");
            return button && button.getAttribute("data-setting-input");
        });
        expect(name).toBeTruthy();

        for (const [attack, start] of ATTACKS) {
            const hostile = await browser.newPage();
            await hostile.goto(`${SERVER_ORIGIN}/starve.html`, { waitUntil: "load" });
            const started = await hostile.evaluate(start);
            expect(started, attack).toBeGreaterThan(0);
            await pause.bringToFront();
            await sleep(1500);
            const times = [];
            for (let i = 0; i < CLICKS; i++) times.push(await pause.evaluate(clickAndWait, name, LOST_AFTER_MS));
            figures.push(`${attack}: p50 ${Math.round(percentile(times, 0.5))} ms, p95 ${Math.round(percentile(times, 0.95))} ms, worst ${Math.round(Math.max(...times))} ms`);
            expect(times.filter((ms) => ms < 0), attack).toEqual([]);
            const opened = await browser.newPage();
            await opened.goto(game.pauseAddress(), { waitUntil: "load" });
            await expect.poll(() => opened.evaluate(() => TavrinBridge.lastState() !== null), { message: attack, timeout: 10000 }).toBe(true);
            for (const page of await browser.pages()) if (page !== pause && page.url() !== "about:blank") await page.close();
        }
        expect(game.exitCode).toBeNull();
    } finally {
        test.info().annotations.push({ type: "click to the game's document", description: figures.join("; ") });
        console.log(figures.join("\n"));
        await browser.close();
        hanging.close();
    }
});
