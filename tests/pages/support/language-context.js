// The language files' context (pages/lang/context.json) and the small readers of language texts
// that the languages and layout tests share.
const fs = require("fs");
const path = require("path");

/** The context file: { about, texts: { "key" or "key, key, ...": entry } }. */
function loadContext(langFolder) {
    return JSON.parse(fs.readFileSync(path.join(langFolder, "context.json"), "utf8"));
}

/** The entry of one key (named alone or in a list of keys), or null. */
function contextOf(context, key) {
    for (const name of Object.keys(context.texts)) {
        if (name === key || name.split(", ").includes(key)) return context.texts[name];
    }
    return null;
}

/** The "{name}" places of a text, sorted. */
const placeholders = (text) => (text.match(/\{\w+\}/g) || []).sort();

/** Each text of a value as [key, text] pairs: plural forms and list items as key.form, key[i]. */
function textsOf(value, key) {
    if (typeof value === "string") return [[key, value]];
    if (Array.isArray(value)) return value.flatMap((item, index) => textsOf(item, `${key}[${index}]`));
    return Object.keys(value).flatMap((form) => textsOf(value[form], `${key}.${form}`));
}

/** A text's length as shown, its placeholders left out (what fills them is tried on screen). */
const shownLength = (text) => [...text.replace(/\{\w+\}/g, "")].length;

module.exports = { loadContext, contextOf, placeholders, textsOf, shownLength };
