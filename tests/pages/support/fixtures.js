// Playwright fixtures: Debian's Chromium with the host's page origin mapped onto a local static
// server, and the real TavrinUI.dll running in the game-shaped process for each test.
const fs = require("fs");
const path = require("path");
const base = require("@playwright/test");
const { Game, BUILD, ROOT } = require("./game");
const { launchFloorBrowser } = require("./floor-browser");
const { startStaticServer } = require("../../../gamehost/browser/static-server");

const CHROMIUM = process.env.TAVRIN_CHROMIUM || "/usr/bin/chromium";
/** The host's own origin for local pages (the plug-in's LOCAL_PAGE_ORIGIN). */
const LOCAL_ORIGIN = "http://tavrinui";
/** A game server's pages: a foreign origin. */
const SERVER_ORIGIN = "http://server.example";

function folderName(testInfo) {
    return testInfo.titlePath.slice(1).join(" ").replace(/[^A-Za-z0-9]+/g, "_").slice(0, 80);
}

const test = base.test.extend({
    /** gta_sa.exe switches for this test's game (e.g. --bad-layout). */
    gameSwitches: [[], { option: true }],
    /** The folder the game folder's cef/ links to (pages/ unless given). */
    gamePages: [undefined, { option: true }],

    pagesServer: [async ({}, use) => {
        const server = await startStaticServer({
            tavrinui: path.join(ROOT, "pages"),
            "server.example": path.join(__dirname, "..", "fixtures", "server"),
        });
        await use(server);
        await server.close();
    }, { scope: "worker" }],

    browser: [async ({ pagesServer }, use) => {
        const target = `127.0.0.1:${pagesServer.port}`;
        const browser = await base.chromium.launch({
            executablePath: CHROMIUM,
            args: [
                `--host-resolver-rules=MAP tavrinui ${target}, MAP server.example ${target}`,
                "--disable-background-networking",
                "--disable-component-update",
                "--no-first-run",
            ],
        });
        await use(browser);
        await browser.close();
    }, { scope: "worker" }],

    /** The floor browser (Chromium 72, driven by puppeteer-core) with the same origins mapped. */
    floorBrowser: [async ({ pagesServer }, use) => {
        const target = `127.0.0.1:${pagesServer.port}`;
        const browser = await launchFloorBrowser({ hostResolverRules: `MAP tavrinui ${target}, MAP server.example ${target}` });
        await use(browser);
        await browser.close();
    }, { scope: "worker" }],

    game: async ({ gameSwitches, gamePages }, use, testInfo) => {
        const folder = path.join(BUILD, "pages-tests", folderName(testInfo));
        const game = await Game.start(folder, { switches: gameSwitches, pagesFrom: gamePages });
        try {
            await use(game);
        } finally {
            await game.close();
            if (testInfo.status !== testInfo.expectedStatus) {
                await testInfo.attach("transcript", { body: game.transcript.join("\n"), contentType: "text/plain" });
                await testInfo.attach("TavrinUI.log", { body: game.log().join("\n"), contentType: "text/plain" });
            }
        }
    },

    /** The pause page opened from the game folder as file:///, at the address the plug-in created it with. */
    pausePage: async ({ page, game }, use) => {
        await page.goto(game.pauseAddress());
        await use(page);
    },
});

/** Where the pause page that knows no secret (tests/pages/fixtures/undeclared-pause) is laid out as cef/. */
function undeclaredPages() {
    const folder = path.join(BUILD, "pages-tests", "undeclared-pages");
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    fs.symlinkSync(path.join(ROOT, "pages", "lib"), path.join(folder, "lib"));
    fs.symlinkSync(path.join(__dirname, "..", "fixtures", "undeclared-pause"), path.join(folder, "pause"));
    return folder;
}

module.exports = { test, expect: base.expect, LOCAL_ORIGIN, SERVER_ORIGIN, undeclaredPages };
