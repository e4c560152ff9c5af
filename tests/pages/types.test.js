// The pages' type check (tsc over pages/ with the bridge client's declarations, as
// scripts/pages-lint.sh runs it): the shipped pages pass, and each mistake in a small fixture fails.
// Plain Node: no game and no browser.
const { execFile } = require("child_process");
const fs = require("fs");
const path = require("path");
const { test, expect } = require("@playwright/test");
const { ROOT } = require("./support/game");

const FIXTURE = path.join(__dirname, "fixtures", "types");

/** Runs tsc on a project; its exit code and the errors it reports as "file(line,column): TSnnnn". */
function typeCheck(project) {
    return new Promise((resolve) => {
        execFile(path.join(ROOT, "node_modules", ".bin", "tsc"), ["-p", project], { cwd: ROOT }, (error, stdout) => {
            const errors = stdout.split("\n").map((line) => /^(.+?)\((\d+),\d+\): error (TS\d+)/.exec(line)).filter(Boolean)
                .map((match) => ({ file: path.basename(match[1]), line: Number(match[2]), code: match[3] }));
            resolve({ status: error ? error.code : 0, errors, output: stdout });
        });
    });
}

test.describe("type check", () => {
    test("the pages and the client pass", async () => {
        const result = await typeCheck("tsconfig.json");
        expect(result.output).toBe("");
        expect(result.status).toBe(0);
    });

    test("each wrong use of the client fails, and only those", async () => {
        const lines = fs.readFileSync(path.join(FIXTURE, "mistakes.js"), "utf8").split("\n");
        const marked = lines.map((line, index) => (/\/\/ error:/.test(line) ? index + 1 : 0)).filter(Boolean);
        expect(marked.length).toBeGreaterThan(0);
        const result = await typeCheck(path.join(FIXTURE, "tsconfig.json"));
        expect(result.status).not.toBe(0);
        expect([...new Set(result.errors.map((error) => error.line))]).toEqual(marked);
        expect(result.errors.every((error) => error.file === "mistakes.js")).toBe(true);
    });
});
