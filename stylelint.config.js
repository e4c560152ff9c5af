// Lint for the pages' style sheets: no CSS feature that the browser floor (the browserslist entry
// of package.json, Chromium 72) lacks.
module.exports = {
    plugins: ["stylelint-no-unsupported-browser-features"],
    rules: {
        "plugin/no-unsupported-browser-features": [true, {
            severity: "error",
            // Reported as "partial" for forms the pages do not use: two-value `overflow`,
            // `appearance` without its prefix, and sticky table rows and heads. The single-value
            // and -webkit- forms, and sticky blocks, work in Chromium 72. `prefers-reduced-motion`
            // came in Chromium 74: in 72 the media query is false, so the pages keep their motion
            // there and honour the player's wish in every newer engine.
            ignore: ["css-overflow", "css-appearance", "css-sticky", "prefers-reduced-motion"],
        }],
    },
};
