// The docs against the tree: every link between the docs lands, every file docs/recipes.md names
// exists, and each list a recipe walks through (the settings, the actions, the refusal reasons, the
// log's tags, the languages, the exports and imports) is the same in every file it names as in the
// one place that holds it. Plain Node: no game and no browser.
const fs = require("fs");
const path = require("path");
const { test, expect } = require("@playwright/test");
const { ROOT } = require("./support/game");

const read = (file) => fs.readFileSync(path.join(ROOT, file), "utf8");
const sorted = (list) => [...list].sort();

/** The text between `start` and the next `end` in a file; the test fails when `start` is not there. */
function block(file, start, end) {
    const text = read(file);
    const from = text.indexOf(start);
    if (from < 0) throw new Error(`${start} not found in ${file}`);
    const to = text.indexOf(end, from + start.length);
    return text.slice(from + start.length, to < 0 ? undefined : to);
}

const quoted = (text) => [...text.matchAll(/"([^"\\]*)"/g)].map((match) => match[1]);

/** Every file below a folder of the repository, as paths from its root. */
function filesUnder(dir) {
    return fs.readdirSync(path.join(ROOT, dir), { withFileTypes: true }).flatMap((entry) => {
        const relative = path.posix.join(dir, entry.name);
        return entry.isDirectory() ? filesUnder(relative) : [relative];
    });
}

/** A test file by its name, wherever in tests/ it lives. */
function testFile(name) {
    const found = filesUnder("tests").filter((file) => path.posix.basename(file) === name);
    if (found.length !== 1) throw new Error(`${name}: ${found.length} files of that name in tests/`);
    return found[0];
}

/** GitHub's anchor for a heading. */
function anchorOf(heading) {
    return heading.trim().toLowerCase().replace(/[^\p{L}\p{N} _-]/gu, "").replace(/ /g, "-");
}

const DOCS = ["README.md", ...fs.readdirSync(path.join(ROOT, "docs")).filter((name) => name.endsWith(".md")).map((name) => `docs/${name}`)];

