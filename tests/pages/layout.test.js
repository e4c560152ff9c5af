// Every text players read, in every language, at every window size the game offers and every UI
// scale: every text within its length limit (pages/lang/context.json), nothing cut off, nothing
// overlapping, no scrollbar in the main view, every place meant for one line (marked data-one-line
// in the pages) on one line, and a message, prompt or question on two lines at most (data-max-lines).
// The three views are checked at every size and scale; the questions (exit, reset), the key and
// mouse prompts, every message a binding ends with and the unsupported-game notices at 640 x 480
// (130 %), 800 x 600 and 1920 x 1080 (85 % and 130 %). A pseudo-language (every text longer,
// accented, bracketed) is pictured on every view, question, prompt and notice: a text without its
// brackets does not come from the language files. The player's language and scale are set through
// the plug-in's preference route, as the pause menu sets them. Pictures of all of it are left in
// build/pages-screenshots/ for a person to look at (docs/translating.md says how to review them).
// The pages' widths are measured with fonts of Arial's widths (Liberation Sans, from setup.sh), the
// first font the pages ask for.
const fs = require("fs");
const path = require("path");
const vm = require("vm");
const { test, expect, LOCAL_ORIGIN } = require("./support/fixtures");
const { BUILD, ROOT } = require("./support/game");
const { choosePreferences, openMenuWithEsc } = require("./support/helpers");
const { layoutProblems, hudProblems, GAME_BACKDROP } = require("./support/layout-problems");
const { loadContext, contextOf, textsOf, shownLength } = require("./support/language-context");
const { PSEUDO_TAG, pagesWithPseudoLanguage, textsNotFromFiles } = require("./support/pseudo-language");

const LANGUAGES = ["en", "ru", "pt-BR", "es"];
const SCALES = [85, 100, 115, 130];
const SIZES = [[640, 480], [800, 600], [1024, 768], [1280, 720], [1280, 1024], [1600, 900], [1920, 1080], [2560, 1440]];
const PICTURE_SIZES = ["800x600", "1920x1080"];
const PICTURE_SCALES = [85, 100, 130];
// Where the questions, prompts and messages are checked (and pictured): the smallest window at the
// largest scale, and the two pictured sizes at both ends of the scales.
const TEXT_PLACES = ["640x480-130", "800x600-85", "800x600-130", "1920x1080-85", "1920x1080-130"];
const TEXT_SCALES = [85, 130];
const SHOTS = path.join(BUILD, "pages-screenshots");
// The messages a binding (or a reset) can end with.
const MESSAGES = ["bound", "boundMovedFrom", "captureCancelled", "captureTimedOut", "bindNotShown", "controlsReset", "requestFailed"];

async function showView(page, view) {
    await page.evaluate(() => document.querySelectorAll(".back-button")[0].click());
    if (view !== "main") await page.click(`#menu-${view}`);
    await expect(page.locator(`#view-${view}`)).toBeVisible();
}

async function expectFits(page, view, where) {
    expect(await page.evaluate(layoutProblems, view), where).toEqual([]);
}

async function picture(page, name) {
    await page.screenshot({ path: path.join(SHOTS, `${name}.png`), animations: "disabled" });
}

/** Shows a message as a binding would end with it, filled with the longest names of the page's language. */
function showMessage(name) {
    const S = window.PauseUI.strings;
    const format = window.PauseUI.format;
    const bridge = window.TavrinBridge;
    const byLength = (texts) => texts.slice().sort((a, b) => b.length - a.length);
    const actions = byLength(bridge.GAME_ACTIONS.map((action) => action.label));
    const names = (table) => Object.keys(table).map((code) => table[code]);
    const key = byLength(names(bridge.KEY_NAMES).concat(names(bridge.MOUSE_NAMES)))[0];
    // Taken from another action and from the action's own other key slot.
    const others = [format(S.quoted, { text: actions[1] }),
        format(S.actionSlot, { action: format(S.quoted, { text: actions[0] }), slot: S.columnKey2 })].join(S.listSeparator);
    const time = bridge.countText("format.seconds", 10);
    window.PauseUI.notices.say(format(S[name], { key: key, action: actions[0], others: others, time: time }));
}

