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
/** The text of the shown time, null until the line is built for the page's language. @type {?Text} */
let elapsedTime = null;

/** @param {string} id @returns {HTMLElement} */
function byId(id) {
    return /** @type {HTMLElement} */ (document.getElementById(id));
}

/**
 * Once a second, just after the shown second turns, and nothing in between. Only the time's own
 * text changes, in a box of a fixed size (in digits), so that the browser restyles and lays out
 * that box alone; the line around it is built once per language.
 */
function showElapsed() {
    const passed = Date.now() - started;
    const seconds = Math.floor(passed / 1000);
    const minutes = Math.floor(seconds / 60);
    const time = TavrinBridge.text("format.minutesSeconds",
        { minutes: minutes, seconds: (seconds % 60 < 10 ? "0" : "") + (seconds % 60) });
    if (!elapsedTime) buildElapsedLine();
    const box = /** @type {HTMLElement} */ (/** @type {Text} */ (elapsedTime).parentNode);
    const width = String(minutes).length + 3 + "ch";
    if (box.style.width !== width) box.style.width = width;
    /** @type {Text} */ (elapsedTime).data = time;
    return passed;
}

// The language's line with an empty box where the time goes.
function buildElapsedLine() {
    const marker = "\u0001";
    const around = TavrinBridge.text("loading.elapsed", { time: marker }).split(marker);
    const line = byId("elapsed");
    const box = document.createElement("span");
    box.className = "elapsed-time";
    // The box is a little wider than the time: its spare room goes where no word is beside it.
    box.style.textAlign = around[0] ? "left" : "right";
    elapsedTime = document.createTextNode("");
    box.appendChild(elapsedTime);
    line.textContent = around[0];
    line.appendChild(box);
    line.appendChild(document.createTextNode(around.slice(1).join("")));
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
    elapsedTime = null;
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
