// Fails when text a player reads is written into a page's script, markup or style sheet instead of
// the language files (pages/lang/): a capitalised word or a phrase of English in a string of a
// script, the client included; any letters in the markup's text or in its title, alt, placeholder,
// aria-label and value attributes; letters in a style sheet's `content`. Strings that are code
// (element ids, class names, event names, the DOM's key names) pass. A string for page authors
// that players never see (an error's message) passes when its line or the line before it says
// "not shown to players", and so does every string between a line that says "not shown to players,
// from here" and one that says "not shown to players, to here" (a table of such messages).
const fs = require("fs");
const path = require("path");
const vm = require("vm");
const espree = require("espree");

const MARK = "not shown to players";
const REGION_START = "not shown to players, from here";
const REGION_END = "not shown to players, to here";
// KeyboardEvent.key values the pages compare with: names the DOM gives keys, not text.
const DOM_KEY_NAMES = new Set(["Escape", "Esc", "Backspace", "Enter", "Tab", "Home", "End"]);
const CAPITALISED_WORD = /(?:^|[^\p{L}\p{N}_])\p{Lu}\p{Ll}{2,}(?=$|[^\p{L}\p{N}_])/u;
const TEXT_ATTRIBUTES = /\s(title|alt|placeholder|aria-label|value)\s*=\s*("[^"]*"|'[^']*')/gi;

function filesUnder(folder) {
    return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
        const full = path.join(folder, entry.name);
        return entry.isDirectory() ? filesUnder(full) : [full];
    });
}

/** The words (three letters or more, lower case) of every English text of the pages. */
function englishWords(langFolder) {
    const context = { TavrinLanguages: { register: (tag, texts) => { context.texts = texts; } } };
    vm.runInNewContext(fs.readFileSync(path.join(langFolder, "en.js"), "utf8"), context);
    const words = new Set();
    const add = (value) => {
        if (typeof value === "string") {
            for (const word of value.toLowerCase().match(/\p{L}{3,}/gu) || []) words.add(word);
        } else if (value && typeof value === "object") {
            Object.values(value).forEach(add);
        }
    };
    Object.values(context.texts).forEach(add);
    return words;
}

/** Whether a string of a script reads as text for players. */
function readsAsText(value, words) {
    if (DOM_KEY_NAMES.has(value)) return false;
    if (CAPITALISED_WORD.test(value)) return true;
    // Lower-case phrases: two or more words with spaces between, one of them a word of the pages' English.
    const parts = value.trim().split(/\s+/);
    return parts.length >= 2 && parts.every((part) => /^\p{L}+[.,:;!?…]?$/u.test(part)) &&
        parts.some((part) => words.has(part.replace(/[.,:;!?…]$/, "").toLowerCase()));
}

function scriptProblems(file, source, words) {
    const lines = source.split("\n");
    const problems = [];
    // Lines inside a marked region, by number.
    const inRegion = new Set();
    let regionOpen = false;
    lines.forEach((text, index) => {
        if (text.includes(REGION_START)) regionOpen = true;
        if (regionOpen) inRegion.add(index + 1);
        if (text.includes(REGION_END)) regionOpen = false;
    });
    const tokens = espree.tokenize(source, { ecmaVersion: 2018, loc: true });
    for (const token of tokens) {
        if (token.type !== "String" && token.type !== "Template") continue;
        const value = token.type === "String" ? token.value.slice(1, -1) : token.value.replace(/^[`}]|(\$\{|`)$/g, "");
        if (!readsAsText(value, words)) continue;
        const line = token.loc.start.line;
        if (inRegion.has(line) || (lines[line - 1] || "").includes(MARK) || (lines[line - 2] || "").includes(MARK)) continue;
        problems.push(`${file}:${line}: text in a script: ${token.value}`);
    }
    return problems;
}

function markupProblems(file, source) {
    const problems = [];
    const bare = source.replace(/<!--[\s\S]*?-->/g, "")
        .replace(/<script\b[\s\S]*?<\/script>/gi, "<script></script>")
        .replace(/<style\b[\s\S]*?<\/style>/gi, "<style></style>");
    for (const match of bare.matchAll(/>([^<]+)</g)) {
        if (/\p{L}/u.test(match[1])) problems.push(`${file}: text in the markup: ${match[1].trim()}`);
    }
    for (const match of bare.matchAll(TEXT_ATTRIBUTES)) {
        if (/\p{L}/u.test(match[2])) problems.push(`${file}: text in the attribute ${match[1]}: ${match[2]}`);
    }
    return problems;
}

function styleProblems(file, source) {
    const problems = [];
    for (const match of source.replace(/\/\*[\s\S]*?\*\//g, "").matchAll(/\bcontent\s*:\s*("[^"]*"|'[^']*')/g)) {
        if (/\p{L}/u.test(match[1])) problems.push(`${file}: text in a style sheet: ${match[1]}`);
    }
    return problems;
}

/**
 * Every place under `root` (a pages folder) that holds text for players outside `root/lang/`.
 * @param {string} root
 * @param {{langFolder?: string}} [options]  where en.js is (root/lang unless given)
 * @returns {string[]}
 */
function pageTextProblems(root, options = {}) {
    const langFolder = options.langFolder || path.join(root, "lang");
    const words = englishWords(langFolder);
    const problems = [];
    for (const full of filesUnder(root)) {
        const file = path.relative(root, full);
        if (file.split(path.sep)[0] === "lang") continue;
        const source = fs.readFileSync(full, "utf8");
        if (file.endsWith(".js")) problems.push(...scriptProblems(file, source, words));
        else if (file.endsWith(".html")) problems.push(...markupProblems(file, source));
        else if (file.endsWith(".css")) problems.push(...styleProblems(file, source));
    }
    return problems;
}

module.exports = { pageTextProblems };

if (require.main === module) {
    const root = path.resolve(process.argv[2] || "pages");
    const problems = pageTextProblems(root);
    if (problems.length) {
        console.error(problems.join("\n"));
        console.error("Text players read belongs in the language files (pages/lang/, docs/translating.md).");
        process.exit(1);
    }
    console.log(`${root}: no text for players outside the language files`);
}
