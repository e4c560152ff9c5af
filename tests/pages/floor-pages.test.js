// The pages' main paths in the floor browser (Chromium 72, what players' clients embed) against the
// real plug-in, as the other page tests walk them in the current Chromium: the pause menu's three
// views at the smallest, the host's and a large window size, a setting changed, a key captured and
// bound, Continue, Exit after its question, the HUD and the loading screen.
const path = require("path");
const { test, expect, LOCAL_ORIGIN } = require("./support/fixtures");
const { FLOOR_VERSION } = require("./support/floor-browser");
const { openFloorPage } = require("./support/floor-page");
const { BUILD } = require("./support/game");
const { openMenuWithEsc } = require("./support/helpers");
const { layoutProblems, GAME_BACKDROP } = require("./support/layout-problems");

const SIZES = [[640, 480], [800, 600], [1920, 1080]];
const SHOTS = path.join(BUILD, "pages-screenshots");
const JUMP = 12;
const K = 75;
const slot = (action, type) => `.slot[data-action='${action}'][data-type='${type}']`;
const setting = (name, part) => `[data-setting='${name}'] ${part}`;

/** The pause page from the game folder as the plug-in created it, once it has the game's state. */
async function openPause(floorBrowser, game) {
    const floor = await openFloorPage(floorBrowser);
    await floor.goto(game.pauseAddress());
    await floor.page.waitForFunction(() => document.getElementById("offline-banner").hidden &&
        document.body.hasAttribute("data-menu-generation"));
    return floor;
}

/** The player opens the menu with ESC; the page follows the new opening. */
async function openMenu(floor, game, generation) {
    await openMenuWithEsc(game, generation);
    await floor.page.waitForFunction((g) => document.body.getAttribute("data-menu-generation") === g, {}, String(generation));
}

async function showView(floor, view) {
    if (!(await floor.visible("#view-main"))) await floor.click(`#view-${await currentView(floor)} .back-button`);
    if (view !== "main") await floor.click(`#menu-${view}`);
    await expect.poll(() => floor.visible(`#view-${view}`)).toBe(true);
}

function currentView(floor) {
    return floor.attribute("#panel", "data-view");
}

/** Drags a slider's thumb with the mouse to `fraction` of its width. */
async function dragSlider(floor, selector, fraction) {
    const box = await floor.evaluate((s) => {
        const rect = document.querySelector(s).getBoundingClientRect();
        return { x: rect.left, y: rect.top, width: rect.width, height: rect.height };
    }, selector);
    const y = box.y + box.height / 2;
    await floor.page.mouse.move(box.x + 4, y);
    await floor.page.mouse.down();
    await floor.page.mouse.move(box.x + 4 + (box.width - 8) * fraction, y, { steps: 12 });
    await floor.page.mouse.up();
}

