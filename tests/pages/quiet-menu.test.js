// An open pause menu that polls (a plug-in without the event stream) costs the game's process as
// little as it can: a state document that changed nothing writes nothing to the page, a change
// writes only the rows it concerns, and a menu left alone reads the state once a second until the
// player acts again. (What it costs in time is measured by scripts/bench.sh; the stream's own
// quiet is in event-stream.test.js.)
const { test, expect } = require("./support/fixtures");
const { sleep } = require("./support/game");
const { openMenuWithEsc, withoutStream } = require("./support/helpers");
const { observeWrites, takeWrites } = require("./support/dom-writes");

/** The state documents each page has read (the log folds repeated reads into counts). */
const documentsOf = new WeakMap();

/** Waits until the page has read `count` more state documents. */
async function documentsRead(page, count) {
    const from = documentsOf.get(page).count;
    await expect.poll(() => documentsOf.get(page).count, { timeout: 15000 }).toBeGreaterThanOrEqual(from + count);
}

test.describe("an open pause menu", () => {
    test.use({ pausePage: async ({ page, game }, use) => {
        await withoutStream(page);
        const read = { count: 0 };
        documentsOf.set(page, read);
        page.on("requestfinished", (request) => { if (request.url().startsWith("http://127.0.0.1:47651/state")) read.count++; });
        await page.goto(game.pauseAddress());
        await use(page);
    } });

    test("writes nothing for a state that did not change, and only the rows of a setting or binding that did", async ({ pausePage: page, game }) => {
        await openMenuWithEsc(game, 1, page);
        await page.click("#menu-settings");
        const before = await game.state();
        await expect(page.locator("[data-setting='brightness'] output")).toHaveText(String(before.settings.brightness));
        await expect(page.locator(".slot").first()).not.toHaveText("");

        await page.evaluate(observeWrites);
        await documentsRead(page, 4);
        expect(await page.evaluate(takeWrites)).toEqual([]);

        const wanted = before.settings.brightness >= 50 ? 20 : 80;
        expect((await game.bridge(`/setting?name=brightness&value=${wanted}`)).status).toBe(200);
        await expect.poll(async () => (await game.state()).settings.brightness).not.toBe(before.settings.brightness);
        await expect(page.locator("[data-setting='brightness'] output")).toHaveText(String((await game.state()).settings.brightness));
        await documentsRead(page, 3);
        expect(new Set(await page.evaluate(takeWrites))).toEqual(new Set(["setting brightness"]));

        // Z on the first action: the game takes it away from whichever action had it.
        expect((await game.bridge("/bind?action=0&type=0&key=90")).status).toBe(200);
        await expect(page.locator(".slot[data-action='0'][data-type='0']")).toHaveText("Z");
        await documentsRead(page, 3);
        const after = (await game.state()).bindings;
        const changedRows = Object.keys(after).filter((action) => JSON.stringify(after[action]) !== JSON.stringify(before.bindings[action]));
        expect(changedRows.length).toBeGreaterThan(1);
        expect(new Set(await page.evaluate(takeWrites))).toEqual(new Set(changedRows.map((action) => `action ${action}`)));
    });

    test("left alone, reads the state once a second; a key of the player brings back the full pace at once", async ({ pausePage: page, game }) => {
        const sent = [];
        page.on("request", (request) => { if (request.url().startsWith("http://127.0.0.1:47651/state")) sent.push(Date.now()); });
        await openMenuWithEsc(game, 1, page);
        await sleep(6500); // the opening counts as use for 5 s
        const idleFrom = sent.length;
        await sleep(4200);
        const idle = sent.slice(idleFrom - 1);
        const gaps = idle.slice(1).map((time, index) => time - idle[index]);
        expect(gaps.length).toBeGreaterThanOrEqual(3);
        expect(gaps.length).toBeLessThanOrEqual(5);
        expect(Math.min(...gaps)).toBeGreaterThan(800);

        const pressedAt = Date.now();
        await page.keyboard.press("ArrowDown");
        await expect.poll(() => sent.filter((time) => time >= pressedAt).length).toBeGreaterThan(0);
        expect(sent.find((time) => time >= pressedAt) - pressedAt).toBeLessThan(500);
        await sleep(2000);
        expect(sent.filter((time) => time >= pressedAt && time < pressedAt + 2000).length).toBeGreaterThanOrEqual(10);
    });
});
