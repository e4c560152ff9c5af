// The pause menu at every window size the game offers: nothing cut off, no scrollbar in the main
// view. Screenshots of the three views at 800 x 600 and 1920 x 1080 (and of the HUD and loading
// screen) are left in the build folder for a person to look at.
const fs = require("fs");
const path = require("path");
const { test, expect, LOCAL_ORIGIN } = require("./support/fixtures");
const { BUILD } = require("./support/game");

const SIZES = [[640, 480], [800, 600], [1024, 768], [1280, 720], [1280, 1024], [1600, 900], [1920, 1080], [2560, 1440]];
const SHOT_SIZES = ["800x600", "1920x1080"];
const SHOTS = path.join(BUILD, "pages-screenshots");
// Stands in for the game under the transparent page, so the screenshots show the panel as a player would.
const GAME_BACKDROP = "html { background: linear-gradient(170deg, #3f6384 0%, #d49a5a 48%, #6e5a3e 52%, #2f2a22 100%) !important; }";

// Runs in the page: what is cut off or out of place in the view on screen.
function layoutProblems(view) {
    const problems = [];
    const fits = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 &&
        inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
    const screen = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    const panel = document.getElementById("panel");
    if (!fits(panel.getBoundingClientRect(), screen)) problems.push("the panel leaves the window");
    if (document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth) {
        problems.push("the page scrolls");
    }
    const section = document.getElementById("view-" + view);
    const texts = section.querySelectorAll(".menu-item, .note, .setting-label, .choice, .toggle, .slider-value, " +
        ".action-label, .slot, .slot-head, .group-title, .button, .footnote");
    for (const element of [document.getElementById("view-title"), ...texts]) {
        if (element.offsetParent === null) continue;
        if (element.scrollWidth > element.clientWidth + 1) problems.push(`cut off: ${element.className} "${element.textContent}"`);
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

test("the pause menu fits every window size of the game", async ({ pausePage: page }) => {
    fs.mkdirSync(SHOTS, { recursive: true });
    await page.addStyleTag({ content: GAME_BACKDROP });
    await expect(page.locator(".slot").first()).not.toHaveText("");
    for (const [width, height] of SIZES) {
        await page.setViewportSize({ width, height });
        for (const view of ["main", "settings", "controls"]) {
            await showView(page, view);
            expect(await page.evaluate(layoutProblems, view), `${view} view at ${width} x ${height}`).toEqual([]);
            if (SHOT_SIZES.includes(`${width}x${height}`)) {
                if (view === "main") await page.locator("#menu-continue").focus();
                await page.screenshot({ path: path.join(SHOTS, `pause-${view}-${width}x${height}.png`) });
            }
        }
    }
});

test("screenshots of the HUD and the loading screen", async ({ page, game }) => {
    expect(game.exitCode).toBeNull();
    for (const size of SHOT_SIZES) {
        const [width, height] = size.split("x").map(Number);
        await page.setViewportSize({ width, height });
        await page.goto(LOCAL_ORIGIN + "/hud/index.html");
        await page.addStyleTag({ content: GAME_BACKDROP });
        await expect(page.locator("#clock")).not.toHaveText("");
        await page.screenshot({ path: path.join(SHOTS, `hud-${size}.png`) });
        await page.goto(LOCAL_ORIGIN + "/loading/index.html");
        await expect(page.locator("#tip")).not.toHaveText("");
        await page.screenshot({ path: path.join(SHOTS, `loading-${size}.png`), animations: "disabled" });
    }
});
