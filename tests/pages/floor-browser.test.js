// The floor browser (the Chromium 72 of players' clients, from the npm registry) on its own, without
// a game: what the pages are checked against must really be the old engine, and must start and end
// cleanly.
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { pathToFileURL } = require("url");
const { test, expect } = require("@playwright/test");
const { FLOOR_VERSION, floorBrowserPath, launchFloorBrowser, floorBrowserVersion } = require("./support/floor-browser");
const { openFloorPage } = require("./support/floor-page");
const { BUILD, ROOT } = require("./support/game");
const { startStaticServer } = require("../../gamehost/browser/static-server");

/** An expression that is true when the engine parses `code`. */
const parses = (code) => `(function () { try { new Function(${JSON.stringify(code)}); return true; } catch (e) { return false; } })()`;

// What Chromium 72 has, down to the last versions before it, and what came after it.
const ENGINE = [
    ["globalThis (71)", "typeof globalThis === 'object'", true],
    ["Array.prototype.flat (69)", "typeof [].flat === 'function'", true],
    ["object spread (60)", parses("return { ...{ a: 1 } };"), true],
    ["CSS grid", "CSS.supports('display', 'grid')", true],
    ["Object.fromEntries (73)", "typeof Object.fromEntries === 'function'", false],
    ["String.prototype.matchAll (73)", "typeof ''.matchAll === 'function'", false],
    ["Promise.allSettled (76)", "typeof Promise.allSettled === 'function'", false],
    ["optional chaining (80)", parses("return a?.b;"), false],
    ["String.prototype.replaceAll (85)", "typeof ''.replaceAll === 'function'", false],
    ["CSS aspect-ratio (88)", "CSS.supports('aspect-ratio', '1')", false],
];

/**
 * An error a page reports that is not about the bridge: no game of these tests runs, so the pages'
 * reads of the player's preferences find none (or another developer's game, which refuses them).
 * The console names no address; a file of the pages that fails to load still shows as a failed
 * request with its address.
 */
const notAboutTheBridge = (error) => !error.includes("127.0.0.1:47651/") && !error.startsWith("console: Failed to load resource: ");

/** Processes of a process group that still run (zombies left to init do not count). */
function runningInGroup(group) {
    return execFileSync("ps", ["-e", "-o", "pgid=,stat="], { encoding: "utf8" })
        .split("\n")
        .map((line) => line.trim().split(/\s+/))
        .filter(([pgid, stat]) => Number(pgid) === group && stat && !stat.startsWith("Z"));
}

test.describe("floor browser", () => {
    let browser;
    test.beforeAll(async () => {
        browser = await launchFloorBrowser();
    });
    test.afterAll(async () => {
        if (browser) await browser.close();
    });

    test("is HeadlessChrome 72 with the engine of Chromium 72", async () => {
        expect(FLOOR_VERSION).toBe("HeadlessChrome/72.0.3617.0");
        expect(await floorBrowserVersion(browser)).toBe(FLOOR_VERSION);
        const floor = await openFloorPage(browser);
        await floor.goto("data:text/html,<title>engine</title>");
        const found = {};
        for (const [what, expression] of ENGINE) found[what] = await floor.evaluate(expression);
        expect(found).toEqual(Object.fromEntries(ENGINE.map(([what, , present]) => [what, present])));
        await floor.close();
    });

    test("shows the loading screen from a file without an error", async () => {
        const floor = await openFloorPage(browser);
        await floor.goto(pathToFileURL(path.join(ROOT, "pages", "loading", "index.html")).href);
        const look = await floor.evaluate(() => {
            const box = document.querySelector(".loading").getBoundingClientRect();
            return {
                title: document.getElementById("title").textContent,
                elapsed: document.getElementById("elapsed").textContent,
                tip: document.getElementById("tip").textContent,
                box: [box.left, box.top, box.width, box.height],
                spinning: getComputedStyle(document.querySelector(".ring")).animationName,
            };
        });
        expect(look).toEqual({
            title: "Connecting to the server",
            elapsed: expect.stringMatching(/^\d+:\d\d elapsed$/),
            tip: expect.stringMatching(/.{10}/),
            box: [0, 0, 1024, 768],
            spinning: "spin",
        });
        await floor.screenshot(path.join(BUILD, "pages-screenshots", "floor-loading.png"));
        // No game runs here: the page's reads of the player's preferences find no bridge; nothing else fails.
        expect(floor.errors.filter(notAboutTheBridge)).toEqual([]);
        await floor.close();
    });
});

test("the floor browser reaches the host's origin through the resolver rules and ends cleanly", async () => {
    const server = await startStaticServer({ tavrinui: path.join(ROOT, "pages") });
    const browser = await launchFloorBrowser({
        hostResolverRules: `MAP tavrinui 127.0.0.1:${server.port}`,
        viewport: { width: 800, height: 600 },
    });
    const group = browser.process().pid;
    const profile = browser.process().spawnargs.find((arg) => arg.startsWith("--user-data-dir=")).split("=")[1];
    try {
        const floor = await openFloorPage(browser);
        await floor.goto("http://tavrinui/loading/index.html");
        expect(await floor.evaluate(() => [document.getElementById("title").textContent, innerWidth, innerHeight]))
            .toEqual(["Connecting to the server", 800, 600]);
        expect(server.requests).toContainEqual({ host: "tavrinui", path: "/loading/loading.js" });
        expect(floor.errors.filter(notAboutTheBridge)).toEqual([]);
        expect(runningInGroup(group).length).toBeGreaterThan(0);
        expect(fs.existsSync(profile)).toBe(true);
    } finally {
        await browser.close();
        await server.close();
    }
    expect(runningInGroup(group)).toEqual([]);
    expect(fs.existsSync(profile)).toBe(false);
});

test("the floor browser's absence names the setup script", () => {
    const empty = fs.mkdtempSync(path.join(os.tmpdir(), "tavrin-no-floor-"));
    try {
        expect(() => floorBrowserPath({ packageDir: empty, cacheDir: empty })).toThrow(/scripts\/setup\.sh/);
    } finally {
        fs.rmSync(empty, { recursive: true, force: true });
    }
});
