// Another site's page opens the plug-in's own pause menu at the host's origin, as the page itself,
// as a popup (with and without an opener) or framed in a popup: the plug-in did not create that
// copy, so its address carries no secret. It may show the game's state; every click does nothing
// in the game, not even the main view's declaration (back_off) a pause page sends as it loads. In
// Chromium 72 (the players' browser) and in Debian's Chromium, against the real plug-in.
const { test, expect, LOCAL_ORIGIN, SERVER_ORIGIN } = require("./support/fixtures");
const { actedLines, openMenuWithEsc } = require("./support/helpers");

const VIEWPORT = { width: 1024, height: 768 };
const COPY_WARNING = /was not opened by the plug-in/;

/** A tab of either driver: evaluate, click, its console, and the pages it opens. */
function tabOf(page, kind) {
    const consoleLines = [];
    page.on("console", (message) => consoleLines.push(message.text()));
    return {
        page,
        consoleLines,
        goto: (url) => page.goto(url, { waitUntil: "load" }),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        url: () => page.url(),
        click: (selector) => page.click(selector),
        frames: () => page.frames(),
        kind,
    };
}

const BROWSERS = [
    ["Chromium 72", async ({ floorBrowser }, run) => {
        const page = await floorBrowser.newPage();
        await page.setViewport(VIEWPORT);
        const popup = (trigger) => new Promise((resolve) => {
            floorBrowser.once("targetcreated", async (target) => {
                const opened = await target.page();
                await opened.setViewport(VIEWPORT);
                resolve(tabOf(opened, "floor"));
            });
            trigger();
        });
        try {
            await run(tabOf(page, "floor"), popup);
        } finally {
            for (const open of await floorBrowser.pages()) if (open.url() !== "about:blank") await open.close();
        }
    }],
    ["Debian's Chromium", async ({ browser }, run) => {
        const context = await browser.newContext({ viewport: VIEWPORT });
        const page = await context.newPage();
        const popup = async (trigger) => {
            const [opened] = await Promise.all([context.waitForEvent("page"), trigger()]);
            return tabOf(opened, "playwright");
        };
        try {
            await run(tabOf(page, "playwright"), popup);
        } finally {
            await context.close();
        }
    }],
];

/** The log lines that say a page declared its main view or a sub-view (back_off, back_on). */
function viewDeclarations(game) {
    return game.log().filter((line) => line.startsWith("[ESC] The page shows "));
}

/** Every control of the copy's menu that would change something, clicked as a player would. */
async function clickEverything(copy) {
    // The copy reads: it shows the open menu the game has.
    await expect.poll(() => copy.evaluate(() => document.body.getAttribute("data-menu-generation"))).toBe("1");
    for (const ids of [["#menu-continue"], ["#menu-map"], ["#menu-exit", "#dialog-confirm"],
        ["#menu-controls", "#reset-controls", "#dialog-confirm"]]) {
        for (const selector of ids) {
            await expect.poll(() => copy.evaluate((s) => {
                const element = document.querySelector(s);
                return !!element && !element.disabled && element.getClientRects().length > 0;
            }, selector), { message: selector }).toBe(true);
            await copy.click(selector);
        }
    }
    // A change asked for from the page's own script is refused before it is sent.
    expect(await copy.evaluate(() => TavrinBridge.sendAction("exit").then(() => "sent", (error) => error.code))).toBe("forbidden");
}

for (const [browserName, inBrowser] of BROWSERS) {
    test.describe(`a server's page opens the pause menu of the host's origin, in ${browserName}`, () => {
        const WAYS = [
            ["as itself (top-level navigation)", async (tab) => {
                await tab.goto(`${SERVER_ORIGIN}/opener.html`);
                await Promise.all([tab.page.waitForNavigation({ waitUntil: "load" }), tab.evaluate(() => window.navigateToMenu())]);
                return tab;
            }],
            ["in a popup", (tab, popup) => tab.goto(`${SERVER_ORIGIN}/opener.html`).then(() => popup(() => tab.evaluate(() => window.openMenu(false))))],
            ["in a popup without an opener", (tab, popup) => tab.goto(`${SERVER_ORIGIN}/opener.html`).then(() => popup(() => tab.evaluate(() => window.openMenu(true))))],
        ];
        for (const [way, openCopy] of WAYS) {
            test(`${way}: the copy shows the state, says why it cannot act, and no click has any effect`, async ({ floorBrowser, browser, game }) => {
                await openMenuWithEsc(game, 1);
                const acted = actedLines(game);
                const declared = viewDeclarations(game);
                const before = await game.state();
                await inBrowser({ floorBrowser, browser }, async (tab, popup) => {
                    const copy = await openCopy(tab, popup);
                    await expect.poll(() => copy.url()).toContain(`${LOCAL_ORIGIN}/pause/index.html`);
                    // A popup's first console lines may come before its tab is known here: it loads once more.
                    // (A popup that is still swapping its renderer for the new site may refuse the
                    // first reload: it is tried again.)
                    if (copy !== tab) await expect(async () => { await copy.page.reload({ waitUntil: "load" }); }).toPass({ timeout: 15000 });
                    await clickEverything(copy);
                    await expect.poll(() => copy.consoleLines.some((line) => COPY_WARNING.test(line))).toBe(true);
                    await new Promise((resolve) => setTimeout(resolve, 500));
                });
                expect(game.exitCode).toBeNull();
                expect(actedLines(game)).toEqual(acted);
                expect(viewDeclarations(game)).toEqual(declared);
                const after = await game.state();
                expect({ menuOpen: after.menuOpen, menuGeneration: after.menuGeneration }).toEqual({ menuOpen: true, menuGeneration: 1 });
                expect(after.bindings).toEqual(before.bindings);
                expect(after.settings).toEqual(before.settings);
            });
        }

        test("framed in a popup: the menu hides itself and sends nothing", async ({ floorBrowser, browser, game }) => {
            await openMenuWithEsc(game, 1);
            const acted = actedLines(game);
            await inBrowser({ floorBrowser, browser }, async (tab, popup) => {
                await tab.goto(`${SERVER_ORIGIN}/opener.html`);
                const framing = await popup(() => tab.evaluate(() => window.openFramingPopup()));
                let frame;
                await expect.poll(() => {
                    frame = framing.frames().find((candidate) => candidate.url().startsWith(`${LOCAL_ORIGIN}/pause/`));
                    return !!frame && frame.evaluate(() => document.readyState === "complete" && typeof TavrinBridge === "object").catch(() => false);
                }, { timeout: 30000 }).toBe(true); // a popup and its frames load slowly beside other tests
                expect(await frame.evaluate(() => ({ framed: TavrinBridge.framedByForeignPage(), hidden: document.documentElement.hidden })))
                    .toEqual({ framed: true, hidden: true });
                expect(await frame.evaluate(() => TavrinBridge.sendAction("exit").then(() => "sent", (error) => error.code))).toBe("forbidden");
            });
            expect(game.exitCode).toBeNull();
            expect(actedLines(game)).toEqual(acted);
        });
    });
}