/** The key or mouse prompt for the action with the longest name, pictured and checked, then called off. */
async function checkPrompt(page, game, type, where, shot) {
    const kind = type === 2 ? "Mouse" : "Keyboard";
    const enabled = () => game.log().filter((line) => line.includes(`[CAPTURE] ${kind} capture enabled.`)).length;
    const disabled = () => game.log().filter((line) => line.includes("[CAPTURE] Capture disabled.")).length;
    const [before, offBefore] = [enabled(), disabled()];
    const action = await page.evaluate(() => window.TavrinBridge.GAME_ACTIONS.slice()
        .sort((a, b) => b.label.length - a.label.length)[0].id);
    await page.click(`.slot[data-action='${action}'][data-type='${type}']`);
    await expect(page.locator("#capture-overlay")).toBeVisible();
    await game.waitForLog(`[CAPTURE] ${kind} capture enabled.`, 10000, before + 1);
    await expectFits(page, "controls", where);
    await picture(page, shot);
    await page.evaluate(() => window.PauseUI.controlsView.abortCapture());
    await expect(page.locator("#capture-overlay")).toBeHidden();
    await game.waitForLog("[CAPTURE] Capture disabled.", 10000, offBefore + 1);
    await expect.poll(() => page.evaluate(() => window.PauseUI.controlsView.isCapturing())).toBe(false);
}

/** A question, opened by its button in its view, pictured and checked, then cancelled. */
async function checkQuestion(page, view, button, where, shot) {
    await showView(page, view);
    await page.click(button);
    await expect(page.locator("#dialog")).toBeVisible();
    await expectFits(page, view, where);
    await picture(page, shot);
    await page.click("#dialog-cancel");
    await expect(page.locator("#dialog")).toBeHidden();
}

async function checkEveryText(page, game, language, size, scale) {
    const at = `${language}-${size}-${scale}`;
    await checkQuestion(page, "main", "#menu-exit", `the exit question at ${at}`, `dialog-exit-${at}`);
    await checkQuestion(page, "controls", "#reset-controls", `the reset question at ${at}`, `dialog-reset-${at}`);
    await checkPrompt(page, game, 0, `the key prompt at ${at}`, `capture-key-${at}`);
    await checkPrompt(page, game, 2, `the mouse prompt at ${at}`, `capture-mouse-${at}`);
    for (const message of MESSAGES) {
        await page.evaluate(showMessage, message);
        await expect(page.locator("#message-line")).toBeVisible();
        await expectFits(page, "controls", `the message ${message} at ${at}`);
        await picture(page, `message-${message}-${at}`);
    }
    await page.evaluate(() => window.PauseUI.notices.say(""));
}

test("every text of every language keeps its length limit", () => {
    const folder = path.join(ROOT, "pages", "lang");
    const context = loadContext(folder);
    const problems = [];
    for (const file of fs.readdirSync(folder).filter((name) => name.endsWith(".js") && name !== "languages.js")) {
        const sandbox = { TavrinLanguages: { register: (tag, texts) => { sandbox.tag = tag; sandbox.texts = texts; } } };
        vm.runInNewContext(fs.readFileSync(path.join(folder, file), "utf8"), sandbox);
        for (const key of Object.keys(sandbox.texts)) {
            const entry = contextOf(context, key);
            if (!entry || !entry.limit) continue;
            for (const [where, text] of textsOf(sandbox.texts[key], `${sandbox.tag} ${key}`)) {
                if (shownLength(text) > entry.limit) problems.push(`${where}: ${shownLength(text)} characters, limit ${entry.limit}: ${text}`);
            }
        }
        // The three radar choices stand in one row.
        const radar = ["pause.radarMapAndBlips", "pause.radarBlipsOnly", "pause.radarOff"].map((key) => shownLength(sandbox.texts[key])).reduce((a, b) => a + b, 0);
        if (radar > 44) problems.push(`${sandbox.tag}: the radar's three choices take ${radar} characters, 44 at most`);
    }
    expect(problems).toEqual([]);
});

