// The page author's doctor (npm run check -- DIR) on the guide's example page, clean and with one
// mistake at a time: each mistake is said as "file:line: ..." at the line that has it, alone, and
// makes the exit code non-zero. The load in the floor browser runs against the bridge simulator on
// the bridge's port, so CTest runs them in a place of their own (scripts/isolated.sh).
const { execFile } = require("child_process");
const fs = require("fs");
const path = require("path");
const { test, expect } = require("@playwright/test");
const { BUILD, ROOT } = require("../pages/support/game");

const EXAMPLE = path.join(ROOT, "examples", "minimal-pause");
const DOCTOR = path.join(ROOT, "scripts", "check", "doctor.js");
const WORK = path.join(BUILD, "sim-tests", "doctor");

/**
 * A copy of the example as pause/ in a folder of its own (beside the repository's lib/ and lang/
 * when `shared`), with `edit(text)` applied to one of its files.
 */
function examplePage(name, { file, edit } = {}, shared = false) {
    const folder = path.join(WORK, name);
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    fs.cpSync(EXAMPLE, path.join(folder, "pause"), { recursive: true });
    if (shared) {
        fs.symlinkSync(path.join(ROOT, "pages", "lib"), path.join(folder, "lib"));
        fs.symlinkSync(path.join(ROOT, "pages", "lang"), path.join(folder, "lang"));
    }
    if (edit) {
        const target = path.join(folder, "pause", file);
        const before = fs.readFileSync(target, "utf8");
        const after = edit(before);
        if (after === before) throw new Error(`the edit of ${file} changed nothing: the example changed`);
        fs.writeFileSync(target, after);
    }
    return folder;
}

/** Runs the doctor as `npm run check` does, from `folder`; its findings are the "file:line: " lines. */
function runDoctor(folder, args, nodeArgs = []) {
    return new Promise((resolve) => {
        execFile(process.execPath, [...nodeArgs, DOCTOR, ...args], { cwd: ROOT, env: { ...process.env, INIT_CWD: folder } }, (error, stdout, stderr) => {
            resolve({
                code: error ? error.code : 0,
                output: stdout + stderr,
                findings: stdout.split("\n").filter((line) => /^[^\s:]+:\d+: /.test(line)),
            });
        });
    });
}

/** "pause/FILE:LINE" for the line of `file` that holds `marker` (line 1 without a marker). */
function lineOf(folder, file, marker) {
    const lines = fs.readFileSync(path.join(folder, "pause", file), "utf8").split("\n");
    const at = marker === null ? 0 : lines.findIndex((line) => line.includes(marker));
    if (at < 0) throw new Error(`${marker} is not in ${file}`);
    return `pause/${file}:${at + 1}`;
}

const CLIENT_TAG = '<script src="../lib/tavrin-bridge.js"></script>';
const PAGE_TAG = '<script src="pause.js"></script>';
const append = (line) => (text) => `${text.replace(/\n*$/, "\n")}${line}\n`;

