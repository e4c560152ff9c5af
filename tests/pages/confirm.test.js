// Requests a page asks to have confirmed: the answer carries a request number, and the state
// document's "results" then says what the game made of it. Without "confirm=1" nothing changes.
const { test, expect } = require("./support/fixtures");
const { openHideablePausePage } = require("./support/helpers");

test("a confirmed setting or binding is answered with what the game now holds", async ({ game }) => {
    const ask = async (path) => JSON.parse((await game.bridge(path)).body);
    const resultOf = async (request) => {
        let found;
        await expect.poll(async () => {
            found = (await game.state()).results.find((result) => result.request === request);
            return found !== undefined;
        }).toBe(true);
        return found;
    };
    expect(await ask("/setting?name=brightness&value=60")).toEqual({ ok: true });

    const rounded = await ask("/setting?name=brightness&value=33&confirm=1");
    expect(rounded).toEqual({ ok: true, request: expect.any(Number) });
    expect(await resultOf(rounded.request)).toEqual({ request: rounded.request, ok: true, setting: "brightness", value: 32 });
    const clamped = await ask("/setting?name=brightness&value=150&confirm=1");
    expect((await resultOf(clamped.request)).value).toBe(100);
    // A name outside the catalogue is refused at once: no number, no result to wait for.
    expect(await ask("/setting?name=brightnes&value=1&confirm=1")).toEqual({ ok: false, error: "unknown setting" });

    const holder = "3"; // holds K first; binding K to action 12 then takes it away
    await ask(`/bind?action=${holder}&type=0&key=75`);
    const bound = await ask("/bind?action=12&type=0&key=75&confirm=1");
    const result = await resultOf(bound.request);
    expect(result.ok).toBe(true);
    expect(result.binding[0]).toBe(75);
    expect(result.displaced).toContain(Number(holder));
    expect((await game.state()).bindings[holder][0]).not.toBe(75);
});

// The same through the bridge client in the shipped pause page: each promise settles with what the
// game made of the request, or with why not.
test("the client's changeSetting and bindKey resolve with the game's value and reject with its reason", async ({ pausePage: page, game }) => {
    /** Runs calls of the client in the page; each gives {value} or {code, status}. */
    const outcomes = (calls) => page.evaluate((list) => Promise.all(list.map(([name, ...args]) =>
        TavrinBridge[name](...args).then((value) => ({ value }), (error) => ({ code: error.code, status: error.status })))), calls);

    expect(await outcomes([
        ["changeSetting", "brightness", 33],
        ["changeSetting", "brightness", 150],
        ["changeSetting", "brightnes", 1],
        ["changeSetting", "widescreen", true],
        ["bindKey", 12, 0, 0],
    ])).toEqual([
        { value: 32 },
        { value: 100 },
        { code: "unknown-setting", status: 400 },
        { value: 1 },
        { value: { action: 12, binding: [0, expect.any(Number), expect.any(Number)], displaced: [] } },
    ]);

    const subtitles = (await game.state()).settings.subtitles;
    await game.send("settings read-only");
    expect(await outcomes([["changeSetting", "subtitles", !subtitles]])).toEqual([{ code: "refused", status: 200 }]);
    await game.send("settings writable");

    const holder = 3; // holds K first; binding K to action 12 then takes it away
    await game.bridge(`/bind?action=${holder}&type=0&key=75`);
    const [bound] = await outcomes([["bindKey", 12, 0, 75]]);
    expect(bound.value.action).toBe(12);
    expect(bound.value.binding[0]).toBe(75);
    expect(bound.value.displaced).toEqual([holder]);
    expect((await game.state()).bindings[holder][0]).not.toBe(75);
    expect(await outcomes([["bindKey", 12, 7, 75]])).toEqual([{ code: "bad-request", status: 400 }]);

    // A request still waiting for its result when the page is hidden ends "aborted". (The client
    // polls slowly here and waits long, so that the page is hidden while the result is still due.)
    const hideable = await openHideablePausePage(game, { polling: true });
    try {
        await hideable.evaluate(`TavrinBridge.configure({ minStateIntervalMs: 60000, requestTimeoutMs: 60000 });
            window.pending = TavrinBridge.changeSetting("brightness", 60).then(() => "resolved", (error) => error.code);
            0; // not the promise: evaluate would wait for it`);
        await game.waitForLog("[BRIDGE] Setting applied: brightness = 60");
        await hideable.setHidden(true);
        expect(await hideable.evaluate("window.pending")).toBe("aborted");
    } finally {
        await hideable.close();
    }
});
