// The pause menu in every language, at every window size the game offers and every UI scale:
// nothing cut off, nothing overlapping, no scrollbar in the main view. The player's language and
// scale are set through the plug-in's preference route, as the pause menu sets them. Screenshots of
// the three views in each language at 800 x 600 and 1920 x 1080 (and of the HUD and the loading
// screen) are left in the build folder for a person to look at.
const fs = require("fs");
const path = require("path");
const { test, expect, LOCAL_ORIGIN } = require("./support/fixtures");
const { BUILD } = require("./support/game");
const { choosePreferences } = require("./support/helpers");

const LANGUAGES = ["en", "ru", "pt-BR", "es"];
const SCALES = [85, 100, 115, 130];
const SIZES = [[640, 480], [800, 600], [1024, 768], [1280, 720], [1280, 1024], [1600, 900], [1920, 1080], [2560, 1440]];
const SHOT_SIZES = ["800x600", "1920x1080"];
const SHOT_SCALE = 100;
const SHOTS = path.join(BUILD, "pages-screenshots");
// Stands in for the game under the transparent page, so the screenshots show the panel as a player would.
const GAME_BACKDROP = "html { background: linear-gradient(170deg, #3f6384 0%, #d49a5a 48%, #6e5a3e 52%, #2f2a22 100%) !important; }";

// Runs in the page: what is cut off, out of place or on top of something else in the view on screen.
function layoutProblems(view) {
    const problems = [];
    const fits = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 &&
        inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
    const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
        Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
    const shown = (element) => element && element.offsetParent !== null;
    const name = (element) => `${element.className} "${element.textContent.trim().slice(0, 40)}"`;
    const screen = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    const panel = document.getElementById("panel");
    if (!fits(panel.getBoundingClientRect(), screen)) problems.push("the panel leaves the window");
    if (document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth) {
        problems.push("the page scrolls");
    }
    const section = document.getElementById("view-" + view);
    const texts = section.querySelectorAll(".menu-item, .note, .setting-label, .restart-tag, .choice, .toggle, .slider-value, " +
        ".action-label, .slot, .slot-head, .group-title, .button, .footnote");
    for (const element of [document.getElementById("view-title"), ...texts]) {
        if (!shown(element)) continue;
        if (element.scrollWidth > element.clientWidth + 1) problems.push(`cut off: ${name(element)}`);
    }
    // Side by side in one row, or one above the other: never on top of each other.
    const groups = [
        [document.querySelector(".brand"), document.getElementById("view-title")],
        [...section.querySelectorAll(".menu-item")],
        ...[...section.querySelectorAll(".setting-row")].map((row) =>
            [row.querySelector(".setting-label"), ...row.querySelectorAll(".slider, .slider-value, .toggle, .choice")]),
        ...[...section.querySelectorAll(".binding-row, .bindings-head")].map((row) => [...row.children]),
        [...section.querySelectorAll(".view-footer > *")],
    ];
    for (const group of groups) {
        const visible = group.filter(shown);
        visible.forEach((a, i) => visible.slice(i + 1).forEach((b) => {
            if (!a.contains(b) && overlap(a.getBoundingClientRect(), b.getBoundingClientRect())) problems.push(`on top of each other: ${name(a)} and ${name(b)}`);
        }));
    }
    if (view === "main") {
        if (panel.scrollHeight > panel.clientHeight + 1) problems.push("the main view overflows its panel");
        for (const item of section.querySelectorAll(".menu-item")) {
            if (!fits(item.getBoundingClientRect(), panel.getBoundingClientRect())) problems.push(`outside the panel: ${item.textContent}`);
        }
    } else {
        for (const fixed of [document.getElementById("view-title"), section.querySelector(".view-footer")]) {
            if (!fits(fixed.getBoundingClientRect(), panel.getBoundingClientRect())) problems.push(`outside the panel: ${fixed.className}`);
        }
    }
    if (view === "controls") {
        const heads = section.querySelectorAll(".slot-head");
        const slots = section.querySelector(".binding-row").querySelectorAll(".slot");
        heads.forEach((head, index) => {
            const a = head.getBoundingClientRect();
            const b = slots[index].getBoundingClientRect();
            if (Math.abs((a.left + a.right) / 2 - (b.left + b.right) / 2) > 3) problems.push(`column ${index} head is not over its slots`);
        });
    }
    return problems;
}

async function showView(page, view) {
    await page.evaluate(() => document.querySelectorAll(".back-button")[0].click());
    if (view !== "main") await page.click(`#menu-${view}`);
    await expect(page.locator(`#view-${view}`)).toBeVisible();
}

test.describe("the pause menu fits every window size of the game at every UI scale", () => {
    for (const language of LANGUAGES) {
        test(`in ${language}`, async ({ pausePage: page, game }) => {
            test.setTimeout(300000);
            fs.mkdirSync(SHOTS, { recursive: true });
            await page.addStyleTag({ content: GAME_BACKDROP });
            await expect(page.locator(".slot").first()).not.toHaveText("");
            for (const scale of SCALES) {
                await choosePreferences(game, [page], { language, uiScale: scale });
                for (const [width, height] of SIZES) {
                    await page.setViewportSize({ width, height });
                    for (const view of ["main", "settings", "controls"]) {
                        await showView(page, view);
                        expect(await page.evaluate(layoutProblems, view), `${view} view at ${width} x ${height}, ${scale} %`).toEqual([]);
                        if (scale === SHOT_SCALE && SHOT_SIZES.includes(`${width}x${height}`)) {
                            if (view === "main") await page.locator("#menu-continue").focus();
                            await page.screenshot({ path: path.join(SHOTS, `pause-${view}-${language}-${width}x${height}.png`) });
                        }
                    }
                }
            }
        });
    }
});

test("screenshots of the HUD and of the loading screen in each language", async ({ page, game }) => {
    expect(game.exitCode).toBeNull();
    for (const language of LANGUAGES) {
        await choosePreferences(game, [], { language, uiScale: SHOT_SCALE });
        for (const size of SHOT_SIZES) {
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
