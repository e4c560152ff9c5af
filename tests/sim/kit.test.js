// The page-author kit as an author gets it: unpacked into an empty folder, `npm install` and
// `npm start` with nothing but Node.js, and the example pause page in a browser against it. The kit
// is TAVRIN_PAGEKIT (check-package.sh gives the one package.sh wrote) or one written for the test.
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const http = require("http");
const path = require("path");
const { test, expect } = require("@playwright/test");
const { BRIDGE_PORT } = require("../../sim/server");
const { BUILD, ROOT } = require("../pages/support/game");

const VERSION = fs.readFileSync(path.join(ROOT, "VERSION"), "utf8").trim();
const NPM = process.platform === "win32" ? "npm.cmd" : "npm";

function kitArchive() {
    if (process.env.TAVRIN_PAGEKIT) return path.resolve(process.env.TAVRIN_PAGEKIT);
    const out = path.join(BUILD, "sim-tests", "kit-dist");
    execFileSync("python3", [path.join(ROOT, "scripts", "package.py"), "--kit-only", "--wasm", path.join(BUILD, "sim", "tavrin_sim.wasm"), "--out", out]);
    return path.join(out, `tavrinui-pagekit-${VERSION}.zip`);
}

/** The state document, asked as a tool asks. */
function bridgeState() {
    return new Promise((resolve, reject) => {
        http.get({ host: "127.0.0.1", port: BRIDGE_PORT, path: "/state", headers: { "X-TavrinUI-Client": "tests" } }, (answer) => {
            let body = "";
            answer.on("data", (chunk) => { body += chunk; });
            answer.on("end", () => resolve(JSON.parse(body)));
        }).on("error", reject);
    });
}

test("the page-author kit: unpacked, installed and started with Node alone, the example in a browser", async ({ page }) => {
    const folder = path.join(BUILD, "sim-tests", "kit-folder");
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    execFileSync("python3", ["-m", "zipfile", "-e", kitArchive(), folder]);
    const kit = path.join(folder, `tavrinui-pagekit-${VERSION}`);
    expect(JSON.parse(fs.readFileSync(path.join(kit, "package.json"), "utf8")).version).toBe(VERSION);
    expect(fs.readFileSync(path.join(kit, "README.md"), "utf8")).toContain(`TavrinUI page-author kit ${VERSION}`);

    // Nothing to fetch: the install works without a network.
    execFileSync(NPM, ["install", "--offline", "--no-audit", "--no-fund"], { cwd: kit, stdio: "pipe" });

    const sim = spawn(NPM, ["start", "--", "--port", "0"], { cwd: kit, detached: true, stdio: ["pipe", "pipe", "pipe"] });
    let output = "";
    sim.stdout.on("data", (chunk) => { output += chunk; });
    sim.stderr.on("data", (chunk) => { output += chunk; });
    try {
        await expect.poll(() => output, { timeout: 30000 }).toMatch(/sim {2}pages and control panel: http:\/\/127\.0\.0\.1:\d+\//);
        const origin = /sim {2}pages and control panel: (http:\/\/127\.0\.0\.1:\d+)\//.exec(output)[1];
        expect(output).not.toContain("changed since the simulator was built");

        await page.goto(`${origin}/pause/index.html`);
        // The player presses ESC (typed at the kit's terminal) once the pause browser is ready.
        await expect.poll(async () => {
            sim.stdin.write("open\n");
            return (await bridgeState()).menuOpen;
        }, { intervals: [500] }).toBe(true);
        await expect(page.locator("#continue")).toBeFocused();
        await page.click("#continue");
        await expect.poll(async () => (await bridgeState()).menuOpen).toBe(false);
        await expect.poll(() => output).toContain("log  [BRIDGE] Action: CONTINUE accepted");
    } finally {
        process.kill(-sim.pid, "SIGTERM");
        await new Promise((resolve) => (sim.exitCode !== null ? resolve() : sim.once("exit", resolve)));
    }
});
