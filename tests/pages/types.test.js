// The pages' type check (tsc over pages/ with the bridge client's declarations, as
// scripts/pages-lint.sh runs it): the shipped pages pass, and each mistake in a small fixture fails.
// Plain Node: no game and no browser.
const { execFile } = require("child_process");
const fs = require("fs");
const path = require("path");
const { test, expect } = require("@playwright/test");
const { ROOT } = require("./support/game");

const FIXTURE = path.join(__dirname, "fixtures", "types");

/** The string literals of a union type declared in the client's declarations (`type Name = "a" | "b"`). */
function declaredUnion(typeName) {
    const ts = require("typescript");
    const file = path.join(ROOT, "pages", "lib", "tavrin-bridge.d.ts");
    const source = ts.createSourceFile(file, fs.readFileSync(file, "utf8"), ts.ScriptTarget.ES2018, true);
    let found = null;
    const visit = (node) => {
        if (ts.isTypeAliasDeclaration(node) && node.name.text === typeName) found = node.type;
        ts.forEachChild(node, visit);
    };
    visit(source);
    if (!found) throw new Error(`no type ${typeName} in ${file}`);
    const members = ts.isUnionTypeNode(found) ? found.types : [found];
    // An open union ends with `(string & {})`: only its literals are named.
    const literals = members.filter((member) => !ts.isParenthesizedTypeNode(member));
    return literals.map((member) => {
        if (!ts.isLiteralTypeNode(member) || !ts.isStringLiteral(member.literal)) throw new Error(`${typeName}: not a string literal`);
        return member.literal.text;
    });
}

/** The quoted strings of the C/C++ or JavaScript text between `start` and the next `end`. */
function quotedIn(file, start, end) {
    const text = fs.readFileSync(path.join(ROOT, file), "utf8");
    const from = text.indexOf(start);
    if (from < 0) throw new Error(`${start} not found in ${file}`);
    const block = text.slice(from + start.length, text.indexOf(end, from + start.length));
    return [...block.matchAll(/"([^"\\]*)"/g)].map((match) => match[1]);
}

const sorted = (list) => [...list].sort();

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

    // The names are typed once in the declarations and held by the plug-in (setting names) or the
    // pages' table (the shipped languages, which the declarations name): they must not drift.
    test("the declared setting names are the plug-in's, and the named language tags the shipped ones", () => {
        const catalogue = quotedIn("src/core/setting_names.cpp", "SETTING_NAMES[SETTING_COUNT] = {", "};");
        expect(catalogue).toContain("resolutionMode");
        expect(sorted(declaredUnion("SettingName"))).toEqual(sorted(catalogue));
        const shipped = quotedIn("pages/lang/languages.js", "const LANGUAGES = [", "];").filter((_, i) => i % 3 === 0);
        expect(shipped).toContain("pt-BR");
        expect(sorted(declaredUnion("LanguageTag"))).toEqual(sorted(shipped));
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
