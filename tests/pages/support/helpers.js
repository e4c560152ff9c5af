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

module.exports = { openMenuWithEsc, stateRequests, hostCallsSince };
