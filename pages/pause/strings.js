/* The pause menu's texts. They live in the language files (../lang/); `PauseUI.strings.name` reads
   the text "pause.name" in the page's language at the moment it is read, so code that reads it
   when it shows something shows the player's language. Names of keys, mouse buttons and game
   actions come from the bridge client. */
"use strict";

// The pause menu's parts, one file each; this one loads first. Like every script of the pages, a
// part's one wrapper does not indent its body.
window.PauseUI = /** @type {typeof PauseUI} */ ({});

/**
 * The texts "pause.*" by their names after "pause.", and a few shared formats.
 * @type {Readonly<Object<string, string>>}
 */
PauseUI.strings = (function () {
    /** @type {Object<string, string>} */
    const strings = {};
    /** @param {string} name @param {string} key */
    const define = function (name, key) {
        Object.defineProperty(strings, name, { get: function () { return TavrinBridge.text(key); }, enumerable: true });
    };
    Object.keys(TavrinLanguages.tables.en).forEach(function (key) {
        if (key.indexOf("pause.") === 0) define(key.slice("pause.".length), key);
    });
    define("resolution", "format.resolution");
    define("percent", "format.percent");
    define("quoted", "format.quoted");
    define("listSeparator", "format.listSeparator");
    return Object.freeze(strings);
})();

/**
 * Shows the text each element names in its `data-text` (a key of the language files) in the page's language.
 * @param {ParentNode} [root]  the whole page by default
 */
PauseUI.applyTexts = function (root) {
    Array.prototype.forEach.call((root || document).querySelectorAll("[data-text]"), function (element) {
        element.textContent = TavrinBridge.text(element.getAttribute("data-text"));
    });
};
