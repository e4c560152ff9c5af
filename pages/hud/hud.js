/* The HUD: a clock, and one short notice when the game version is not supported. It follows the
   plug-in's state stream, so that the player's language and UI scale, chosen in the pause menu,
   show here as they change (a plug-in without the stream is read once a second instead). */
"use strict";

(function () {
const NOTICE_VISIBLE_MS = 15000;
const NOTICE_FADE_MS = 800;
const STATE_INTERVAL_MS = 1000;
let clockTimer = 0;
let supportKnown = false;
let noticeKey = "";

/** @param {string} id @returns {HTMLElement} */
function byId(id) {
    return /** @type {HTMLElement} */ (document.getElementById(id));
}

/** @param {number} number */
function two(number) {
    return (number < 10 ? "0" : "") + number;
}

function showTime() {
    clearTimeout(clockTimer);
    const now = new Date();
    byId("clock").textContent =
        TavrinBridge.text("format.clock", { hours: two(now.getHours()), minutes: two(now.getMinutes()) });
    // The next update lands just after the minute turns.
    clockTimer = setTimeout(showTime, 60000 - now.getSeconds() * 1000 - now.getMilliseconds() + 50);
}

// The notice stays for a while of visible time (the HUD is hidden under the pause menu), then fades.
/** @param {string} key */
function showNotice(key) {
    const notice = byId("notice");
    noticeKey = key;
    notice.textContent = TavrinBridge.text(key);
    notice.hidden = false;
    let shownFor = 0;
    let since = document.hidden ? null : Date.now();
    const check = setInterval(function () {
        if (since !== null) shownFor += Date.now() - since;
        since = document.hidden ? null : Date.now();
        if (shownFor < NOTICE_VISIBLE_MS) return;
        clearInterval(check);
        notice.classList.add("fading");
        setTimeout(function () {
            notice.hidden = true;
            noticeKey = "";
        }, NOTICE_FADE_MS);
    }, 500);
}

/** @param {TavrinBridge.StateDocument} state */
function onState(state) {
    if (supportKnown) return;
    supportKnown = true;
    if (!state.supported) showNotice("hud.unsupported");
}

function showTexts() {
    document.title = TavrinBridge.text("hud.pageTitle");
    showTime();
    if (noticeKey) byId("notice").textContent = TavrinBridge.text(noticeKey);
}

// In another site's frame the page shows nothing and takes no click (the client sends nothing there).
if (TavrinBridge.framedByForeignPage()) {
    document.documentElement.hidden = true;
    return;
}

TavrinBridge.configure({ minStateIntervalMs: STATE_INTERVAL_MS });
TavrinBridge.onLanguageChange(showTexts);
showTexts();
TavrinBridge.watchState(onState);
TavrinBridge.followPreferences();
})();
