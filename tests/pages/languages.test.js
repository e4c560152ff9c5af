// The language files and the rule that every text players read is in them. Plain Node: no game
// and no browser.
const fs = require("fs");
const os = require("os");
const path = require("path");
const vm = require("vm");
const { test, expect } = require("@playwright/test");
const { ROOT } = require("./support/game");
const { pageTextProblems } = require("./support/check-page-texts");

const LANG = path.join(ROOT, "pages", "lang");

/** Runs languages.js and the given language files as the pages do; the table and what registered. */
function loadLanguages(files) {
    const context = vm.createContext({});
    vm.runInContext(fs.readFileSync(path.join(LANG, "languages.js"), "utf8"), context);
    const registered = {};
    for (const file of files) {
        const before = Object.keys(context.TavrinLanguages.tables);
        vm.runInContext(fs.readFileSync(path.join(LANG, file), "utf8"), context, { filename: file });
        const added = Object.keys(context.TavrinLanguages.tables).filter((tag) => !before.includes(tag));
        registered[file] = added;
    }
    return { list: context.TavrinLanguages.list, tables: context.TavrinLanguages.tables, registered };
}

const placeholders = (text) => (text.match(/\{\w+\}/g) || []).sort();

/** Each text of a table as [key, text] pairs: plural forms and list items as key.form, key[i]. */
function textsOf(value, key) {
    if (typeof value === "string") return [[key, value]];
    if (Array.isArray(value)) return value.flatMap((item, index) => textsOf(item, `${key}[${index}]`));
    return Object.keys(value).flatMap((form) => textsOf(value[form], `${key}.${form}`));
}

test.describe("language files", () => {
    const files = fs.readdirSync(LANG).filter((name) => name.endsWith(".js") && name !== "languages.js");
    const { list, tables, registered } = loadLanguages(files);
    const english = tables.en;

    test("each language of the table has its file, registered under its tag, and each file is in the table", () => {
        expect(list.map((language) => `${language.tag}.js`).sort()).toEqual([...files].sort());
        for (const file of files) expect(registered[file]).toEqual([file.replace(/\.js$/, "")]);
        for (const language of list) expect(language.name.trim().length).toBeGreaterThan(1);
        expect(list[0].tag).toBe("en");
    });

    for (const tag of Object.keys(tables).filter((name) => name !== "en")) {
        test(`${tag} has every key of English and no other, with the same placeholders and its plural forms`, () => {
            const table = tables[tag];
            expect(Object.keys(table).sort()).toEqual(Object.keys(english).sort());
            const categories = new Intl.PluralRules(tag).resolvedOptions().pluralCategories;
            const problems = [];
            for (const key of Object.keys(english)) {
                const theirs = english[key];
                const ours = table[key];
                if (typeof theirs === "string") {
                    if (typeof ours !== "string") problems.push(`${key}: not a text`);
                    else if (placeholders(ours).join() !== placeholders(theirs).join()) {
                        problems.push(`${key}: placeholders ${placeholders(ours)} where English has ${placeholders(theirs)}`);
                    }
                } else if (Array.isArray(theirs)) {
                    if (!Array.isArray(ours) || ours.length === 0) problems.push(`${key}: not a list of texts`);
                } else {
                    // A text that counts: a form for every plural category of the language, each with {count}.
                    const missing = categories.filter((category) => typeof (ours || {})[category] !== "string");
                    if (missing.length) problems.push(`${key}: no form for ${missing.join(", ")}`);
                    const unknown = Object.keys(ours || {}).filter((form) => !["zero", "one", "two", "few", "many", "other"].includes(form));
                    if (unknown.length) problems.push(`${key}: ${unknown.join(", ")} is no plural category`);
                    for (const form of Object.keys(ours || {})) {
                        if (!placeholders(ours[form]).includes("{count}")) problems.push(`${key}.${form}: no {count}`);
                    }
                }
            }
            for (const [key, text] of textsOf(table, tag)) {
                if (!text.trim()) problems.push(`${key}: empty`);
            }
            expect(problems).toEqual([]);
        });
    }

    test("every error code of the client has a text that tells the player what went wrong", () => {
        const declarations = fs.readFileSync(path.join(ROOT, "pages", "lib", "tavrin-bridge.d.ts"), "utf8");
        const union = /type BridgeErrorCode =\n((?:[ \t]*\|.*\n)+)/.exec(declarations)[1];
        const codes = [...union.matchAll(/^\s*\| "([^"]+)"/gm)].map((match) => match[1]);
        expect(codes).toContain("forbidden");
        expect(codes.filter((code) => typeof english[`request.${code}`] !== "string")).toEqual([]);
        expect(Object.keys(english).filter((key) => key.startsWith("request.") && !codes.includes(key.slice(8)))).toEqual([]);
    });

    test("a page's own texts are added to a language, whether they come before or after its file", () => {
        const own = { "server.welcome": "Добро пожаловать на сервер", "server.rules": "Правила" };
        for (const ownFirst of [true, false]) {
            const context = vm.createContext({});
            vm.runInContext(fs.readFileSync(path.join(LANG, "languages.js"), "utf8"), context);
            if (ownFirst) context.TavrinLanguages.register("ru", own);
            vm.runInContext(fs.readFileSync(path.join(LANG, "ru.js"), "utf8"), context);
            if (!ownFirst) context.TavrinLanguages.register("ru", own);
            const table = context.TavrinLanguages.tables.ru;
            expect(Object.keys(table).sort(), `own texts first: ${ownFirst}`).toEqual([...Object.keys(tables.ru), ...Object.keys(own)].sort());
            expect(table["server.welcome"]).toBe(own["server.welcome"]);
            expect(table["pause.back"]).toBe(tables.ru["pause.back"]);
        }
    });

    // A line may not break between a number and its unit or percent sign, around the × of a screen
    // mode, or before a dash ("Esc — отмена"): the space there is a no-break one.
    test("every language joins a number to its unit and a dash to the word before it with a no-break space", () => {
        const breakable = [
            [/\{(count|seconds|value|width|height)\} /, "a space after a number"],
            [/ %| ×|× /, "a space around % or ×"],
            [/ [—–]/, "a space before a dash"],
        ];
        const problems = [];
        for (const tag of Object.keys(tables)) {
            for (const [key, text] of textsOf(tables[tag], `${tag}:`)) {
                for (const [pattern, what] of breakable) if (pattern.test(text)) problems.push(`${key}: ${what} where a line may break: ${text}`);
            }
        }
        expect(problems).toEqual([]);
        // The shipped files do use it where their typography puts a space.
        expect(tables.ru["format.percent"]).toBe("{value}\u00a0%");
        expect(tables.es["pause.captureSeconds"]).toBe("{seconds}\u00a0s");
    });
});