test.describe("the docs", () => {
    test("every link between them lands on a file and a heading that exist", () => {
        const broken = [];
        for (const doc of DOCS) {
            const text = read(doc).replace(/```[\s\S]*?```/g, "");
            for (const [, target] of text.matchAll(/\]\(([^)\s]+)\)/g)) {
                if (/^[a-z]+:/.test(target)) continue;
                const [file, anchor] = target.split("#");
                const resolved = file ? path.posix.normalize(path.posix.join(path.posix.dirname(doc), file)) : doc;
                if (!fs.existsSync(path.join(ROOT, resolved))) {
                    broken.push(`${doc}: ${target} (no file)`);
                } else if (anchor) {
                    const headings = [...read(resolved).matchAll(/^#+ (.*)$/gm)].map((match) => anchorOf(match[1]));
                    if (!headings.includes(anchor)) broken.push(`${doc}: ${target} (no such heading)`);
                }
            }
        }
        expect(broken).toEqual([]);
    });

    // The README's map and the recipes: the files they name, and each name they place in a file.
    for (const doc of ["README.md", "docs/recipes.md", "docs/architecture.md"]) {
        test(`every file ${doc} names exists, with what it says is there`, () => {
            const text = read(doc);
            const named = [...text.matchAll(/`([^`\s]+)`/g)].map((match) => match[1])
                .filter((token) => /^(src|pages|gamehost|sim|tests|scripts|docs|packaging|examples|fuzz|cmake)\/[\w./-]+$/.test(token))
                // A file a recipe asks for (pages/lang/TAG.js) is named by a placeholder in capitals.
                .filter((token) => !/(^|\/)[A-Z]{3,}\.\w+$/.test(token));
            expect(named.length).toBeGreaterThan(10);
            expect(named.filter((file) => !fs.existsSync(path.join(ROOT, file)))).toEqual([]);
            const placed = [...text.matchAll(/`([A-Za-z_]\w*)`\s+in\s+`([\w./-]+\.\w+)`/g)];
            expect(placed.length).toBeGreaterThan(2);
            expect(placed.filter(([, name, file]) => !new RegExp(`\\b${name}\\b`).test(read(file))).map((m) => `${m[1]} in ${m[2]}`)).toEqual([]);
        });
    }
});

test.describe("the recipes' lists agree with the one place that holds each", () => {
    test("a setting: the catalogue's names in every file the recipe names", () => {
        const names = quoted(block("src/core/setting_names.cpp", "SETTING_NAMES[SETTING_COUNT] = {", "};"));
        expect(names).toContain("brightness");
        expect(Number(/SETTING_COUNT = (\d+);/.exec(read("src/core/setting_names.h"))[1])).toBe(names.length);

        // The native catalogue, row for row in the same order, each row's name in its comment.
        const rows = [...block("src/native/settings_catalogue.cpp", "SETTINGS[SETTING_COUNT] = {", "};")
            .matchAll(/\{(0x[0-9A-Fa-f]+),.*\/\/ (\w+)/g)];
        expect(rows.map((row) => row[2])).toEqual(names);
        const addresses = rows.map((row) => Number(row[1]));

        const client = [...block("pages/lib/tavrin-bridge.js", "const SETTINGS = Object.freeze([", "].map(").matchAll(/\["(\w+)",/g)].map((m) => m[1]);
        expect(sorted(client)).toEqual(sorted(names));

        const declarations = read("pages/lib/tavrin-bridge.d.ts");
        const members = (name) => [...block("pages/lib/tavrin-bridge.d.ts", `interface ${name} {`, "\n    }").replace(/\/\*[\s\S]*?\*\//g, "")
            .matchAll(/^\s*(\w+)\??\s*:/gm)].map((match) => match[1]);
        expect(declarations).toContain("interface GameSettings {");
        const reportedOnly = ["resolutionWidth", "resolutionHeight", "resolutionOptions"];
        expect(sorted(members("GameSettings").filter((name) => !reportedOnly.includes(name)))).toEqual(sorted(names));

        // Each language's labels, and the translators' context: "setting.NAME" for the settings and the preferences.
        const preferences = members("PreferenceValues");
        expect(preferences).toContain("language");
        const settingKeys = (keys) => sorted(keys.filter((key) => /^setting\.\w+$/.test(key)).map((key) => key.slice(8))
            .filter((name) => !preferences.includes(name)));
        const languageFiles = fs.readdirSync(path.join(ROOT, "pages", "lang")).filter((file) => file.endsWith(".js") && file !== "languages.js");
        for (const file of languageFiles) {
            const keys = [...read(`pages/lang/${file}`).matchAll(/^\s*"([\w.]+)":/gm)].map((m) => m[1]);
            expect(settingKeys(keys), `pages/lang/${file}`).toEqual(sorted(names));
        }
        const context = Object.keys(JSON.parse(read("pages/lang/context.json")).texts).flatMap((key) => key.split(/,\s*/));
        expect(settingKeys(context), "pages/lang/context.json").toEqual(sorted(names));

        // The tests' tables.
        const contract = [...block("tests/sim/contract.test.js", "const SETTING_VALUES = {", "\n};").matchAll(/(\w+): /g)].map((m) => m[1]);
        expect(sorted(contract), "tests/sim/contract.test.js").toEqual(sorted(names));
        const features = read(testFile("native_features_tests.cpp"));
        const image = block(testFile("native_features_tests.cpp"), "void knownMemoryImage() {", "\n}");
        expect(names.filter((name) => !features.includes(`\\"${name}\\":`)), "the expected state document").toEqual([]);
        expect(names.filter((_, i) => !new RegExp(`poke<\\w+>\\(0x${addresses[i].toString(16)}, `, "i").test(image)), "knownMemoryImage").toEqual([]);

        // The game's stand-ins hold a value at every setting's address.
        for (const file of ["gamehost/gamesim.cpp", "sim/native/game.cpp"]) {
            const written = [...block(file, "void writeSettings() {", "\n}").matchAll(/at<\w+>\((0x[0-9A-Fa-f]+)\)/g)].map((m) => Number(m[1]));
            expect(addresses.filter((address) => !written.includes(address)).map((a) => a.toString(16)), file).toEqual([]);
        }
    });

    test("an action: the bridge's actions in the client, its types and the tests", () => {
        const queued = [...block("src/bridge/routes.cpp", "QUEUED_ACTIONS[] = {", "};").matchAll(/\{"(\w+)", (\w+),/g)];
        const immediate = [...block("src/bridge/routes.cpp", "IMMEDIATE_ACTIONS[] = {", "};").matchAll(/\{"(\w+)",/g)].map((m) => m[1]);
        const names = [...queued.map((m) => m[1]), ...immediate];
        expect(names).toContain("continue");
        expect(sorted(quoted(block("pages/lib/tavrin-bridge.js", "const ACTION_NAMES = Object.freeze([", "]);")))).toEqual(sorted(names));
        const declared = quoted(block("pages/lib/tavrin-bridge.d.ts", "type ActionName =", ";").replace(/\/\*[\s\S]*?\*\//g, ""));
        expect(sorted(declared)).toEqual(sorted(names));

        const dispatcher = read("src/plugin/dispatcher.cpp");
        expect(queued.filter(([, , kind]) => !dispatcher.includes(`case ${kind}:`)).map((m) => m[1]), "runCommand's cases").toEqual([]);
        for (const file of ["tests/bridge/route_tests.cpp", "tests/sim/contract.test.js"]) {
            const text = read(file);
            expect(names.filter((name) => !text.includes(`/action?name=${name}`)), file).toEqual([]);
        }
    });

    test("a refusal reason: each of the bridge's reasons is tested and told", () => {
        const rules = block("src/bridge/routes.cpp", "const char* refusalReason(", "\n}\n");
        const reasons = [...rules.matchAll(/"([a-z][^"]*)";/g), ...rules.matchAll(/\? nullptr : "([^"]+)"/g)].map((m) => m[1]);
        reasons.push(/READ_ONLY_REFUSAL = "([^"]+)"/.exec(read("src/bridge/routes.h"))[1]);
        expect(reasons).toContain("origin not allowed");
        expect(reasons).toContain("no accepted Origin and no X-TavrinUI-Client header");
        const routeTests = read("tests/bridge/route_tests.cpp");
        const bridgeDoc = read("docs/bridge.md");
        expect(reasons.filter((reason) => !routeTests.includes(reason)), "tests/bridge/route_tests.cpp").toEqual([]);
        expect(reasons.filter((reason) => !bridgeDoc.includes(`\`${reason}\``)), "docs/bridge.md").toEqual([]);
    });

    test("a log line: the tags the recipe lists are the tags the plug-in writes", () => {
        const used = new Set(filesUnder("src").filter((file) => /\.(cpp|h)$/.test(file))
            .flatMap((file) => [...read(file).matchAll(/"\[([A-Z]+)\]/g)].map((m) => m[1])));
        const listed = [...block("docs/recipes.md", "## A log line", "\n- [ ]").matchAll(/`\[([A-Z]+)\]`/g)].map((m) => m[1]);
        expect(sorted(listed), "the tags docs/recipes.md lists").toEqual(sorted(used));
    });

    test("a language: the table's languages are the files and every test that runs each language", () => {
        const table = quoted(block("pages/lang/languages.js", "const LANGUAGES = [", "];")).filter((_, i) => i % 3 === 0);
        expect(table).toContain("en");
        const files = fs.readdirSync(path.join(ROOT, "pages", "lang")).filter((file) => file.endsWith(".js") && file !== "languages.js")
            .map((file) => file.slice(0, -3));
        expect(sorted(files)).toEqual(sorted(table));
        for (const file of ["tests/pages/layout.test.js", "tests/pages/accessibility.test.js"]) {
            expect(sorted(quoted(block(file, "const LANGUAGES = [", "];"))), file).toEqual(sorted(table));
        }
    });

    test("an export or an import: the DLL's check, its declarations and its callers name the same", () => {
        const exports = read("src/plugin/exports.def").split("EXPORTS")[1].split(/\s+/).filter(Boolean);
        expect(exports).toContain("cef_initialize");
        const check = read("scripts/check-dll.sh");
        expect(sorted(/expected=\$\(printf '%s\\n' ([\w ]+)\)/.exec(check)[1].split(" ")), "scripts/check-dll.sh").toEqual(sorted(exports));
        expect(sorted([...read("src/plugin/exports.h").matchAll(/__cdecl (cef_\w+)\(/g)].map((m) => m[1])), "src/plugin/exports.h").toEqual(sorted(exports));
        expect(sorted([...read("gamehost/host/host_main.cpp").matchAll(/resolve\(&plugin\.\w+, "(\w+)"\)/g)].map((m) => m[1])), "gamehost/host/host_main.cpp").toEqual(sorted(exports));
        const dllTest = read(testFile("plugin_dll_tests.cpp"));
        expect(exports.filter((name) => !dllTest.includes(`"${name}"`)), "plugin_dll_tests.cpp").toEqual([]);

        // The imports the check allows are the libraries the plug-in links, and the C runtime.
        const allowed = /\n\s+([A-Z0-9_|.]+)\) ;;/.exec(check)[1].split("|").map((name) => name.replace(/\.DLL$/, "").toLowerCase());
        const linked = /target_link_libraries\(tavrin PUBLIC ([\w ]+)\)/.exec(read("CMakeLists.txt"))[1].split(" ");
        expect(sorted(allowed), "scripts/check-dll.sh against CMakeLists.txt").toEqual(sorted([...linked, "msvcrt"]));
    });
});
