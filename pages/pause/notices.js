/* What the menu tells the player besides its controls: the bridge is not answering, the game is
   not supported, and a short line after an action (a key was bound, a request failed). */
"use strict";

PauseUI.notices = (function () {
const MESSAGE_MS = 7000;
let messageTimer = 0;

/** Shows or hides the "not answering" banner. @param {boolean} offline */
function setOffline(offline) {
    PauseUI.byId("offline-banner").hidden = !offline;
}

/** Shows or hides the sentence that says why Settings, Controls and Map are disabled. @param {boolean} unsupported */
function setUnsupported(unsupported) {
    PauseUI.byId("unsupported-note").hidden = !unsupported;
}

/** A short message at the foot of the panel, gone after a few seconds. @param {string} text */
function say(text) {
    const line = PauseUI.byId("message-line");
    line.textContent = text;
    line.hidden = !text;
    clearTimeout(messageTimer);
    if (text) messageTimer = setTimeout(function () { say(""); }, MESSAGE_MS);
}

return { setOffline: setOffline, setUnsupported: setUnsupported, say: say };
})();
