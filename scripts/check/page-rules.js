// The lint rules for what runs in players' games: classic scripts, nothing newer than ES2018, no
// browser function that the floor (the browserslist of package.json, Chromium 72) lacks. The
// repository's lint (eslint.config.js) and the page author's doctor both take them from here.
"use strict";
const js = require("@eslint/js");
const compat = require("eslint-plugin-compat");
const globals = require("globals");

/**
 * The eslint entry for page scripts, with the page's globals besides the browser's.
 * @param {Object<string, string>} pageGlobals e.g. { TavrinBridge: "readonly" }
 */
function pageLintEntry(pageGlobals) {
    return {
        languageOptions: {
            ecmaVersion: 2018,
            sourceType: "script",
            globals: { ...globals.browser, ...pageGlobals },
        },
        plugins: { compat },
        rules: {
            ...js.configs.recommended.rules,
            "compat/compat": "error",
            "no-unused-vars": ["error", { caughtErrors: "none" }],
        },
    };
}

module.exports = { pageLintEntry };
