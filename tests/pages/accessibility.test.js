// What players who see less well, use a screen reader or get unwell from motion need from the
// pages: axe-core's WCAG 2.1 A and AA rules pass on every view, question, prompt and notice of the
// three pages in every language; the key capture prompt is announced; controls stand out from the
// panel (3:1) wherever the game under the translucent panel is darkest or brightest, which axe
// cannot see; the smallest text is 11 px in the smallest common window; and motion stops when
// they ask for less.
const fs = require("fs");
const path = require("path");
const { AxeBuilder } = require("@axe-core/playwright");
const { test, expect, LOCAL_ORIGIN } = require("./support/fixtures");
const { ROOT } = require("./support/game");
const { choosePreferences, openMenuWithEsc } = require("./support/helpers");

const SPRINT = 13;
const LANGUAGES = ["en", "ru", "pt-BR", "es"];
const WCAG_21_AA = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"];

// The pages are transparent over the game, and the pause menu dims it with a gradient, under which
// axe cannot tell a colour. It is shown the worst the game can put behind light text: a white
// picture, dimmed as little as the gradient's lightest point does.
// The loading screen's glow is judged at its brightest point the same way.
const BRIGHTEST_GAME = "html { background: #fff !important; } .screen { background: rgba(0, 0, 0, 0.35) !important; } " +
    ".backdrop { background: rgba(243, 179, 61, 0.18) !important; }";

/** What axe-core finds against WCAG 2.1 A and AA on the page as it is now, one line per rule and place. */
async function axeViolations(page, what) {
    if (!(await page.evaluate(() => document.documentElement.hasAttribute("data-brightest-game")))) {
        await page.addStyleTag({ content: BRIGHTEST_GAME });
        await page.evaluate(() => document.documentElement.setAttribute("data-brightest-game", ""));
    }
    const results = await new AxeBuilder({ page }).withTags(WCAG_21_AA).analyze();
    // What axe leaves to a person (a single letter in a slot, a row half under the list's sticky
    // head) is said beside the result; the panel's colours over any picture are checked below.
    for (const rule of results.incomplete) {
        test.info().annotations.push({ type: "axe: needs review", description: `${what}: ${rule.id} at ${rule.nodes.map((node) => node.target.join(" ")).join(", ")}` });
    }
    return results.violations.flatMap((violation) => violation.nodes.map((node) =>
        `${what}: ${violation.id} (${violation.impact}) at ${node.target.join(" ")}: ${node.failureSummary.replace(/\s+/g, " ")}`));
}

