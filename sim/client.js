// The bridge client and the language table run in Node, without a browser: their tables (settings,
// game actions, languages) and the words the client says a page author's mistakes in, for the
// simulator's terminal and the page author's doctor.
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

/**
 * The client's global (TavrinBridge) as the files of `pagesDir` (with lib/ and lang/) define it.
 * @param {string} pagesDir
 */
function runClient(pagesDir) {
    const context = vm.createContext({});
    vm.runInContext(fs.readFileSync(path.join(pagesDir, "lang", "languages.js"), "utf8"), context);
    vm.runInContext(fs.readFileSync(path.join(pagesDir, "lib", "tavrin-bridge.js"), "utf8"), context);
    return context.TavrinBridge;
}

module.exports = { runClient };
