// Browser tests of the pages against the real plug-in (run by scripts/pages-tests.sh; CTest runs each
// file through scripts/isolated.sh: they use the bridge's port and the keyboard hook).
const path = require("path");
const { defineConfig } = require("@playwright/test");
const { BUILD } = require("./support/game");

module.exports = defineConfig({
    testDir: __dirname,
    testMatch: /.*\.test\.js$/,
    timeout: 120000,
    expect: { timeout: 10000 },
    workers: 1,
    fullyParallel: false,
    reporter: [["list"]],
    // Each CTest entry runs one file side by side with others: its results go to a folder of its own.
    outputDir: process.env.TAVRIN_TEST_RESULTS || path.join(BUILD, "pages-tests", "results"),
    use: {
        // Debian's Chromium, never a browser of Playwright's own.
        launchOptions: { executablePath: process.env.TAVRIN_CHROMIUM || "/usr/bin/chromium" },
        viewport: { width: 1024, height: 768 },
        screenshot: "only-on-failure",
    },
});