test.describe("axe-core's WCAG 2.1 A and AA rules", () => {
    for (const language of LANGUAGES) {
        test(`pass on every view, question, prompt and notice of the three pages in ${language}`, async ({ pausePage: page, context, game }) => {
            test.setTimeout(240000);
            await openMenuWithEsc(game, 1, page);
            await choosePreferences(game, [page], { language, uiScale: 100 });
            const found = [];
            const check = async (what) => found.push(...await axeViolations(page, what));
            await check("main view");
            await page.click("#menu-exit");
            await expect(page.locator("#dialog")).toBeVisible();
            await check("exit question");
            await page.click("#dialog-cancel");
            await page.click("#menu-settings");
            await expect(page.locator(".toggle").first()).toBeVisible();
            await check("settings view");
            await page.keyboard.press("Escape");
            await page.click("#menu-controls");
            await expect(page.locator(".slot").first()).not.toHaveText("");
            await check("controls view");
            await page.click("#reset-controls");
            await check("reset question");
            await page.click("#dialog-cancel");
            for (const type of [0, 2]) {
                await page.click(`.slot[data-action='${SPRINT}'][data-type='${type}']`);
                await expect(page.locator("#capture-overlay")).toBeVisible();
                await check(type === 2 ? "mouse prompt" : "key prompt");
                await page.evaluate(() => window.PauseUI.controlsView.abortCapture());
                await expect(page.locator("#capture-overlay")).toBeHidden();
            }
            await page.evaluate(() => window.PauseUI.notices.say(window.PauseUI.strings.controlsReset));
            await check("a message");
            await page.keyboard.press("Escape");
            await page.evaluate(() => window.PauseUI.notices.setOffline(true));
            await check("the offline banner");
            await page.evaluate(() => window.PauseUI.notices.setOffline(false));
            const other = await context.newPage();
            for (const name of ["hud", "loading"]) {
                await other.goto(`${LOCAL_ORIGIN}/${name}/index.html`);
                await expect(other.locator("html")).toHaveAttribute("lang", language);
                found.push(...await axeViolations(other, name));
            }
            expect(found).toEqual([]);
        });
    }

    test.describe("with a game the plug-in does not support", () => {
        test.use({ gameSwitches: ["--bad-layout"] });

        test("the notices pass in every language", async ({ pausePage: page, context, game }) => {
            test.setTimeout(240000);
            await expect(page.locator("#unsupported-note")).toBeVisible();
            const hud = await context.newPage();
            const found = [];
            for (const language of LANGUAGES) {
                await choosePreferences(game, [page], { language });
                await hud.goto(LOCAL_ORIGIN + "/hud/index.html");
                await expect(hud.locator("#notice")).toBeVisible();
                await expect(hud.locator("html")).toHaveAttribute("lang", language);
                found.push(...await axeViolations(page, `${language} pause menu`), ...await axeViolations(hud, `${language} HUD`));
            }
            expect(found).toEqual([]);
        });
    });
});

/**
 * The custom property that colours the slider's unfilled track: the second colour of the track's
 * gradient in the style sheet (a file page's rules cannot be read from inside the page, and
 * Chromium computes no style for the track).
 */
function unfilledTrackProperty() {
    const css = fs.readFileSync(path.join(ROOT, "pages", "pause", "pause.css"), "utf8");
    const rule = /::-webkit-slider-runnable-track\s*\{([^}]*)\}/.exec(css)[1];
    return /var\((--[\w-]+)\) var\(--fill[^)]*\)\)/.exec(rule)[1];
}

// Runs in the page: the contrast of each control's edge (3:1 needed) and of each colour of text
// (4.5:1) against the panel, wherever the game under the translucent panel is darkest or brightest.
function controlContrasts(unfilled) {
    const rgba = (text) => (text.match(/[\d.]+/g) || []).map(Number).concat(1).slice(0, 4);
    const over = (top, under) => top.slice(0, 3).map((channel, i) => channel * top[3] + under[i] * (1 - top[3]));
    const luminance = (rgb) => rgb.map((channel) => {
        const c = channel / 255;
        return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
    }).reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
    const ratio = (a, b) => (Math.max(luminance(a), luminance(b)) + 0.05) / (Math.min(luminance(a), luminance(b)) + 0.05);
    const panel = rgba(getComputedStyle(document.getElementById("panel")).backgroundColor);
    const backdrops = [over(panel, [0, 0, 0]), over(panel, [255, 255, 255])];
    const style = (selector) => getComputedStyle(document.querySelector(selector));
    const colours = {
        "unfilled slider track": getComputedStyle(document.documentElement).getPropertyValue(unfilled).trim(),
        "off toggle track": style(".toggle[aria-checked='false'] .toggle-track").backgroundColor,
        "choice border": style(".choice[aria-checked='false']").borderTopColor,
        "key slot border": style(".slot").borderTopColor,
        "button border": style(".view-footer .button").borderTopColor,
    };
    const texts = {
        "text (setting names, slots)": style(".setting-label").color,
        "muted text (column heads, notes)": style(".footnote").color,
        "group titles": style(".group-title").color,
    };
    const result = {};
    for (const name of Object.keys(colours).concat(Object.keys(texts))) {
        const probe = document.createElement("span");
        probe.style.color = colours[name] || texts[name];
        document.body.appendChild(probe);
        const colour = rgba(getComputedStyle(probe).color);
        probe.remove();
        const least = Math.min(...backdrops.map((backdrop) => ratio(over(colour, backdrop), backdrop)));
        result[name] = { ratio: least, needed: name in texts ? 4.5 : 3 };
    }
    return result;
}

