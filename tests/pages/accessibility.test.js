// What players who see less well, use a screen reader or get unwell from motion need from the
// pages: the key capture prompt is announced, controls stand out from the panel (3:1), the
// smallest text is 11 px in the smallest common window, and motion stops when they ask for less.
const fs = require("fs");
const path = require("path");
const { test, expect, LOCAL_ORIGIN } = require("./support/fixtures");
const { ROOT } = require("./support/game");
const { openMenuWithEsc } = require("./support/helpers");

const SPRINT = 13;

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

// Runs in the page: the contrast of each control's edge against the panel, wherever the game under
// the translucent panel is darkest or brightest.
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
    const result = {};
    for (const name of Object.keys(colours)) {
        const probe = document.createElement("span");
        probe.style.color = colours[name];
        document.body.appendChild(probe);
        const colour = rgba(getComputedStyle(probe).color);
        probe.remove();
        result[name] = Math.min(...backdrops.map((backdrop) => ratio(over(colour, backdrop), backdrop)));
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
    await expect(prompt).toHaveAccessibleDescription(/^ESC cancels · \d+\u00a0s$/);
    await expect(prompt).toHaveAttribute("role", "dialog");
    await game.send("press ESC");
    await expect(page.locator("#capture-overlay")).toBeHidden();
    await expect(slot).toBeFocused();
});

test("controls reach 3:1 against the panel and no text is under 11 px at 800 x 600", async ({ pausePage: page }) => {
    await page.setViewportSize({ width: 800, height: 600 });
    await page.click("#menu-settings");
    await expect(page.locator(".toggle[aria-checked='false']").first()).toBeVisible();
    const contrasts = await page.evaluate(controlContrasts, unfilledTrackProperty());
    for (const name of Object.keys(contrasts)) expect(contrasts[name], name).toBeGreaterThanOrEqual(3);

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
