// Steps that several page tests share.
const { expect } = require("@playwright/test");

/**
 * The player is in the game (the server's page enabled ESC) and presses ESC: the menu opens, and
 * the page (if given) has seen this opening.
 */
async function openMenuWithEsc(game, generation, page) {
    const answer = await game.bridge("/action?name=enable_esc");
    expect(answer.status).toBe(200);
    await game.send("press ESC");
    await game.waitForLog(`[MENU] OPEN. generation=${generation} `);
    if (page) await expect(page.locator("body")).toHaveAttribute("data-menu-generation", String(generation));
}

/** The log lines of /state requests that came with this Origin ("null" for a file:/// page). */
function stateRequests(game, origin) {
    return game.log().filter((line) => line === `[BRIDGE] GET /state (origin=${origin})`).length;
}

/** Host browser calls ("setHidden(pause, 1)") printed in the transcript from line `since` on. */
function hostCallsSince(game, since) {
    return game.transcript.slice(since).map((line) => / host (\w+\(.*\))$/.exec(line)).filter(Boolean).map((match) => match[1]);
}

/** Log lines of anything a request made the plug-in do: actions, settings, ESC switched. */
function actedLines(game) {
    return game.log().filter((line) => /^\[BRIDGE\] (Action: |Setting applied)|^\[ESC\] ESC (ENABLED|DISABLED) via web/.test(line));
}

/**
 * Waits until the bridge has refused `count` requests, then checks that none of them did anything:
 * the game runs on, no action or setting was taken, settings and bindings are as `before`.
 */
async function expectAllRefused(game, before, count) {
    await expect.poll(() => game.log().filter((line) => line.startsWith("[BRIDGE] Refused: ")).length,
        { timeout: 15000 }).toBeGreaterThanOrEqual(count);
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(game.exitCode).toBeNull();
    expect(actedLines(game)).toEqual([]);
    const after = await game.state();
    expect(after.settings).toEqual(before.settings);
    expect(after.bindings).toEqual(before.bindings);
}

/**
 * Sets the player's preferences through the plug-in's preference route (as a tool does), then
 * waits until each page shows them: its `lang` and its UI scale.
 * @param {import("./game").Game} game
 * @param {import("@playwright/test").Page[]} pages
 * @param {{language?: string, uiScale?: number}} preferences
 */
async function choosePreferences(game, pages, preferences) {
    for (const name of Object.keys(preferences)) {
        const answer = await game.bridge(`/preference?name=${name}&value=${encodeURIComponent(preferences[name])}`);
        expect(answer.status, `${name}=${preferences[name]}: ${answer.body}`).toBe(200);
        expect(JSON.parse(answer.body)).toEqual({ ok: true, name, value: preferences[name] });
    }
    for (const page of pages) {
        if (preferences.language) await expect(page.locator("html")).toHaveAttribute("lang", preferences.language);
        if (preferences.uiScale) await expect(page.locator("html")).toHaveAttribute("data-ui-scale", String(preferences.uiScale));
    }
}



/**
 * Hides the page as the host hides a browser (its window minimised: the page sees the visibility
 * change), or shows it again.
 * @param {import("@playwright/test").Page} page
 * @param {boolean} hidden
 */
async function setPageHidden(page, hidden) {
    const cdp = await page.context().newCDPSession(page);
    try {
        const { windowId } = await cdp.send("Browser.getWindowForTarget");
        await cdp.send("Browser.setWindowBounds", { windowId, bounds: { windowState: hidden ? "minimized" : "normal" } });
    } finally {
        await cdp.detach();
    }
    await expect.poll(() => page.evaluate(() => document.hidden)).toBe(hidden);
}
module.exports = { openMenuWithEsc, stateRequests, hostCallsSince, actedLines, expectAllRefused, choosePreferences, setPageHidden };