test.describe("in Chromium 72", () => {
    // These paths behave alike in both browsers; each test names the engine it ran in, so that a
    // difference found later can be told from a run in the wrong browser.
    test.beforeEach(async ({ floorBrowser }, testInfo) => {
        const version = await floorBrowser.version();
        expect(version).toBe(FLOOR_VERSION);
        testInfo.annotations.push({ type: "browser", description: version });
    });

    // The floor browser lives for the whole run: a page left open would go on reading the state of
    // the next test's game on the shared port.
    test.afterEach(async ({ floorBrowser }) => {
        for (const page of await floorBrowser.pages()) await page.close();
    });

    test("the pause menu's three views fit 640 × 480, 800 × 600 and 1920 × 1080 without a script error", async ({ floorBrowser, game }) => {
        const floor = await openPause(floorBrowser, game);
        await floor.page.addStyleTag({ content: GAME_BACKDROP });
        await expect.poll(() => floor.text(".slot")).not.toBe("");
        for (const [width, height] of SIZES) {
            await floor.page.setViewport({ width, height });
            for (const view of ["main", "settings", "controls"]) {
                await showView(floor, view);
                expect(await floor.evaluate(layoutProblems, view), `${view} view at ${width} x ${height}`).toEqual([]);
                if (view === "main") await floor.evaluate(() => document.getElementById("menu-continue").focus());
                await floor.screenshot(path.join(SHOTS, `floor-pause-${view}-${width}x${height}.png`));
            }
        }
        expect(floor.errors).toEqual([]);
    });

    test("settings changed with the keyboard, the mouse and a click reach the game and show as the game has them", async ({ floorBrowser, game }) => {
        const floor = await openPause(floorBrowser, game);
        await openMenu(floor, game, 1);
        await floor.click("#menu-settings");
        await expect.poll(() => floor.focused(setting("resolutionMode", "button"))).toBe(true);

        // Keyboard: down to brightness, then to 1 - the game keeps 1 % as 0.
        await floor.page.keyboard.press("ArrowDown");
        expect(await floor.focused(setting("brightness", "input"))).toBe(true);
        await floor.page.keyboard.press("Home");
        await floor.page.keyboard.press("ArrowRight");
        await game.waitForLog("[BRIDGE] Setting applied: brightness = 1");
        await expect.poll(() => floor.text(setting("brightness", "output"))).toBe("0");
        expect((await game.state()).settings.brightness).toBe(0);

        // Mouse: the sound effects' slider dragged to about three quarters.
        await dragSlider(floor, setting("sfxVolume", "input"), 0.75);
        // The slider shows the player's value until the game confirms the one it keeps (it may round).
        await expect.poll(async () => {
            const held = (await game.state()).settings.sfxVolume;
            return held > 60 && Number(await floor.text(setting("sfxVolume", "output"))) === held;
        }, { timeout: 10000 }).toBe(true);
        await game.waitForLog("[BRIDGE] Setting applied: sfxVolume = ");
        await expect.poll(() => game.gameCalls().some((call) => call.startsWith("ApplySfxVolume("))).toBe(true);

        // A click on a switch.
        const widescreen = (await game.state()).settings.widescreen;
        await floor.click(setting("widescreen", "[role=switch]"));
        await expect.poll(async () => (await game.state()).settings.widescreen).toBe(!widescreen);
        await expect.poll(() => floor.attribute(setting("widescreen", "[role=switch]"), "aria-checked")).toBe(String(!widescreen));
        expect(floor.errors).toEqual([]);
    });

    test("a key captured through the plug-in's keyboard hook is bound by the game's rules", async ({ floorBrowser, game }) => {
        const floor = await openPause(floorBrowser, game);
        await openMenu(floor, game, 1);
        await floor.click("#menu-controls");
        await floor.evaluate((s) => document.querySelector(s).focus(), slot(JUMP, 0));
        await floor.page.keyboard.press("Enter");
        await expect.poll(() => floor.text("#capture-title")).toBe("Press a key for “Jump”");
        await game.waitForLog("[CAPTURE] Keyboard capture enabled.");
        await game.send("press K");

        await expect.poll(() => floor.text(slot(JUMP, 0))).toBe("K");
        await expect.poll(() => floor.visible("#capture-overlay")).toBe(false);
        expect(await floor.focused(slot(JUMP, 0))).toBe(true);
        await expect.poll(() => game.gameCalls()).toEqual(expect.arrayContaining([
            `DeleteMatchingActionInitiators(this=0xB70198, ${JUMP}, ${K}, 0)`,
            `SetKeyBinding(this=0xB70198, ${JUMP}, ${K}, 0)`,
        ]));
        expect((await game.state()).bindings[String(JUMP)][0]).toBe(K);
        await game.waitForLog("[CAPTURE] Capture disabled.");
        expect(game.transcript.some((line) => / game key K /.test(line))).toBe(false);
        await expect.poll(() => floor.text("#message-line")).toContain("K is now bound to “Jump”");
        expect(floor.errors).toEqual([]);
    });

    test("Continue closes the menu; a new opening starts at Continue; Exit asks first, then the game ends", async ({ floorBrowser, game }) => {
        const floor = await openPause(floorBrowser, game);
        await openMenu(floor, game, 1);
        await floor.click("#menu-settings");
        await floor.click("#view-settings .back-button");
        await floor.click("#menu-continue");
        await game.waitForLog("[BRIDGE] Action: CONTINUE accepted");
        await game.waitForLog("[MENU] CLOSED (HUD restored).");
        await expect.poll(async () => (await game.state()).menuOpen).toBe(false);

        await openMenu(floor, game, 2);
        expect(await floor.visible("#view-main")).toBe(true);
        await expect.poll(() => floor.focused("#menu-continue")).toBe(true);

        await floor.click("#menu-exit");
        await expect.poll(() => floor.visible("#dialog")).toBe(true);
        expect(await floor.text("#dialog-title")).toBe("Exit the game?");
        expect(await floor.focused("#dialog-cancel")).toBe(true);
        await floor.page.keyboard.press("Enter"); // Enter on the focused Cancel
        await expect.poll(() => floor.visible("#dialog")).toBe(false);
        expect(await floor.focused("#menu-exit")).toBe(true);
        expect(game.log().some((line) => line.includes("Action: EXIT"))).toBe(false);

        await floor.click("#menu-exit");
        expect(floor.errors).toEqual([]); // from here on the game is gone and the page's requests fail
        await floor.click("#dialog-confirm");
        await game.waitForLog("[BRIDGE] Action: EXIT accepted");
        expect(await game.exited).toBe(0);
    });

    test("the HUD shows its clock; the loading screen counts and spins; both follow the state on their channel", async ({ floorBrowser, game }) => {
        const hud = await openFloorPage(floorBrowser);
        await hud.page.setViewport({ width: 800, height: 600 });
        await hud.goto(LOCAL_ORIGIN + "/hud/index.html");
        await game.waitForLog(`[BRIDGE] GET /events (origin=${LOCAL_ORIGIN})`);
        const look = await hud.evaluate(() => ({
            background: getComputedStyle(document.body).backgroundColor,
            pointer: getComputedStyle(document.body).pointerEvents,
            clock: document.getElementById("clock").textContent,
        }));
        expect(look).toEqual({ background: "rgba(0, 0, 0, 0)", pointer: "none", clock: expect.stringMatching(/^\d\d:\d\d$/) });
        expect(await hud.visible("#notice")).toBe(false);
        await hud.page.addStyleTag({ content: GAME_BACKDROP });
        await hud.screenshot(path.join(SHOTS, "floor-hud-800x600.png"));
        expect(hud.errors).toEqual([]);

        const loading = await openFloorPage(floorBrowser);
        const bridgeRequests = [];
        loading.page.on("request", (request) => { if (request.url().includes(":47651")) bridgeRequests.push(request.url()); });
        await loading.page.setViewport({ width: 800, height: 600 });
        await loading.goto(LOCAL_ORIGIN + "/loading/index.html");
        const elapsed = async () => {
            const [minutes, seconds] = /^(\d+):(\d\d) elapsed$/.exec(await loading.text("#elapsed")).slice(1).map(Number);
            return minutes * 60 + seconds;
        };
        const first = await elapsed();
        await expect.poll(elapsed, { timeout: 5000 }).toBeGreaterThanOrEqual(first + 2);
        expect(await loading.text("#title")).toBe("Connecting to the server");
        expect(await loading.evaluate(() => getComputedStyle(document.querySelector(".ring")).animationName)).toBe("spin");
        await loading.screenshot(path.join(SHOTS, "floor-loading-800x600.png"));
        // Only the player's language and scale: each page's channel, following the state, and nothing
        // read while nothing changes.
        expect(bridgeRequests.filter((url) => !url.startsWith("ws:"))).toEqual([]);
        // The log folds a request line like the one before it into a count, so each page's line may
        // be the other's: the targets are what counts.
        const targets = game.log().map((line) => /^\[BRIDGE\] (?:\(\d+ more: )?GET (\S+) \(origin=(.*?)\)\)?$/.exec(line))
            .filter((match) => match && match[2] === LOCAL_ORIGIN).map((match) => match[1]);
        expect([...new Set(targets)].sort()).toEqual(["/channel", "/events"]);
        expect(loading.errors).toEqual([]);
    });
});
