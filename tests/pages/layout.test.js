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
const { layoutProblems, GAME_BACKDROP } = require("./support/layout-problems");

const LANGUAGES = ["en", "ru", "pt-BR", "es"];
const SCALES = [85, 100, 115, 130];
const SIZES = [[640, 480], [800, 600], [1024, 768], [1280, 720], [1280, 1024], [1600, 900], [1920, 1080], [2560, 1440]];
const SHOT_SIZES = ["800x600", "1920x1080"];
const SHOT_SCALE = 100;
const SHOTS = path.join(BUILD, "pages-screenshots");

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
