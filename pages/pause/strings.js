/* The pause menu's texts. They live in the language files (../lang/); `PauseUI.strings.name` reads
   the text "pause.name" in the page's language at the moment it is read, so code that reads it
   when it shows something shows the player's language. Names of keys, mouse buttons and game
   actions come from the bridge client. */
"use strict";

window.PauseUI = window.PauseUI || {};

PauseUI.strings = (function () {
    const strings = {};
    const define = function (target, name, read) {
        Object.defineProperty(target, name, { get: read, enumerable: true });
    };
    const text = function (key) { return function () { return TavrinBridge.text(key); }; };
    Object.keys(TavrinLanguages.tables.en).forEach(function (key) {
        if (key.indexOf("pause.") === 0) define(strings, key.slice("pause.".length), text(key));
    });
    const settingLabels = {};
    TavrinBridge.SETTINGS.forEach(function (info) { define(settingLabels, info.name, text("setting." + info.name)); });
    ["language", "uiScale"].forEach(function (name) { define(settingLabels, name, text("setting." + name)); });
    define(strings, "settingLabels", function () { return settingLabels; });
    define(strings, "radarChoices", function () {
        return [TavrinBridge.text("pause.radarMapAndBlips"), TavrinBridge.text("pause.radarBlipsOnly"), TavrinBridge.text("pause.radarOff")];
    });
    define(strings, "resolution", text("format.resolution"));
    define(strings, "percent", text("format.percent"));
    define(strings, "quoted", text("format.quoted"));
    define(strings, "listSeparator", text("format.listSeparator"));
    return Object.freeze(strings);
})();

/** The key of the language files whose text an element shows (its `data-text`), in the page's language. */
PauseUI.applyTexts = function (root) {
    Array.prototype.forEach.call((root || document).querySelectorAll("[data-text]"), function (element) {
        element.textContent = TavrinBridge.text(element.getAttribute("data-text"));
    });
};
