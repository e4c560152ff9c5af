// The contract between the simulator and the plug-in, seen from a page: a change asked for by the
// pause page while it is hidden (the menu is closed) is refused by the client before anything is
// sent, and the same change asked for once it is shown again is applied, with the same outcome on
// both sides. The page is the shipped pause page: against the plug-in in a Chromium that really
// hides it (another tab in front), as the host does; against the simulator hidden and shown as the
// simulator does it for a pause page opened on its own, with the game's menu.
const path = require("path");
const { test, expect } = require("@playwright/test");
const { Cdp } = require("../../gamehost/browser/cdp");
const { Game, BUILD } = require("../pages/support/game");
const { startSimulator } = require("../../sim/server");

const JUMP = 12;
const K = 75;
const stateOf = (sim) => JSON.parse(sim.game.request("GET /state HTTP/1.1\r\nX-TavrinUI-Client: tests\r\n\r\n").toString("latin1").split("\r\n\r\n")[1]);

const SIDES = {
    plugin: async () => {
        const game = await Game.start(path.join(BUILD, "sim-tests", "hidden-page-plugin"));
        return {
            address: game.pauseAddress(), state: () => game.state(), log: () => game.log(), close: () => game.close(),
            // Another tab in front hides the page, as the host hides its browser.
            shown: async () => undefined,
            hide: async (browser) => {
                const other = await browser.openPage("about:blank", { newWindow: false });
                return () => browser.send("Target.closeTarget", { targetId: other.targetId });
            },
            show: async (browser, pause, hidden) => {
                await browser.send("Target.activateTarget", { targetId: pause.targetId });
                return hidden;
            },
        };
    },
    simulator: async () => {
        const sim = await startSimulator({ pagesPort: 0 });
        const menu = async (open) => {
            await expect.poll(() => (sim.status().browsers.pause || {}).ready).toBe(true);
            await sim.control(open ? "open-menu" : "close-menu");
        };
        return {
            address: sim.url("pause/index.html"),
            state: async () => stateOf(sim),
            log: () => sim.transcript.filter((line) => line.startsWith("log  ")).map((line) => line.slice(5)),
            close: () => sim.close(),
            // The simulator shows a pause page opened on its own while the game's menu is open.
            shown: () => menu(true),
            hide: async () => {
                await menu(false);
                return async () => undefined;
            },
            show: async (browser, pause, hidden) => {
                await menu(true);
                return hidden;
            },
        };
    },
};

// Each change a page may ask for, as the client's call in the page.
const CHANGES = [
    ["setting", "TavrinBridge.changeSetting('brightness', 33)"],
    ["binding", `TavrinBridge.bindKey(${JUMP}, 0, ${K})`],
    ["preference", "TavrinBridge.setPreference('uiScale', 115)"],
    ["reset", "TavrinBridge.sendAction('reset_controls')"],
];

/** Runs every change in the page at once; each gives "done" or its error's code and status. */
const askAll = () => `(function () {
    window.warnings = [];
    const warn = console.warn;
    console.warn = function (line) { window.warnings.push(String(line)); warn.apply(console, arguments); };
    return Promise.all([${CHANGES.map(([, call]) => call).join(", ")}].map(function (asked) {
        return asked.then(function () { return "done"; }, function (error) { return error.code + " " + error.status; });
    }));
})()`;

/** What a hidden page's changes came to on one side, then the same setting asked for with the page shown. */
async function outcomeOn(side) {
    const browser = await Cdp.launch();
    try {
        const pause = await browser.openPage("about:blank", { newWindow: false });
        await browser.send("Page.navigate", { url: side.address }, pause.sessionId);
        await side.shown();
        // The game's first start-up under a busy machine can take its time.
        await expect.poll(() => browser.evaluate(pause.sessionId, "typeof TavrinBridge === 'object' && TavrinBridge.lastState() !== null"),
            { timeout: 30000 }).toBe(true);
        const before = await side.state();
        const unhide = await side.hide(browser, pause); // the menu closed: the page is hidden
        await expect.poll(() => browser.evaluate(pause.sessionId, "document.hidden")).toBe(true);

        const answers = await browser.evaluate(pause.sessionId, askAll());
        const warnings = await browser.evaluate(pause.sessionId, "window.warnings");
        const after = await side.state();
        const sent = side.log().filter((line) => /^\[BRIDGE\] GET \/(setting|bind|preference|action\?name=reset_controls)/.test(line));

        await side.show(browser, pause);
        await expect.poll(() => browser.evaluate(pause.sessionId, "document.hidden")).toBe(false);
        const shown = await browser.evaluate(pause.sessionId, "TavrinBridge.changeSetting('brightness', 33)");
        await unhide();
        return {
            hidden: {
                answers: Object.fromEntries(CHANGES.map(([name], index) => [name, answers[index]])),
                warned: warnings.filter((line) => line.includes("was not sent: the page is hidden")).length,
                sent,
                unchanged: JSON.stringify(after.settings) === JSON.stringify(before.settings)
                    && JSON.stringify(after.bindings) === JSON.stringify(before.bindings)
                    && JSON.stringify(after.preferences) === JSON.stringify(before.preferences),
            },
            shown,
        };
    } finally {
        await browser.close();
    }
}

test("a hidden page's changes are refused before they are sent, alike on the simulator and the plug-in", async () => {
    const outcomes = {};
    for (const [name, start] of Object.entries(SIDES)) {
        const side = await start();
        try {
            outcomes[name] = await outcomeOn(side);
        } finally {
            await side.close();
        }
    }
    expect(outcomes.plugin).toEqual({
        hidden: {
            answers: { setting: "aborted 0", binding: "aborted 0", preference: "aborted 0", reset: "aborted 0" },
            warned: CHANGES.length,
            sent: [],
            unchanged: true,
        },
        shown: 32, // the game keeps 33 % as 32
    });
    expect(outcomes.simulator).toEqual(outcomes.plugin);
});
