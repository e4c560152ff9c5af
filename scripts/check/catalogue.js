// The names a page may use, as this copy of the pages knows them: the game's settings, the actions
// the plug-in takes, the game's control actions, the player's preferences and the languages. The
// declarations (tavrin-bridge.d.ts) give the typed unions; what they do not spell out comes from
// the client and the language table themselves, run here without a browser.
"use strict";
const fs = require("fs");
const path = require("path");
const { runClient } = require("../../sim/client");

const PAGES = path.resolve(__dirname, "..", "..", "pages");

/**
 * The string literals of `type NAME = "a" | "b" | OtherUnion | keyof SomeInterface ...;` in the
 * declarations (the unions and interfaces it names taken in), or null when there is none.
 */
function unionOf(declarations, name, seen = new Set()) {
    const found = new RegExp(String.raw`\btype\s+${name}\s*=([^;]*);`).exec(declarations);
    if (!found || seen.has(name)) return null;
    seen.add(name);
    const body = found[1].replace(/\/\*[\s\S]*?\*\//g, "").replace(/\/\/[^\n]*/g, "");
    const names = [...body.matchAll(/"([^"]*)"/g)].map((match) => match[1]);
    const rest = body.replace(/"[^"]*"/g, "");
    for (const match of rest.matchAll(/\bkeyof\s+([A-Za-z_]\w*)/g)) names.push(...interfaceKeys(declarations, match[1]));
    for (const other of rest.replace(/\bkeyof\s+\w+/g, "").match(/\b[A-Za-z_]\w*\b/g) || []) names.push(...(unionOf(declarations, other, seen) || []));
    return names.length ? names : null;
}

/** The keys of `interface NAME { key?: ...; }` in the declarations. */
function interfaceKeys(declarations, name) {
    const found = new RegExp(String.raw`\binterface\s+${name}\s*\{([\s\S]*?)\n\s*\}`).exec(declarations);
    if (!found) return [];
    const body = found[1].replace(/\/\*[\s\S]*?\*\//g, "");
    return [...body.matchAll(/^\s*(\w+)\??\s*:/gm)].map((match) => match[1]);
}

/**
 * @param {string} [pagesDir] a folder with lib/ and lang/ (the repository's pages/ by default)
 * @returns {{settings: string[], settingReads: string[], actions: string[], gameActions: string[],
 *            preferences: string[], languages: string[], members: string[],
 *            authorMessage: function(string, Object=): string, authorPrefix: string}}
 */
function loadCatalogue(pagesDir = PAGES) {
    const declarations = fs.readFileSync(path.join(pagesDir, "lib", "tavrin-bridge.d.ts"), "utf8");
    const client = runClient(pagesDir);
    const settings = unionOf(declarations, "SettingName") || client.SETTINGS.map((setting) => setting.name);
    return {
        settings,
        // The state document's "settings" also reports what no page sets (the resolution's size).
        settingReads: [...new Set([...settings, ...interfaceKeys(declarations, "GameSettings")])],
        actions: unionOf(declarations, "ActionName") || [],
        gameActions: unionOf(declarations, "GameActionName") || client.GAME_ACTIONS.map((action) => action.name),
        preferences: unionOf(declarations, "PreferenceName") || Object.keys(client.normalizeState({}).preferences),
        languages: unionOf(declarations, "LanguageTag") || client.LANGUAGES.map((language) => language.tag),
        members: Object.keys(client),
        // A mistake in the words the client says it on the page's console.
        authorMessage: client.authorMessage,
        // How each of those lines begins: a text that names no mistake is said as it is, after it.
        authorPrefix: client.authorMessage(""),
    };
}

module.exports = { loadCatalogue, unionOf };
