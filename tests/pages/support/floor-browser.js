// The floor browser (Chromium 72) for the page tests: the page author's doctor's own launcher.
module.exports = require("../../../scripts/check/floor-browser");
