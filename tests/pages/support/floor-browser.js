// The floor browser (Chromium 72) for the page tests and benchmarks: the page author's doctor's own
// launcher, with the browser's process group ended with this process however it ends.
const launcher = require("../../../scripts/check/floor-browser");
const { trackGroup } = require("../../../gamehost/runner/ending");

async function launchFloorBrowser(options) {
    const browser = await launcher.launchFloorBrowser(options);
    const forget = trackGroup(browser.process().pid, "the floor browser");
    const close = browser.close.bind(browser);
    browser.close = async () => {
        try {
            await close();
        } finally {
            forget();
        }
    };
    return browser;
}

module.exports = { ...launcher, launchFloorBrowser };
