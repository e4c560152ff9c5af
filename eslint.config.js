// Lint for the pages (browser floor: the browserslist entry of package.json) and for the Node
// tooling around them.
const js = require("@eslint/js");
const compat = require("eslint-plugin-compat");
const globals = require("globals");

module.exports = [
    { ignores: ["node_modules/**", "build/**", "build-*/**", "dist/**"] },
    {
        // What ships to players: classic scripts, nothing newer than ES2018, no API Chromium 72 lacks.
        files: ["pages/**/*.js"],
        languageOptions: {
            ecmaVersion: 2018,
            sourceType: "script",
            // The bridge client's and the language files' globals, and the pause menu's own.
            globals: { ...globals.browser, TavrinBridge: "readonly", TavrinLanguages: "readonly", PauseUI: "readonly" },
        },
        plugins: { compat },
        rules: {
            ...js.configs.recommended.rules,
            "compat/compat": "error",
            "no-unused-vars": ["error", { caughtErrors: "none" }],
        },
    },
    {
        // Example pages for page authors: the same floor as the shipped pages, with the client's global.
        files: ["examples/**/*.js"],
        languageOptions: {
            ecmaVersion: 2018,
            sourceType: "script",
            globals: { ...globals.browser, TavrinBridge: "readonly" },
        },
        plugins: { compat },
        rules: {
            ...js.configs.recommended.rules,
            "compat/compat": "error",
            "no-unused-vars": ["error", { caughtErrors: "none" }],
        },
    },
    {
        files: ["**/*.js"],
        ignores: ["pages/**", "examples/**"],
        languageOptions: { ecmaVersion: 2022, sourceType: "commonjs", globals: { ...globals.node } },
        rules: { ...js.configs.recommended.rules, "no-unused-vars": ["error", { caughtErrors: "none" }] },
    },
    {
        // The bridge simulator's control panel and the hook script it puts into the pages it serves:
        // classic scripts in the page author's own browser.
        files: ["sim/panel/**/*.js"],
        languageOptions: { ecmaVersion: 2022, sourceType: "script", globals: { ...globals.browser } },
    },
    {
        // Playwright fixtures that depend on nothing take an empty pattern; the functions that tests
        // hand to page.evaluate run in the page, with the browser's globals and the bridge client.
        files: ["tests/pages/**/*.js", "tests/sim/**/*.js", "gamehost/browser/**/*.js", "scripts/bench-pages.js", "scripts/bench_esc.js"],
        languageOptions: { globals: { ...globals.node, ...globals.browser, TavrinBridge: "readonly" } },
        rules: { "no-empty-pattern": "off" },
    },
];