// [mistake, file, edit, text on the line the finding points at (null: line 1), what it says]
const MISTAKES = [
    ["optional chaining", "pause.js", append("var hidden = document.body?.hidden;"), "?.hidden", /optional chaining \(a\?\.b\) came in Chromium 80.*write a && a\.b/],
    ["an API Chromium 72 lacks", "pause.js", append("var pairs = Object.fromEntries([]);"), "fromEntries", /Object\.fromEntries\(\) is not supported in Chrome 72/],
    ["a module script", "index.html", (text) => text.replace(PAGE_TAG, '<script type="module" src="pause.js"></script>'), 'type="module"', /a module script \(type="module"\).*make it a classic script/],
    ["the client after the page's script", "index.html", (text) => text.replace(`\n${PAGE_TAG}`, "").replace(CLIENT_TAG, `${PAGE_TAG}\n${CLIENT_TAG}`), PAGE_TAG, /TavrinUI: pause\.js comes before the bridge client in this page, so it runs before TavrinBridge exists.*then the page's own scripts/],
    ["the nullish operator", "pause.js", append("var shown = window.innerWidth ?? 800;"), "??", /the \?\? operator came in Chromium 80.*write \(a !== undefined/],
    ["no secret line", "index.html", (text) => text.replace('<meta name="tavrinui-bridge" content="secret">\n', ""), null, /^[^ ]+ TavrinUI: the pause page does not declare the bridge secret.*Put <meta name="tavrinui-bridge" content="secret"> in the <head>/],
    ["a misspelt action", "pause.js", (text) => text.replace('sendAction("continue")', 'sendAction("contine")'), '"contine"', /TavrinUI: "contine" is not an action name \(did you mean "continue"\?\)/],
    ["an unknown setting", "pause.js", (text) => text.replace('"brightness", {', '"Brightness", {'), '"Brightness"', /TavrinUI: "Brightness" is not a setting name \(did you mean "brightness"\?\)/],
    ["an unknown game action", "pause.js", (text) => text.replace('actionByName("PED_JUMPING")', 'actionByName("PED_JUMP")'), '"PED_JUMP"', /"PED_JUMP" is not a game action name \(did you mean "PED_JUMPING"\?\)/],
    ["a remote font", "pause.css", append("@font-face { font-family: Brand; src: url(https://fonts.example.com/brand.woff2); }"), "https://fonts", /loads https:\/\/fonts\.example\.com\/brand\.woff2 from the network.*relative path/],
    ["CSS that Chromium 72 lacks", "pause.css", append(".panel { display: flex; gap: 4px; }"), "gap:", /"flexbox-gap" is not supported by Chrome 72/],
    ["accent-color", "pause.css", append("input { accent-color: #c33; }"), "accent-color", /accent-color came in Chromium 93/],
];

test.describe("the page author's doctor", () => {
    for (const [mistake, file, edit, marker, says] of MISTAKES) {
        test(`says ${mistake} at its line and fails`, async () => {
            const folder = examplePage(mistake.replace(/\W+/g, "-"), { file, edit });
            const result = await runDoctor(folder, ["pause", "--no-browser"]);
            expect(result.findings, result.output).toEqual([expect.stringMatching(new RegExp(`^${lineOf(folder, file, marker).replace(/\./g, "\\.")}: .*`))]);
            expect(result.findings[0]).toMatch(says);
            expect(result.code).toBe(1);
        });
    }

    test("loads the page in Chromium 72 against the simulator: clean, and with a script that throws at load", async () => {
        const clean = await runDoctor(examplePage("clean", {}, true), ["."]);
        expect(clean.output).not.toContain("skipped");
        expect(clean.findings, clean.output).toEqual([]);
        expect(clean.output).toContain("check: pause: no problems found");
        expect(clean.code).toBe(0);

        const folder = examplePage("throws", { file: "pause.js", edit: append("undefinedHelper();") }, true);
        const throwing = await runDoctor(folder, ["."]);
        expect(throwing.findings, throwing.output).toEqual([
            `${lineOf(folder, "pause.js", "undefinedHelper")}: Uncaught ReferenceError: undefinedHelper is not defined (in Chromium 72): in players' games the script stops here; fix it`,
        ]);
        expect(throwing.code).toBe(1);

        // The pause page loads hidden, as in the game: a change it sends at load is refused, said at
        // the author's line (not the client's).
        const eager = examplePage("eager", { file: "pause.js", edit: append('TavrinBridge.changeSetting("brightness", 40).catch(function () {});') }, true);
        const early = await runDoctor(eager, ["."]);
        expect(early.findings, early.output).toEqual([
            `${lineOf(eager, "pause.js", "changeSetting(\"brightness\", 40)")}: TavrinUI: the setting "brightness" was not sent: the page is hidden (the pause menu is closed; in the game the pause page loads hidden). Change things while the menu is open: from the player's actions, or in onMenuOpened. (in Chromium 72)`,
        ]);
    });

    test("says why the load in Chromium 72 was skipped where the floor browser does not run", async () => {
        const folder = examplePage("elsewhere");
        const preload = path.join(folder, "as-windows.js");
        fs.writeFileSync(preload, 'Object.defineProperty(process, "platform", { value: "win32" });\n');
        const result = await runDoctor(folder, ["pause"], ["--require", preload]);
        expect(result.output).toContain("check: the load in Chromium 72 was skipped: the floor browser (Chromium 72) is built for Linux x64 and this is win32 x64");
        expect(result.findings).toEqual([]);
        expect(result.code).toBe(0);
    });

    test("a folder without a page is said, not crashed on", async () => {
        const folder = path.join(WORK, "empty");
        fs.rmSync(folder, { recursive: true, force: true });
        fs.mkdirSync(folder, { recursive: true });
        for (const dir of [".", "missing"]) {
            const result = await runDoctor(folder, [dir, "--no-browser"]);
            expect(result.output).toMatch(/^check: .*(has no index\.html|is not a folder).*pause page/m);
            expect(result.code).toBe(2);
        }
    });
});
