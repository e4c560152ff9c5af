// The language files: every language of the table has its file and every text of English, with the
// same placeholders, its plural forms, formats from its locale's standard data and its typography;
// every text has its context (pages/lang/context.json); and every text players read is in the
// files. Plain Node (no game), but for the plural forms and numbers, which the floor browser
// (Chromium 72, what players' clients embed) writes as the pages do.
const fs = require("fs");
const os = require("os");
const path = require("path");
const vm = require("vm");
const { test, expect, LOCAL_ORIGIN } = require("./support/fixtures");
const { ROOT } = require("./support/game");
const { pageTextProblems } = require("./support/check-page-texts");
const { openFloorPage } = require("./support/floor-page");
const { quotationMarks, numberFormats } = require("./support/locale-data");
const { loadContext, textsOf, placeholders } = require("./support/language-context");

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

// The short words each language keeps with the word after them, as its typography wants.
const SHORT_WORDS = { ru: ["и", "в", "к", "с", "о", "у", "а"], "pt-BR": ["a", "o", "e", "é"], es: ["y", "o", "a", "e"] };
// Quotation marks of any language: a text uses only its own locale's.
const QUOTES = /[“”„‟«»‘’‚‹›]/gu;

test.describe("language files", () => {
    const files = fs.readdirSync(LANG).filter((name) => name.endsWith(".js") && name !== "languages.js");
    const { list, tables, registered } = loadLanguages(files);
    const english = tables.en;
    const context = loadContext(LANG);

    test("each language of the table has its file, registered under its tag, and each file is in the table", () => {
        expect(list.map((language) => `${language.tag}.js`).sort()).toEqual([...files].sort());
        for (const file of files) expect(registered[file]).toEqual([file.replace(/\.js$/, "")]);
        for (const language of list) {
            expect(language.name.trim().length).toBeGreaterThan(1);
            // The locale of its formats is one the standard data has.
            expect(Intl.getCanonicalLocales(language.locale), language.tag).toEqual([language.locale]);
            expect(Intl.NumberFormat.supportedLocalesOf([language.locale]), language.tag).toEqual([language.locale]);
        }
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

    test("every text has its context: what it means, its form, its limit and every placeholder's values", () => {
        const problems = [];
        const covered = new Map();
        for (const name of Object.keys(context.texts)) {
            for (const key of name.split(", ")) {
                if (!(key in english)) problems.push(`context.json names ${key}, which en.js lacks`);
                if (covered.has(key)) problems.push(`${key}: in two entries`);
                covered.set(key, context.texts[name]);
            }
        }
        for (const key of Object.keys(english)) {
            const entry = covered.get(key);
            if (!entry) {
                problems.push(`${key}: no entry in context.json`);
                continue;
            }
            if (!entry.what || entry.what.length < 20) problems.push(`${key}: says too little of what it is`);
            if (!["label", "sentence", "fragment", "screen reader", "format"].includes(entry.form)) problems.push(`${key}: form ${entry.form}`);
            if (entry.form !== "format" && !(entry.limit > 0)) problems.push(`${key}: no length limit`);
            const named = Object.keys(entry.placeholders || {}).map((name) => `{${name}}`).sort();
            const used = [...new Set(textsOf(english[key], key).flatMap(([, text]) => placeholders(text)))].sort();
            if (named.join() !== used.join()) problems.push(`${key}: context describes ${named} where the text has ${used}`);
        }
        expect(problems).toEqual([]);
    });

    test("each language's percentages, numbers and quotation marks are its locale's standard data, and the guide says so", () => {
        const guide = fs.readFileSync(path.join(ROOT, "docs", "translating.md"), "utf8");
        const table = /\| Language \| Locale \| Quotation marks \| 85 percent \| 1\.5 \|\n\|[-|]+\|\n((?:\|.*\|\n)+)/.exec(guide);
        expect(table, "the guide's table of formats").not.toBeNull();
        const guideRows = table[1].trim().split("\n").map((line) => line.split("|").slice(1, -1).map((cell) => cell.trim()));
        const problems = [];
        for (const language of list) {
            const table = tables[language.tag];
            const marks = quotationMarks(language.locale);
            const formats = numberFormats(language.locale);
            const percent = table["format.percent"].replace("{value}", "85");
            if (percent !== formats.percent(85)) problems.push(`${language.tag}: 85 percent is ${JSON.stringify(percent)}, ${language.locale} writes ${JSON.stringify(formats.percent(85))}`);
            const quoted = `${marks.start}{text}${marks.end}`;
            if (table["format.quoted"] !== quoted) problems.push(`${language.tag}: format.quoted is ${table["format.quoted"]}, ${language.locale} quotes ${quoted}`);
            const own = [marks.start, marks.end, marks.alternateStart, marks.alternateEnd];
            // The guide's table of formats says the same.
            const row = guideRows.find((cells) => cells[0].includes(`(\`${language.tag}\`)`));
            const expected = [`\`${language.locale}\``, `${marks.start}…${marks.end} (inside: ${marks.alternateStart}…${marks.alternateEnd})`,
                `\`${formats.percent(85).replace(/\u00a0/g, " ")}\``, `\`${formats.decimal}\``];
            if (!row) problems.push(`${language.tag}: no row in the guide's table of formats`);
            else if (row.slice(1).map((cell, i) => (i === 2 ? cell.replace(/ \(no-break space\)$/, "") : cell)).join(" | ") !== expected.join(" | ")) {
                problems.push(`${language.tag}: the guide says ${row.slice(1).join(" | ")}, the data ${expected.join(" | ")}`);
            }
            for (const [key, text] of textsOf(table, language.tag)) {
                const foreign = (text.match(QUOTES) || []).filter((mark) => !own.includes(mark));
                if (foreign.length) problems.push(`${key}: quotation marks ${foreign.join(" ")} are not ${language.locale}'s: ${text}`);
            }
        }
        expect(problems).toEqual([]);
    });

    // What must not fall apart at the end of a line, in every language: a number and its unit or
    // percent sign, the × of a screen mode, a dash and the word before it, a number's sign or its
    // groups, an abbreviation and the word it shortens, an ordinal and its word, and the short
    // words a language's typography keeps with the next one.
    test("every language keeps together what its typography keeps together, with no-break spaces", () => {
        const breakable = [
            [/\{(count|seconds|value|width|height|code)\} /u, "a space after a number"],
            [/\d [\p{L}%]/u, "a space between a number and its unit"],
            [/ %| ×|× /u, "a space around % or ×"],
            [/ [—–]/u, "a space before a dash"],
            [/[-+−±] \d|\d \d{3}(?!\d)/u, "a space inside a number or after its sign"],
            [/(?:^|[^\p{L}])\p{L}{1,5}\. (?=[\p{Ll}\d(])/u, "a space after an abbreviation"],
            [/[ªº] /u, "a space after an ordinal"],
        ];
        const problems = [];
        for (const tag of Object.keys(tables)) {
            const shortWords = SHORT_WORDS[tag] || [];
            const shortWord = shortWords.length ? new RegExp(`(?:^|[^\\p{L}])(${shortWords.join("|")}) (?=\\S)`, "iu") : null;
            for (const [key, text] of textsOf(tables[tag], tag)) {
                for (const [pattern, what] of breakable) if (pattern.test(text)) problems.push(`${key}: ${what} where a line may break: ${text}`);
                const word = shortWord && shortWord.exec(text);
                if (word) problems.push(`${key}: an ordinary space after "${word[1]}": ${text}`);
            }
        }
        expect(problems).toEqual([]);
        // The shipped files do use it where their typography puts a space.
        expect(tables.ru["format.percent"]).toBe("{value}\u00a0%");
        expect(tables.es["pause.captureSeconds"]).toBe("{seconds}\u00a0s");
    });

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
});

// The numbers each plural form is tried with: every form of every shipped language, and a fraction.
const COUNTS = [0, 1, 2, 5, 11, 12, 21, 22, 1.5];
// What players' browsers show for them (\u00a0: the no-break space between number and unit).
const COUNTED = {
    en: ["0 seconds", "1 second", "2 seconds", "5 seconds", "11 seconds", "12 seconds", "21 seconds", "22 seconds", "1.5 seconds"],
    ru: ["0 секунд", "1 секунда", "2 секунды", "5 секунд", "11 секунд", "12 секунд", "21 секунда", "22 секунды", "1,5 секунды"],
    // Portuguese counts 0 and fractions below 2 in the singular.
    "pt-BR": ["0 segundo", "1 segundo", "2 segundos", "5 segundos", "11 segundos", "12 segundos", "21 segundos", "22 segundos", "1,5 segundo"],
    es: ["0 segundos", "1 segundo", "2 segundos", "5 segundos", "11 segundos", "12 segundos", "21 segundos", "22 segundos", "1.5 segundos"],
};

test.describe("in Chromium 72, as players' clients write them", () => {
    test("each language's plural forms at 0, 1, 2, 5, 11, 12, 21, 22 and 1.5, and its numbers", async ({ floorBrowser }) => {
        const floor = await openFloorPage(floorBrowser);
        // The loading screen: the client and every language file beside it (no game: it stays offline).
        await floor.goto(LOCAL_ORIGIN + "/loading/index.html");
        const seen = await floor.evaluate(async (counts) => {
            const result = {};
            for (const language of window.TavrinLanguages.list) {
                const bridge = window.TavrinBridge;
                bridge.useLanguage(language.tag);
                for (let wait = 0; bridge.language() !== language.tag && wait < 100; wait++) {
                    await new Promise((resolve) => setTimeout(resolve, 50));
                }
                result[language.tag] = {
                    shown: bridge.language(),
                    counted: counts.map((count) => bridge.countText("format.seconds", count)),
                    number: bridge.formatNumber(1920) + " " + bridge.formatNumber(1920, { grouped: true }),
                    hasLocale: Intl.NumberFormat.supportedLocalesOf([language.locale]).length === 1,
                    percent: new Intl.NumberFormat(language.locale, { style: "percent" }).format(0.85),
                    template: bridge.text("format.percent", { value: 85 }),
                };
            }
            return result;
        }, COUNTS);
        const guide = fs.readFileSync(path.join(ROOT, "docs", "translating.md"), "utf8");
        for (const tag of Object.keys(seen)) {
            const language = seen[tag];
            expect(language.shown).toBe(tag);
            const counted = language.counted.map((text) => text.replace(/\u00a0/g, " "));
            if (COUNTED[tag]) expect(counted, tag).toEqual(COUNTED[tag]);
            for (const text of language.counted) expect(text, tag).not.toMatch(/\{\w+\}/);
            expect(language.number.split(" ")[0], tag).toBe("1920");
            // Where Chromium 72's older data writes a percentage otherwise than the file (which follows
            // the newer), the guide says so, so that a reviewer knows both.
            if (language.hasLocale && language.percent !== language.template) {
                const percent = language.percent.replace(/[\u00a0\u202f]/g, " ");
                expect(guide, `${tag}: Chromium 72 writes ${JSON.stringify(language.percent)}`).toContain(`Chromium 72 writes \`${percent}\` for \`${tag}\``);
            }
        }
        // Nothing failed but the bridge, which is not there.
        expect(floor.errors.filter((error) => !/127\.0\.0\.1:47651|ERR_CONNECTION_REFUSED/.test(error))).toEqual([]);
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
