// The page-author kit as an author gets it: unpacked into an empty folder, installed with npm, and
// every command of its guide (docs/pages.md in the kit) run in the order the guide gives them; then
// the doctor on pages with the mistakes authors make, each said at the author's file and line. The
// kit is TAVRIN_PAGEKIT (check-package.sh gives the one package.sh wrote) or one written for the test.
const { spawn, execFileSync, spawnSync } = require("child_process");
const fs = require("fs");
const http = require("http");
const path = require("path");
const { test, expect } = require("@playwright/test");
const { BRIDGE_PORT } = require("../../sim/server");
const { BUILD, ROOT } = require("../pages/support/game");

const VERSION = fs.readFileSync(path.join(ROOT, "VERSION"), "utf8").trim();
const NPM = process.platform === "win32" ? "npm.cmd" : "npm";
// The packages come from npm's cache when it has them (the repository's own install filled it).
const NPM_ENV = { ...process.env, npm_config_prefer_offline: "true", npm_config_audit: "false", npm_config_fund: "false" };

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

/** The commands of the guide's sh blocks, each once, in the order they first appear. */
function guideCommands(guide) {
    const commands = [];
    for (const [, block] of guide.matchAll(/```sh\n([\s\S]*?)```/g)) {
        for (const line of block.split("\n")) {
            const command = line.replace(/\s+#.*$/, "").trim();
            if (command && !commands.includes(command)) commands.push(command);
        }
    }
    return commands;
}

/** Runs an npm command of the guide in the kit's folder; its exit code and output. */
function run(kit, command) {
    const [, ...args] = command.split(/\s+/);
    const result = spawnSync(NPM, args, { cwd: kit, env: NPM_ENV, encoding: "utf8", timeout: 300000 });
    return { code: result.status, output: `${result.stdout}${result.stderr}` };
}

/** npm start's simulator, with the guide's example in a browser: the menu opens, Continue closes it. */
async function tryTheSimulator(kit, command, page) {
    const [, ...args] = command.split(/\s+/);
    const sim = spawn(NPM, [...args, ...(args.includes("--") ? [] : ["--"]), "--port", "0"], { cwd: kit, detached: true, stdio: ["pipe", "pipe", "pipe"] });
    let output = "";
    sim.stdout.on("data", (chunk) => { output += chunk; });
    sim.stderr.on("data", (chunk) => { output += chunk; });
    try {
        await expect.poll(() => output, { timeout: 30000 }).toMatch(/sim {2}pages and control panel: http:\/\/127\.0\.0\.1:\d+\//);
        await expect.poll(() => output).toMatch(/sim {2}the pause page alone, as the plug-in opens it: (\S+)/);
        expect(output).not.toContain("changed since the simulator was built");
        await page.goto(/sim {2}the pause page alone, as the plug-in opens it: (\S+)/.exec(output)[1]);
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
}

/** A copy of the kit's example as another folder of the kit, with `edit` applied to its files. */
function mistakesPage(kit, name, edits) {
    const folder = path.join(kit, name);
    fs.cpSync(path.join(kit, "pages", "pause"), path.join(folder, "pause"), { recursive: true });
    for (const [file, edit] of Object.entries(edits)) {
        const target = path.join(folder, "pause", file);
        fs.writeFileSync(target, edit(fs.readFileSync(target, "utf8")));
    }
    return folder;
}

const append = (line) => (text) => `${text.replace(/\n*$/, "\n")}${line}\n`;
const lineOf = (folder, file, marker) => {
    const lines = fs.readFileSync(path.join(folder, "pause", file), "utf8").split("\n");
    return `${path.basename(folder)}/pause/${file}:${marker === null ? 1 : lines.findIndex((line) => line.includes(marker)) + 1}`;
};

test("the page-author kit: unpacked, installed, and every command of its guide run in order", async ({ page }) => {
    const folder = path.join(BUILD, "sim-tests", "kit-folder");
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    execFileSync("python3", ["-m", "zipfile", "-e", kitArchive(), folder]);
    const kit = path.join(folder, `tavrinui-pagekit-${VERSION}`);
    expect(JSON.parse(fs.readFileSync(path.join(kit, "package.json"), "utf8")).version).toBe(VERSION);
    expect(fs.readFileSync(path.join(kit, "README.md"), "utf8")).toContain(`TavrinUI page-author kit ${VERSION}`);

    const guide = fs.readFileSync(path.join(kit, "docs", "pages.md"), "utf8");
    // Every path the guide names in backticks that looks like one of the kit's is in the kit.
    const named = [...guide.matchAll(/`((?:pages|docs|sim|scripts)\/[\w./-]*)`/g)].map((match) => match[1]);
    expect(named.filter((name) => !fs.existsSync(path.join(kit, name)))).toEqual([]);
    expect(guide).not.toMatch(/run\.sh|build\/my-pages|examples\/|tests\/|pages-lint/);

    const commands = guideCommands(guide);
    expect(commands[0]).toBe("npm install");
    expect(commands.filter((command) => !command.startsWith("npm "))).toEqual([]);
    for (const command of commands) {
        await test.step(command, async () => {
            if (/^npm start\b/.test(command)) return tryTheSimulator(kit, command, page);
            const { code, output } = run(kit, command);
            expect(code, output).toBe(0);
            if (command.startsWith("npm run check")) expect(output).toContain("no problems found");
            if (command.startsWith("npm run check")) expect(output).not.toContain("skipped");
            if (command.startsWith("npm run shot")) {
                const shots = fs.readdirSync(path.join(kit, "shots")).filter((name) => name.startsWith("options-"));
                expect(shots.length).toBe(2 * 2 * 4);
                expect(shots).toContain("options-1920x1080-130-pt-BR.png");
            }
            if (command.startsWith("npm run package")) {
                const game = path.join(folder, "game");
                fs.mkdirSync(game, { recursive: true });
                execFileSync("python3", ["-m", "zipfile", "-e", path.join(kit, "myserver-pause-page.zip"), game]);
                execFileSync("sha256sum", ["--check", "--quiet", "cef/pause/SHA256SUMS"], { cwd: game });
                expect(fs.existsSync(path.join(game, "cef", "pause", "jsconfig.json"))).toBe(false);
                expect(fs.readFileSync(path.join(game, "myserver-INSTALL.txt"), "utf8")).toContain("cef/pause-tavrinui");
            }
            return undefined;
        });
    }

    // The mistakes authors make, each at the author's file and line: what Chromium 72 cannot run
    // and names the plug-in does not know in one page, a change sent at load (the pause page loads
    // hidden) in another.
    const wrong = mistakesPage(kit, "wrong", {
        "pause.js": (text) => append("var width = window.innerWidth ?? 800;")(append("var hidden = document.body?.hidden;")(
            text.replace('sendAction("continue")', 'sendAction("contine")').replace('"brightness", {', '"Brightness", {'))),
        "pause.css": append("input { accent-color: #c33; }"),
        "index.html": (text) => text.replace('<meta name="tavrinui-bridge" content="secret">\n', ""),
    });
    const found = run(kit, "npm run check -- wrong");
    expect(found.code, found.output).toBe(1);
    for (const [file, marker, says] of [
        ["pause.js", "?.hidden", "optional chaining (a?.b) came in Chromium 80"],
        ["pause.js", "??", "the ?? operator came in Chromium 80"],
        ["pause.js", '"contine"', 'TavrinUI: "contine" is not an action name (did you mean "continue"?)'],
        ["pause.js", '"Brightness"', 'TavrinUI: "Brightness" is not a setting name (did you mean "brightness"?)'],
        ["pause.css", "accent-color", "accent-color came in Chromium 93"],
        ["index.html", null, "TavrinUI: the pause page does not declare the bridge secret"],
    ]) {
        expect(found.output).toContain(`${lineOf(wrong, file, marker)}: ${says}`);
    }
    const eager = mistakesPage(kit, "eager", { "pause.js": append('TavrinBridge.changeSetting("brightness", 40).catch(function () {});') });
    const early = run(kit, "npm run check -- eager");
    expect(early.code, early.output).toBe(1);
    expect(early.output).toContain(`${lineOf(eager, "pause.js", "changeSetting(\"brightness\", 40)")}: TavrinUI: the setting "brightness" was not sent: the page is hidden`);
});
