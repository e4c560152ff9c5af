// The simulator as a page author's dev loop: a saved file reloads the pages that use it while the
// game (and the menu) stay as they are, what a page says reaches the terminal with its file and
// line, a page refused for its origin is told where a pause page must live, and editors' scratch
// files are not saves.
const fs = require("fs");
const http = require("http");
const path = require("path");
const base = require("@playwright/test");
const { startSimulator, BRIDGE_PORT } = require("../../sim/server");
const { isEditorScratch } = require("../../sim/saved-files");
const { BUILD, ROOT } = require("../pages/support/game");
const { EXAMPLE } = require("../pages/support/example-pages");

const { expect } = base;
const stateOf = (sim) => JSON.parse(sim.game.request("GET /state HTTP/1.1\r\nX-TavrinUI-Client: tests\r\n\r\n").toString("latin1").split("\r\n\r\n")[1]);

// A page that says one of everything: console lines, a rejected promise nobody handles, an uncaught
// error, one line said five times, and a script that is not there.
const PROBE_PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title></head>
<body>
<script src="probe.js"></script>
<script src="missing.js"></script>
</body></html>
`;
const PROBE_SCRIPT = [
    'console.log("ready", 42, { menu: true });',
    'console.warn("careful");',
    'Promise.reject(new Error("nobody waits"));',
    'setTimeout(function () { throw new TypeError("boom"); }, 0);',
    'for (var i = 0; i < 5; i++) console.log("again");',
    'setTimeout(function () { console.log("done"); }, 10);',
].join("\n");

/** The example laid out as an author's folder of real files (saved into by the tests). */
function authorFolder(name) {
    const folder = path.join(BUILD, "sim-tests", name);
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    fs.cpSync(path.join(ROOT, "pages", "lib"), path.join(folder, "lib"), { recursive: true });
    fs.cpSync(path.join(ROOT, "pages", "lang"), path.join(folder, "lang"), { recursive: true });
    fs.cpSync(EXAMPLE, path.join(folder, "pause"), { recursive: true });
    fs.mkdirSync(path.join(folder, "probe"));
    fs.writeFileSync(path.join(folder, "probe", "index.html"), PROBE_PAGE);
    fs.writeFileSync(path.join(folder, "probe", "probe.js"), PROBE_SCRIPT);
    return folder;
}

const test = base.test.extend({
    folder: async ({}, use, testInfo) => use(authorFolder(`dev-loop-${testInfo.workerIndex}`)),
    sim: async ({ folder }, use) => {
        const sim = await startSimulator({ pagesPort: 0, pagesFrom: folder });
        try {
            await use(sim);
        } finally {
            await sim.close();
        }
    },
});

/** Whether the page has been loaded anew since `mark` set its marker. */
const reloadedSince = (page) => page.evaluate(() => window.beforeTheSave === undefined).catch(() => false);
const mark = (page) => page.evaluate(() => { window.beforeTheSave = true; });

test("a saved file reloads the pages that use it; the game and its open menu stay as they are", async ({ sim, folder, page }) => {
    await page.goto(sim.url("pause/index.html"));
    await expect.poll(() => (sim.status().browsers.pause || {}).ready).toBe(true);
    await sim.control("open-menu");
    await expect(page.locator("#continue")).toBeFocused();
    await page.click("#open-options");
    await sim.control("setting", { name: "brightness", value: "33" });
    await expect.poll(() => stateOf(sim).settings.brightness).toBe(32);

    // Saved as `sed -i` saves: a scratch file beside it, renamed over it.
    await mark(page);
    const css = path.join(folder, "pause", "pause.css");
    const scratch = path.join(folder, "pause", "sedK3x9Qa");
    fs.writeFileSync(scratch, fs.readFileSync(css, "utf8") + "\n#message { color: #ffd75e; }\n");
    fs.renameSync(scratch, css);
    await expect.poll(() => reloadedSince(page)).toBe(true);
    await expect.poll(() => sim.transcript).toContain("pause reloads (saved pause/pause.css)");
    expect(sim.transcript.filter((line) => line.startsWith("sim  saved "))).toEqual(["sim  saved pause/pause.css: the pages that use it reload"]);

    // The menu is still open and the game kept the change: the page starts in its main view.
    await expect(page.locator("#continue")).toBeVisible();
    expect(sim.status().browsers.pause.hidden).toBe(false);
    expect(stateOf(sim)).toMatchObject({ menuOpen: true, menuGeneration: 1, settings: { brightness: 32 } });

    // A shared file reloads every page that loaded it (here the language file).
    await mark(page);
    fs.appendFileSync(path.join(folder, "lang", "en.js"), "\n");
    await expect.poll(() => reloadedSince(page)).toBe(true);
    await expect.poll(() => sim.transcript).toContain("pause reloads (saved lang/en.js)");
});

test("what a page says reaches the terminal, tagged with the page and its file and line", async ({ sim, page }) => {
    await page.goto(sim.url("probe/index.html"));
    await expect.poll(() => sim.transcript).toContain("probe (4 more of the line before)");
    for (const line of [
        'probe console.log: ready 42 {"menu":true} (probe/probe.js:1)',
        "probe console.warn: careful (probe/probe.js:2)",
        "probe uncaught (in promise) Error: nobody waits (probe/probe.js:3)",
        "probe uncaught TypeError: boom (probe/probe.js:4)",
        "probe console.log: again (probe/probe.js:5)",
        "probe console.log: done (probe/probe.js:6)",
        "probe did not load: probe/missing.js",
    ]) {
        expect(sim.transcript).toContain(line);
    }
    expect(sim.transcript.filter((line) => line.includes("console.log: again"))).toHaveLength(1);
});

/** A GET to the bridge as a page of `origin` sends it (with a query, if given); resolves with the status. */
function askAs(origin, query) {
    return new Promise((resolve, reject) => {
        const target = query ? `/state?${query}` : "/state";
        const request = http.get({ host: "127.0.0.1", port: BRIDGE_PORT, path: target, headers: { Origin: origin } }, (answer) => {
            answer.resume();
            answer.on("end", () => resolve(answer.statusCode));
        });
        request.on("error", reject);
    });
}

test("a page refused for its origin is told once where a pause page must live", async ({ sim }) => {
    const misplaced = "http://localhost:5500"; // an editor's own preview server
    expect([await askAs(misplaced), await askAs(misplaced), await askAs("null"), await askAs(sim.origin),
        await askAs(sim.origin, `secret=${sim.game.secret()}`)]).toEqual([403, 403, 403, 403, 200]);
    const advice = sim.transcript.filter((line) => line.startsWith("sim  warning: TavrinUI: "));
    expect(advice).toHaveLength(2);
    expect(advice[0]).toContain(`the bridge takes no requests from this page's origin (${misplaced})`);
    expect(advice[1]).toContain("this file page does not carry this run's secret");
    expect(advice[0]).toContain("A pause page must live in the game folder's cef/pause/");
    for (const line of advice) expect(line).toContain(`Your pages here: ${sim.origin}/pause/index.html`);
});

test("editors' scratch files are not saves", () => {
    const scratch = [
        "sedK3x9Qa", "pause/sed0aZ19b", // sed -i
        ".pause.js.swp", ".pause.js.swo", ".pause.js.swx", "pause.js~", "4913", // vim
        "#pause.js#", ".#pause.js", // emacs
        "pause.js___jb_tmp___", "pause.js___jb_old___", // JetBrains
        ".goutputstream-ZK31QW", "pause.css.kate-swp", "upload.tmp",
    ];
    const pages = ["pause/pause.js", "index.html", "lang/pt-BR.js", "sedan.css", "sed.js", "swap.js", "4913.js",
        "pause/#id.css", "notes.swp.js", "lib/tavrin-bridge.d.ts"];
    expect(scratch.filter((name) => !isEditorScratch(name))).toEqual([]);
    expect(pages.filter((name) => isEditorScratch(name))).toEqual([]);
});