test.describe("every text fits every window size of the game at every UI scale", () => {
    for (const language of LANGUAGES) {
        test(`in ${language}`, async ({ pausePage: page, game }) => {
            test.setTimeout(600000);
            fs.mkdirSync(SHOTS, { recursive: true });
            await page.addStyleTag({ content: GAME_BACKDROP });
            await openMenuWithEsc(game, 1, page);
            await expect(page.locator(".slot").first()).not.toHaveText("");
            for (const scale of SCALES) {
                await choosePreferences(game, [page], { language, uiScale: scale });
                for (const [width, height] of SIZES) {
                    const size = `${width}x${height}`;
                    await page.setViewportSize({ width, height });
                    for (const view of ["main", "settings", "controls"]) {
                        await showView(page, view);
                        await expectFits(page, view, `${view} view at ${width} x ${height}, ${scale} %`);
                        if (PICTURE_SCALES.includes(scale) && PICTURE_SIZES.includes(size)) {
                            if (view === "main") await page.locator("#menu-continue").focus();
                            await picture(page, `pause-${view}-${language}-${size}-${scale}`);
                        }
                    }
                    if (TEXT_PLACES.includes(`${size}-${scale}`)) await checkEveryText(page, game, language, size, scale);
                }
            }
        });
    }
});

test.describe("the unsupported-game notices fit", () => {
    test.use({ gameSwitches: ["--bad-layout"] });

    test("in the pause menu and on the HUD, in every language", async ({ pausePage: page, context, game }) => {
        test.setTimeout(300000);
        fs.mkdirSync(SHOTS, { recursive: true });
        await page.addStyleTag({ content: GAME_BACKDROP });
        await expect(page.locator("#unsupported-note")).toBeVisible();
        const hud = await context.newPage();
        for (const language of LANGUAGES) {
            for (const scale of TEXT_SCALES) {
                await choosePreferences(game, [page], { language, uiScale: scale });
                // A fresh HUD for each: its notice shows for a while after the page learns of the game.
                await hud.goto(LOCAL_ORIGIN + "/hud/index.html");
                await hud.addStyleTag({ content: GAME_BACKDROP });
                await expect(hud.locator("html")).toHaveAttribute("lang", language);
                await expect(hud.locator("html")).toHaveAttribute("data-ui-scale", String(scale));
                await expect(hud.locator("#notice")).toBeVisible();
                for (const size of PICTURE_SIZES) {
                    const [width, height] = size.split("x").map(Number);
                    const at = `${language}-${size}-${scale}`;
                    await page.setViewportSize({ width, height });
                    await page.locator("#menu-continue").focus();
                    await expectFits(page, "main", `the pause menu's notice at ${at}`);
                    await picture(page, `unsupported-pause-${at}`);
                    await hud.setViewportSize({ width, height });
                    expect(await hud.evaluate(hudProblems), `the HUD's notice at ${at}`).toEqual([]);
                    await hud.screenshot({ path: path.join(SHOTS, `unsupported-hud-${at}.png`), animations: "disabled" });
                }
            }
        }
    });
});

test("screenshots of the HUD and of the loading screen in each language", async ({ page, game }) => {
    expect(game.exitCode).toBeNull();
    for (const language of LANGUAGES) {
        await choosePreferences(game, [], { language, uiScale: 100 });
        for (const size of PICTURE_SIZES) {
            const [width, height] = size.split("x").map(Number);
            await page.setViewportSize({ width, height });
            await page.goto(LOCAL_ORIGIN + "/hud/index.html");
            await page.addStyleTag({ content: GAME_BACKDROP });
            await expect(page.locator("html")).toHaveAttribute("lang", language);
            await expect(page.locator("#clock")).not.toHaveText("");
            await page.screenshot({ path: path.join(SHOTS, `hud-${language}-${size}.png`) });
            await page.goto(LOCAL_ORIGIN + "/loading/index.html");
            await expect(page.locator("html")).toHaveAttribute("lang", language);
            await expect(page.locator("#tip")).not.toHaveText("");
            await page.screenshot({ path: path.join(SHOTS, `loading-${language}-${size}.png`), animations: "disabled" });
        }
    }
});

