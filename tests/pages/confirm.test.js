// Requests a page asks to have confirmed: the answer carries a request number, and the state
// document's "results" then says what the game made of it. Without "confirm=1" nothing changes.
const { test, expect } = require("./support/fixtures");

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
    const unknown = await ask("/setting?name=brightnes&value=1&confirm=1");
    expect(await resultOf(unknown.request)).toEqual({ request: unknown.request, ok: false, error: "unknown setting" });

    const holder = "3"; // holds K first; binding K to action 12 then takes it away
    await ask(`/bind?action=${holder}&type=0&key=75`);
    const bound = await ask("/bind?action=12&type=0&key=75&confirm=1");
    const result = await resultOf(bound.request);
    expect(result.ok).toBe(true);
    expect(result.binding[0]).toBe(75);
    expect(result.displaced).toContain(Number(holder));
    expect((await game.state()).bindings[holder][0]).not.toBe(75);
});
