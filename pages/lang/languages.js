/* The languages of the plug-in's pages: each one's tag (BCP 47, as the plug-in publishes the
   player's choice in the state document's "preferences"), its name as its own speakers write it,
   and the locale whose standard data (Unicode CLDR) its numbers, percentages and quotation marks
   follow. A language is added with one line here and one file beside this one, <tag>.js: no
   plug-in and no build (docs/translating.md says how). Every page loads this table, then en.js,
   then the bridge client, which loads the player's own language when it learns it from the
   plug-in; a text the file lacks, or a file that is missing, shows in English. */
"use strict";

(function (global) {
const LANGUAGES = [
    // tag, name, locale of its formats
    ["en", "English", "en"],
    ["ru", "Русский", "ru"],
    ["pt-BR", "Português (Brasil)", "pt-BR"],
    ["es", "Español", "es-419"],
];

/** @type {Object<string, Object<string, TavrinBridge.LanguageText>>} */
const tables = {};

global.TavrinLanguages = Object.freeze({
    /** @type {ReadonlyArray<{tag: string, name: string, locale: string}>} in the order the pause menu offers them */
    list: Object.freeze(LANGUAGES.map(function (row) {
        return Object.freeze({ tag: row[0], name: row[1], locale: row[2] || row[0] });
    })),
    /** The texts of each language loaded so far, by tag. */
    tables: tables,
    /**
     * Adds texts to a language: called by each language file, and by a page for its own texts.
     * The keys are merged into what the language has, whichever comes first: a server page's
     * own texts stay when the client loads that language's file after them.
     * @param {string} tag
     * @param {Object<string, TavrinBridge.LanguageText>} texts
     */
    register: function (tag, texts) {
        tables[tag] = Object.freeze(Object.assign({}, tables[tag], texts));
    },
});
})(this);