// Runs in the page: the smallest font size of any text on screen, and where it is.
function smallestText() {
    let smallest = { size: Infinity, text: "" };
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const element = node.parentElement;
        if (!node.textContent.trim() || !element || element.offsetParent === null) continue;
        const size = parseFloat(getComputedStyle(element).fontSize);
        if (size < smallest.size) smallest = { size, text: `${element.className}: ${node.textContent.trim().slice(0, 30)}` };
    }
    return smallest;
}

test("the key capture prompt takes the focus with its question and hands it back to the slot", async ({ pausePage: page, game }) => {
    await openMenuWithEsc(game, 1, page);
    await page.click("#menu-controls");
    const slot = page.locator(`.slot[data-action='${SPRINT}'][data-type='0']`);
    await slot.focus();
    await page.keyboard.press("Enter");
    await game.waitForLog("[CAPTURE] Keyboard capture enabled.");
    const prompt = page.locator("#capture-box");
    await expect(prompt).toBeFocused();
    await expect(prompt).toHaveAccessibleName("Press a key for “Sprint”");
    await expect(prompt).toHaveAccessibleDescription(/^Esc cancels · \d+\u00a0s$/);
    await expect(prompt).toHaveAttribute("role", "dialog");
    await game.send("press ESC");
    await expect(page.locator("#capture-overlay")).toBeHidden();
    await expect(slot).toBeFocused();
});

test("controls reach 3:1 and text 4.5:1 against the panel over any picture, and no text is under 11 px at 800 x 600", async ({ pausePage: page }) => {
    await page.setViewportSize({ width: 800, height: 600 });
    await page.click("#menu-settings");
    await expect(page.locator(".toggle[aria-checked='false']").first()).toBeVisible();
    const contrasts = await page.evaluate(controlContrasts, unfilledTrackProperty());
    for (const name of Object.keys(contrasts)) expect(contrasts[name].ratio, name).toBeGreaterThanOrEqual(contrasts[name].needed);

    for (const view of ["settings", "controls"]) {
        if (view === "controls") {
            await page.keyboard.press("Escape");
            await page.click("#menu-controls");
        }
        const smallest = await page.evaluate(smallestText);
        expect(smallest.size, `${view}: ${smallest.text}`).toBeGreaterThanOrEqual(11);
    }
    for (const name of ["hud", "loading"]) {
        await page.goto(`${LOCAL_ORIGIN}/${name}/index.html`);
        const smallest = await page.evaluate(smallestText);
        expect(smallest.size, `${name}: ${smallest.text}`).toBeGreaterThanOrEqual(11);
    }
});

test("animations and transitions stop when the player asks for reduced motion", async ({ page }) => {
    const motion = (selectors) => page.evaluate((list) => list.map((selector) => {
        const style = getComputedStyle(document.querySelector(selector));
        return `${selector}: ${style.animationName} ${style.transitionDuration}`;
    }), selectors);
    const pages = { loading: [".backdrop", ".ring", ".tip"], pause: [".banner-dot", ".toggle-knob", ".capture-progress"] };
    for (const [reducedMotion, moving] of [["no-preference", true], ["reduce", false]]) {
        await page.emulateMedia({ reducedMotion });
        for (const name of Object.keys(pages)) {
            await page.goto(`${LOCAL_ORIGIN}/${name}/index.html`);
            // The pause page builds its settings just after its first paint.
            for (const selector of pages[name]) await page.locator(selector).first().waitFor({ state: "attached" });
            for (const line of await motion(pages[name])) {
                expect(/: none 0s$/.test(line), `${reducedMotion}: ${line}`).toBe(!moving);
            }
        }
    }
});
