// The bridge simulator's tests (run by scripts/sim-tests.sh; CTest runs each file through
// scripts/isolated.sh: the simulator and the real plug-in both answer on the bridge's port): the
// contract test against the real plug-in, and the shipped pages against the simulator in Debian's
// Chromium.
const path = require("path");
const { defineConfig } = require("@playwright/test");
const { BUILD } = require("../pages/support/game");

module.exports = defineConfig({
    testDir: __dirname,
    testMatch: /.*\.test\.js$/,
    timeout: 600000,
    expect: { timeout: 10000 },
    workers: 1,
    fullyParallel: false,
    reporter: [["list"]],
    // Each CTest entry runs one file side by side with others: its results go to a folder of its own.
    outputDir: process.env.TAVRIN_TEST_RESULTS || path.join(BUILD, "sim-tests", "results"),
    use: {
        // Debian's Chromium, never a browser of Playwright's own.
        launchOptions: { executablePath: process.env.TAVRIN_CHROMIUM || "/usr/bin/chromium" },
        viewport: { width: 1024, height: 768 },
        screenshot: "only-on-failure",
    },
});