test.describe("text for players outside the language files", () => {
    test("the pages, the client and their markup hold none", () => {
        expect(pageTextProblems(path.join(ROOT, "pages"))).toEqual([]);
    });

    test("is found in a script, the markup, an attribute and a style sheet, in any language", () => {
        const pages = fs.mkdtempSync(path.join(os.tmpdir(), "tavrin-texts-"));
        try {
            fs.mkdirSync(path.join(pages, "menu"));
            fs.writeFileSync(path.join(pages, "menu", "menu.js"), [
                "\"use strict\";",
                "const name = code === 32 ? \"Space\" : \"Key \" + code;",         // a capitalised word
                "button.title = `press any key`;",                                // an English phrase
                "label.textContent = \"Пробел\";",                                // any language
                "button.className = \"slot slot-mouse\"; if (event.key === \"Escape\") list.push(\"data-text\");",
                "// not shown to players",
                "throw new Error(\"The game did not answer.\");",
            ].join("\n"));
            fs.writeFileSync(path.join(pages, "menu", "index.html"),
                "<title>Pause</title><button data-text=\"pause.back\"></button><img alt=\"Logo\"> · <p aria-label=\"Close\"></p>");
            fs.writeFileSync(path.join(pages, "menu", "menu.css"), ".tag::after { content: \"new\"; } .x::before { content: \"·\"; }");
            const found = pageTextProblems(pages, { langFolder: LANG });
            expect(found).toEqual([
                "menu/index.html: text in the markup: Pause",
                "menu/index.html: text in the attribute alt: \"Logo\"",
                "menu/index.html: text in the attribute aria-label: \"Close\"",
                "menu/menu.css: text in a style sheet: \"new\"",
                "menu/menu.js:2: text in a script: \"Space\"",
                "menu/menu.js:2: text in a script: \"Key \"",
                "menu/menu.js:3: text in a script: `press any key`",
                "menu/menu.js:4: text in a script: \"Пробел\"",
            ]);
        } finally {
            fs.rmSync(pages, { recursive: true, force: true });
        }
    });
});
