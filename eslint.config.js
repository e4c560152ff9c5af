// Lint for the pages (browser floor: the browserslist entry of package.json) and for the Node
// tooling around them.
const js = require("@eslint/js");
const globals = require("globals");
const { pageLintEntry } = require("./scripts/check/page-rules");

module.exports = [
    { ignores: ["node_modules/**", "build/**", "build-*/**", "dist/**"] },
    // What ships to players: classic scripts, nothing newer than ES2018, no API Chromium 72 lacks;
    // with the bridge client's and the language files' globals, and the pause menu's own.
    { files: ["pages/**/*.js"], ...pageLintEntry({ TavrinBridge: "readonly", TavrinLanguages: "readonly", PauseUI: "readonly" }) },
    // Example pages for page authors: the same floor as the shipped pages, with the client's global.
    { files: ["examples/**/*.js"], ...pageLintEntry({ TavrinBridge: "readonly" }) },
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
        files: ["tests/pages/**/*.js", "tests/sim/**/*.js", "gamehost/browser/**/*.js", "scripts/bench-pages.js", "scripts/pagekit/shot.js", "scripts/bench_esc.js"],
        languageOptions: { globals: { ...globals.node, ...globals.browser, TavrinBridge: "readonly" } },
        rules: { "no-empty-pattern": "off" },
    },
];
