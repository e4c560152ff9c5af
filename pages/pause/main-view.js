/* The main view: Continue, Map, Settings, Controls and Exit. */
"use strict";

PauseUI.mainView = (function () {
const S = PauseUI.strings;
// Buttons that need the game's own settings and menu; off when the game is not supported.
const NEEDS_SUPPORT = ["menu-map", "menu-settings", "menu-controls"];

/** @param {TavrinBridge.ActionName} name */
function act(name) {
    TavrinBridge.sendAction(name).catch(function () { PauseUI.notices.say(S.requestFailed); });
}

async function exitGame() {
    const sure = await PauseUI.dialog.confirm({
        title: S.exitQuestion, detail: S.exitDetail, confirm: S.exitConfirm, cancel: S.cancel,
    });
    if (sure) act("exit");
}

/** Wires the buttons. @param {{showView: function(string): void}} app */
function setUp(app) {
    /** @type {Object<string, function(): void>} */
    const handlers = {
        "menu-continue": function () { act("continue"); },
        "menu-map": function () { act("map"); },
        "menu-settings": function () { app.showView("settings"); },
        "menu-controls": function () { app.showView("controls"); },
        "menu-exit": exitGame,
    };
    Object.keys(handlers).forEach(function (id) {
        const button = /** @type {HTMLButtonElement} */ (PauseUI.byId(id));
        button.addEventListener("click", handlers[id]);
        // As in a game's menu, the pointer and the keyboard share one highlight. Only a move
        // counts (not "mouseenter"): a pointer resting where the menu appears must not take
        // the focus from Continue when the menu opens.
        button.addEventListener("mousemove", function () {
            if (!button.disabled && !PauseUI.dialog.isOpen() && document.activeElement !== button) button.focus();
        });
    });
}

/** Turns the buttons that need a supported game on or off. @param {boolean} supported */
function setSupported(supported) {
    const focusLost = !supported && !!document.activeElement && NEEDS_SUPPORT.indexOf(document.activeElement.id) >= 0;
    NEEDS_SUPPORT.forEach(function (id) { /** @type {HTMLButtonElement} */ (PauseUI.byId(id)).disabled = !supported; });
    PauseUI.notices.setUnsupported(!supported);
    if (focusLost) focusDefault();
}

/** Continue has the focus whenever the menu opens. */
function focusDefault() {
    PauseUI.byId("menu-continue").focus();
}

return { setUp: setUp, setSupported: setSupported, focusDefault: focusDefault };
})();
