// The pseudo-language, for the tests only: every English text some 40 % longer, its letters
// accented, in brackets at both ends ("[Çóñţíñúé ẋẋẋ]"). Pictured on every view, it shows at once a
// text that does not come from the language files (no brackets) and a text cut off (a bracket
// missing). It is added to a copy of the pages the way a volunteer adds a language: one file
// and one line of the table, and no new plug-in.
const fs = require("fs");
const path = require("path");
const vm = require("vm");
const { BUILD, ROOT } = require("./game");

const PSEUDO_TAG = "en-XA";
const ACCENTED = {
    a: "á", b: "ƀ", c: "ç", d: "ď", e: "é", f: "ƒ", g: "ĝ", h: "ĥ", i: "í", j: "ĵ", k: "ķ", l: "ĺ", m: "ɱ",
    n: "ñ", o: "ó", p: "ƥ", q: "ʠ", r: "ŕ", s: "š", t: "ţ", u: "ú", v: "ṽ", w: "ŵ", x: "ẋ", y: "ý", z: "ž",
    A: "Á", B: "Ɓ", C: "Ç", D: "Ď", E: "É", F: "Ƒ", G: "Ĝ", H: "Ĥ", I: "Í", J: "Ĵ", K: "Ķ", L: "Ĺ", M: "Ṁ",
    N: "Ñ", O: "Ó", P: "Ƥ", Q: "Ǫ", R: "Ŕ", S: "Š", T: "Ţ", U: "Ú", V: "Ṽ", W: "Ŵ", X: "Ẋ", Y: "Ý", Z: "Ž",
};
const FILLER = "ẋẋẋẋ";

/** One text in the pseudo-language: placeholders kept, letters accented, 40 % longer, bracketed. */
function pseudoText(text) {
    const accented = text.split(/(\{\w+\})/).map((part, i) => (i % 2 ? part : [...part].map((c) => ACCENTED[c] || c).join(""))).join("");
    const visible = [...text.replace(/\{\w+\}/g, "")].length;
    const room = Math.max(1, Math.round(visible * 0.4) - 1);
    let padding = "";
    while ([...padding].length < room) padding += (padding ? " " : "") + FILLER;
    return `[${accented} ${[...padding].slice(0, room).join("")}]`;
}

function pseudoValue(value) {
    if (typeof value === "string") return pseudoText(value);
    if (Array.isArray(value)) return value.map(pseudoValue);
    const forms = {};
    for (const form of Object.keys(value)) forms[form] = pseudoValue(value[form]);
    return forms;
}

/** English's texts, as en.js registers them. */
function englishTexts() {
    const context = { TavrinLanguages: { register: (tag, texts) => { context.texts = texts; } } };
    vm.runInNewContext(fs.readFileSync(path.join(ROOT, "pages", "lang", "en.js"), "utf8"), context);
    return context.texts;
}

/**
 * A copy of the pages with a language added as a volunteer adds one: the shipped pages as they
 * are (linked), and lang/ with the language's file (its texts, when given) and one more line in the
 * table. Returns the folder.
 * @param {string} folderName  under build/pages-tests/
 * @param {{tag: string, name: string, locale: string, texts?: Object<string, *>}} language
 */
function pagesWithLanguage(folderName, language) {
    const folder = path.join(BUILD, "pages-tests", folderName);
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(path.join(folder, "lang"), { recursive: true });
    for (const name of fs.readdirSync(path.join(ROOT, "pages"))) {
        if (name !== "lang") fs.symlinkSync(path.join(ROOT, "pages", name), path.join(folder, name));
    }
    for (const name of fs.readdirSync(path.join(ROOT, "pages", "lang"))) {
        fs.copyFileSync(path.join(ROOT, "pages", "lang", name), path.join(folder, "lang", name));
    }
    if (language.texts) {
        fs.writeFileSync(path.join(folder, "lang", `${language.tag}.js`),
            `"use strict";\n\nTavrinLanguages.register(${JSON.stringify(language.tag)}, ${JSON.stringify(language.texts, null, 4)});\n`);
    }
    pagesWithLanguage.addLine(folder, language);
    return folder;
}

/** Adds a language's line at the end of the table of a copy of the pages. */
pagesWithLanguage.addLine = function (folder, language) {
    const table = path.join(folder, "lang", "languages.js");
    const source = fs.readFileSync(table, "utf8");
    const last = source.lastIndexOf("],\n];");
    if (last < 0) throw new Error("languages.js: its table's end was not found");
    const line = `    [${[language.tag, language.name, language.locale].map((cell) => JSON.stringify(cell)).join(", ")}],\n`;
    fs.writeFileSync(table, source.slice(0, last + 3) + line + source.slice(last + 3));
};

/** The pages with the pseudo-language added. Returns the folder. */
function pagesWithPseudoLanguage() {
    const texts = {};
    const english = englishTexts();
    for (const key of Object.keys(english)) texts[key] = pseudoValue(english[key]);
    return pagesWithLanguage("pseudo-pages", { tag: PSEUDO_TAG, name: "[Ƥšéúďó]", locale: "en", texts });
}

// Runs in a page: every text on screen that is not in the pseudo-language's brackets (brackets
// taken off from the inside out), other than numbers, signs and a key's own character, and the
// names of languages, which each language writes in itself. Self-contained: sent to the browser.
function textsNotFromFiles() {
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    const shown = (element) => !!element && element.offsetParent !== null;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const element = node.parentElement;
        if (!node.textContent.trim() || !shown(element) || element.closest("[lang]:not(html)")) continue;
        // The whole element: a text may be split around what fills it (the loading screen's time).
        let rest = element.textContent;
        for (let before = ""; before !== rest;) {
            before = rest;
            rest = rest.replace(/\[[^[\]]*\]/g, "");
        }
        rest = rest.trim();
        const where = `${element.className || element.id || element.tagName}: ${element.textContent.trim()}`;
        if (/\p{L}/u.test(rest) && !/^\S$/u.test(rest) && !found.includes(where)) found.push(where);
    }
    if (!/^\[.*\]$/.test(document.title)) found.push(`the title: ${document.title}`);
    return found;
}

module.exports = { PSEUDO_TAG, pseudoText, pagesWithLanguage, pagesWithPseudoLanguage, textsNotFromFiles };
