/* The loading screen: the time spent waiting and a new tip every few seconds. It needs the bridge
   only for the player's language and UI scale (the plug-in's state stream, which brings nothing while they stay); the
   plug-in hides it when the server's pages are ready. */
"use strict";

(function () {
const TIP_MS = 7000;
const TIP_FADE_MS = 500;
const STATE_INTERVAL_MS = 1000;
const started = Date.now();
let tipIndex = -1;

/** @param {string} id @returns {HTMLElement} */
function byId(id) {
    return /** @type {HTMLElement} */ (document.getElementById(id));
}

// Once a second, just after the shown second turns: the page does nothing in between.
function showElapsed() {
    const passed = Date.now() - started;
    const seconds = Math.floor(passed / 1000);
    const time = TavrinBridge.text("format.minutesSeconds",
        { minutes: Math.floor(seconds / 60), seconds: (seconds % 60 < 10 ? "0" : "") + (seconds % 60) });
    byId("elapsed").textContent = TavrinBridge.text("loading.elapsed", { time: time });
    return passed;
}

/** @param {number} passed  ms since the page started */
function scheduleElapsed(passed) {
    setTimeout(tickElapsed, 1000 - (passed % 1000) + 10);
}

function tickElapsed() {
    scheduleElapsed(showElapsed());
}

function tips() {
    return TavrinBridge.text("loading.tips");
}

function showTip() {
    byId("tip").textContent = tips()[tipIndex % tips().length];
}

function rotateTips() {
    const tip = byId("tip");
    tipIndex = Math.floor(Math.random() * tips().length);
    showTip();
    setInterval(function () {
        tip.classList.add("changing");
        setTimeout(function () {
            tipIndex = (tipIndex + 1) % tips().length;
            showTip();
            tip.classList.remove("changing");
        }, TIP_FADE_MS);
    }, TIP_MS);
}

function showTexts() {
    document.title = TavrinBridge.text("loading.pageTitle");
    byId("title").textContent = TavrinBridge.text("loading.title");
    byId("tip-label").textContent = TavrinBridge.text("loading.tipLabel");
    showElapsed();
    if (tipIndex >= 0) showTip();
}

// In another site's frame the page shows nothing and takes no click (the client sends nothing there).
if (TavrinBridge.framedByForeignPage()) {
    document.documentElement.hidden = true;
    return;
}

TavrinBridge.configure({ minStateIntervalMs: STATE_INTERVAL_MS });
TavrinBridge.onLanguageChange(showTexts);
showTexts(); // shows the elapsed time too: the clock's first tick is the next second's
scheduleElapsed(Date.now() - started);
rotateTips();
TavrinBridge.followPreferences();
})();
