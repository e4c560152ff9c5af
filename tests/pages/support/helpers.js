// Steps that several page tests share.
const { expect } = require("@playwright/test");
const { Cdp } = require("../../../gamehost/browser/cdp");

/** ESC through the keyboard hook, past the 200 ms the plug-in leaves between two accepted ESC requests. */
async function pressEsc(game) {
    await game.send("wait 250");
    await game.send("press ESC");
}

/**
 * The player is in the game (the server's page enabled ESC) and presses ESC: the menu opens, and
 * the page (if given) has seen this opening.
 */
async function openMenuWithEsc(game, generation, page) {
    const answer = await game.bridge("/action?name=enable_esc");
    expect(answer.status).toBe(200);
    // An ESC that closed the last opening may be recent.
    if (generation > 1) await pressEsc(game);
    else await game.send("press ESC");
    await game.waitForLog(`[MENU] OPEN. generation=${generation} `);
    if (page) await expect(page.locator("body")).toHaveAttribute("data-menu-generation", String(generation));
}

/**
 * The /state requests that came with this Origin ("null" for a file:/// page), as the log has them:
 * a line each, or counted in a "(N more: ...)" line once the 10 s of their fold are up.
 */
function stateRequests(game, origin) {
    const line = `GET /state (origin=${origin})`;
    return game.log().reduce((sum, entry) => {
        if (entry === `[BRIDGE] ${line}`) return sum + 1;
        const folded = /^\[BRIDGE\] \((\d+) more: (.*)\)$/.exec(entry);
        return folded && folded[2] === line ? sum + Number(folded[1]) : sum;
    }, 0);
}

/** Host browser calls ("setHidden(pause, 1)") printed in the transcript from line `since` on. */
function hostCallsSince(game, since) {
    return game.transcript.slice(since).map((line) => / host (\w+\(.*\))$/.exec(line)).filter(Boolean).map((match) => match[1]);
}

/** Log lines of anything a request made the plug-in do: actions, settings, ESC switched. */
function actedLines(game) {
    return game.log().filter((line) => /^\[BRIDGE\] (Action: |Setting applied)|^\[ESC\] ESC (ENABLED|DISABLED) via web/.test(line));
}

/** How many requests the log says were refused: one line each, or counted in a "(N more refused: ...)" line. */
function refusedCount(game) {
    return game.log().reduce((sum, line) => {
        if (line.startsWith("[BRIDGE] Refused: ")) return sum + 1;
        const more = /^\[BRIDGE\] \((\d+) more refused: /.exec(line);
        return sum + (more ? Number(more[1]) : 0);
    }, 0);
}

/**
 * Waits until the bridge has refused `count` requests, then checks that none of them did anything:
 * the game runs on, no action or setting was taken, settings and bindings are as `before`.
 */
async function expectAllRefused(game, before, count) {
    await expect.poll(() => refusedCount(game), { timeout: 15000 }).toBeGreaterThanOrEqual(count);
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
 * The pause page in a Chromium driven over CDP, where it can be hidden for real as the host hides
 * it: another tab in front (Playwright's headless pages always count as visible).
 * @param {import("./game").Game} game
 */
async function openHideablePausePage(game, { polling = false } = {}) {
    const browser = await Cdp.launch();
    const pause = await browser.openPage("about:blank", { newWindow: false });
    await browser.send("Page.enable", {}, pause.sessionId);
    if (polling) {
        // No channel and no EventSource: the client polls, as it does a plug-in without either.
        await browser.send("Page.addScriptToEvaluateOnNewDocument",
            { source: `${NO_CHANNEL_SCRIPT} Object.defineProperty(window, 'EventSource', { value: undefined });` }, pause.sessionId);
    }
    await browser.send("Page.navigate", { url: game.pauseAddress() }, pause.sessionId);
    await expect.poll(() => browser.evaluate(pause.sessionId, "document.body && document.body.hasAttribute('data-menu-generation')")).toBe(true);
    let other = null;
    return {
        /** Evaluates an expression in the page (a promise is awaited); its value must be JSON. */
        evaluate: (expression) => browser.evaluate(pause.sessionId, expression),
        async setHidden(hidden) {
            if (hidden) {
                other = other || await browser.openPage("about:blank", { newWindow: false });
                await browser.send("Target.activateTarget", { targetId: other.targetId });
            } else {
                await browser.send("Target.activateTarget", { targetId: pause.targetId });
            }
            await expect.poll(() => browser.evaluate(pause.sessionId, "document.hidden")).toBe(hidden);
        },
        close: () => browser.close(),
    };
}

/**
 * A page script that makes every WebSocket fail as a plug-in without the channel makes it fail:
 * the handshake refused, the socket closed without ever opening.
 */
const NO_CHANNEL_SCRIPT = `window.WebSocket = function RefusedWebSocket() {
    const socket = this;
    socket.readyState = 0;
    setTimeout(function () { socket.readyState = 3; if (socket.onerror) socket.onerror({}); if (socket.onclose) socket.onclose({ code: 1006 }); }, 0);
};
window.WebSocket.prototype.send = function () { throw new Error("InvalidStateError"); };
window.WebSocket.prototype.close = function () {};`;

/** Makes a Playwright page meet a plug-in from before the channel and the event stream: neither is there. */
async function withoutStream(page) {
    await page.addInitScript(NO_CHANNEL_SCRIPT);
    await page.route("http://127.0.0.1:47651/events*", (route) => route.fulfill({
        status: 404,
        headers: { "Access-Control-Allow-Origin": "*", "Content-Type": "application/json" },
        body: '{"ok":false,"error":"not found"}',
    }));
}

module.exports = { NO_CHANNEL_SCRIPT, withoutStream, pressEsc, openMenuWithEsc, stateRequests, hostCallsSince, actedLines, refusedCount, expectAllRefused, choosePreferences, openHideablePausePage };
