// An author's mistakes with a pause page, told in words on the page's console, with the real
// plug-in: the page served over http:// from a folder of its own (the bridge refuses its origin),
// and a page script loaded before the bridge client.
const fs = require("fs");
const path = require("path");
const { test, expect } = require("./support/fixtures");
const { BUILD } = require("./support/game");
const { actedLines } = require("./support/helpers");
const { examplePages } = require("./support/example-pages");
const { startStaticServer } = require("../../gamehost/browser/static-server");

/** Every console line of a page, as "type: text". */
function consoleOf(page) {
    const lines = [];
    page.on("console", (message) => lines.push(`${message.type()}: ${message.text()}`));
    page.on("pageerror", (error) => lines.push(`pageerror: ${error.message}`));
    return lines;
}

test.describe("a pause page's mistakes, said on its console", () => {
    test("served over http:// from its own folder: refused as forbidden, and told where a pause page lives", async ({ page, game }) => {
        // As an author serves it: `python -m http.server 8000` in the folder that holds lib/, lang/ and pause/.
        const server = await startStaticServer({ localhost: examplePages(path.join(BUILD, "pages-tests", "served-example")) });
        try {
            const lines = consoleOf(page);
            const origin = `http://localhost:${server.port}`;
            await page.goto(`${origin}/pause/index.html`);
            expect(await page.evaluate(() => TavrinBridge.getState().then(() => "answered",
                (error) => ({ code: error.code, status: error.status })))).toEqual({ code: "forbidden", status: 403 });
            await expect(page.locator("#offline")).toBeVisible();
            await expect.poll(() => game.log().some((line) => line.startsWith("[BRIDGE] Refused: origin not allowed: GET /") &&
                line.endsWith(`(origin=${origin})`))).toBe(true);
            // The page keeps trying; the advice is given once.
            await expect.poll(() => lines.filter((line) => line.includes("cef/pause/")).length).toBe(1);
            const advice = lines.find((line) => line.includes("cef/pause/"));
            expect(advice).toMatch(/^error: /);
            expect(advice).toContain(origin);
            expect(advice).toContain("--pages-from");
            expect(actedLines(game)).toEqual([]);
        } finally {
            await server.close();
        }
    });

    test("a page script loaded before the client: one line names it, after the script's own error", async ({ page }) => {
        const folder = examplePages(path.join(BUILD, "pages-tests", "early-script"));
        // The example with its own script moved up to the head, before the language files and the client.
        const pause = path.join(folder, "pause");
        fs.unlinkSync(pause);
        fs.cpSync(path.join(__dirname, "..", "..", "examples", "minimal-pause"), pause, { recursive: true });
        const html = fs.readFileSync(path.join(pause, "index.html"), "utf8").replace('<script src="pause.js"></script>\n', "");
        fs.writeFileSync(path.join(pause, "index.html"), html.replace("</head>", '<script src="pause.js"></script>\n</head>'));
        const server = await startStaticServer({ localhost: folder });
        try {
            const lines = consoleOf(page);
            await page.goto(`http://localhost:${server.port}/pause/index.html`);
            await expect.poll(() => lines.filter((line) => line.includes("pause.js")).length).toBeGreaterThan(0);
            const early = lines.filter((line) => line.includes("before the bridge client"));
            expect(early).toHaveLength(1);
            // Only the page's own script is named: the language files before the client are where they belong.
            expect(early[0]).toMatch(/^error: TavrinUI: pause\.js comes before the bridge client in this page/);
            // It comes after the script's own failure, which alone says too little.
            const failure = lines.findIndex((line) => line.includes("TavrinBridge is not defined"));
            expect(failure).toBeGreaterThanOrEqual(0);
            expect(lines.indexOf(early[0])).toBeGreaterThan(failure);
        } finally {
            await server.close();
        }
    });
});