test.describe("the pseudo-language, added as a volunteer adds a language", () => {
    const pseudoPages = pagesWithPseudoLanguage();
    test.use({ gamePages: pseudoPages });

    /** The host's pages (HUD, loading screen) take their language files from the same copy. */
    async function serveLanguagesFrom(context) {
        await context.route(`${LOCAL_ORIGIN}/lang/**`, (route) => {
            const name = decodeURIComponent(new URL(route.request().url()).pathname.split("/").pop());
            const file = path.join(pseudoPages, "lang", path.basename(name));
            if (!fs.existsSync(file)) return route.fulfill({ status: 404, body: "" });
            return route.fulfill({ status: 200, contentType: "application/javascript; charset=utf-8", body: fs.readFileSync(file) });
        });
    }

    // Its texts are longer than the limits allow, so that the pictures show where a longer one
    // would be cut: a bracket missing. What the test fails on is a text without its brackets.
    /** Nothing on screen but texts of the language files; pictured. */
    async function expectPseudo(page, what) {
        expect(await page.evaluate(textsNotFromFiles), `${what}: text that is not from the language files`).toEqual([]);
        await page.screenshot({ path: path.join(SHOTS, `pseudo-${what}.png`), animations: "disabled" });
    }

    test("shows on every view, question, prompt and notice of the three pages only texts of the language files", async ({ pausePage: page, context, game }) => {
        test.setTimeout(300000);
        fs.mkdirSync(SHOTS, { recursive: true });
        await serveLanguagesFrom(context);
        await page.addStyleTag({ content: GAME_BACKDROP });
        await openMenuWithEsc(game, 1, page);
        await choosePreferences(game, [page], { language: PSEUDO_TAG, uiScale: 100 });
        await expect(page.locator("#menu-continue")).toHaveText(/^\[.*\]$/);
        for (const size of PICTURE_SIZES) {
            const [width, height] = size.split("x").map(Number);
            await page.setViewportSize({ width, height });
            for (const view of ["main", "settings", "controls"]) {
                await showView(page, view);
                if (view === "main") await page.locator("#menu-continue").focus();
                await expectPseudo(page, `${view}-${size}`);
            }
            await showView(page, "main");
            await page.click("#menu-exit");
            await expectPseudo(page, `dialog-exit-${size}`);
            await page.click("#dialog-cancel");
            await showView(page, "controls");
            await page.click("#reset-controls");
            await expectPseudo(page, `dialog-reset-${size}`);
            await page.click("#dialog-cancel");
            for (const type of [0, 2]) {
                await page.click(`.slot[data-action='12'][data-type='${type}']`);
                await expect(page.locator("#capture-overlay")).toBeVisible();
                await expectPseudo(page, `capture-${type === 2 ? "mouse" : "key"}-${size}`);
                await page.evaluate(() => window.PauseUI.controlsView.abortCapture());
                await expect(page.locator("#capture-overlay")).toBeHidden();
            }
            for (const message of MESSAGES) {
                await page.evaluate(showMessage, message);
                await expectPseudo(page, `message-${message}-${size}`);
            }
            await page.evaluate(() => window.PauseUI.notices.say(""));
            await showView(page, "main");
            await page.evaluate(() => window.PauseUI.notices.setOffline(true));
            await expectPseudo(page, `offline-${size}`);
            await page.evaluate(() => window.PauseUI.notices.setOffline(false));
        }
        const other = await context.newPage();
        for (const name of ["hud", "loading"]) {
            await other.goto(`${LOCAL_ORIGIN}/${name}/index.html`);
            await other.addStyleTag({ content: GAME_BACKDROP });
            await expect(other.locator("html")).toHaveAttribute("lang", PSEUDO_TAG);
            await expect(other.locator(name === "hud" ? "#clock" : "#tip")).toHaveText(/^\[.*\]$/);
            await expectPseudo(other, name);
        }
    });

    test.describe("with a game the plug-in does not support", () => {
        test.use({ gameSwitches: ["--bad-layout"] });

        test("the notices come from the language files", async ({ pausePage: page, context, game }) => {
            fs.mkdirSync(SHOTS, { recursive: true });
            await serveLanguagesFrom(context);
            await page.addStyleTag({ content: GAME_BACKDROP });
            await choosePreferences(game, [page], { language: PSEUDO_TAG, uiScale: 100 });
            await expect(page.locator("#unsupported-note")).toBeVisible();
            await page.setViewportSize({ width: 1920, height: 1080 });
            await expectPseudo(page, "unsupported-pause");
            const hud = await context.newPage();
            await hud.setViewportSize({ width: 1920, height: 1080 });
            await hud.goto(LOCAL_ORIGIN + "/hud/index.html");
            await hud.addStyleTag({ content: GAME_BACKDROP });
            await expect(hud.locator("#notice")).toBeVisible();
            await expect(hud.locator("html")).toHaveAttribute("lang", PSEUDO_TAG);
            expect(await hud.evaluate(hudProblems)).toEqual([]);
            await expectPseudo(hud, "unsupported-hud");
        });
    });
});
