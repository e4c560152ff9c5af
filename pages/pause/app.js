/* The pause menu page: puts the views together, follows the plug-in's state, returns to the main
   view with Continue focused whenever the menu is opened anew, and lets ESC go back one level in
   Settings and Controls (the plug-in hands the page the ESC presses while it declares a sub-view). */
"use strict";

(function () {
const S = PauseUI.strings;
/** @type {Object<string, {title: string}>} */
const VIEWS = {
    main: { title: "pausedTitle" },
    settings: { title: "settingsTitle" },
    controls: { title: "controlsTitle" },
};
/** @type {string} */
let currentView = "main";
/** @type {?number} */
let generation = null;
/** @type {?boolean} */
let supported = null;
// Whether the plug-in was last told that the page shows a sub-view (each opening starts without).
let subViewDeclared = false;
// Set when the page went back to its main view as an opening ended: the next opening is then
// already prepared for, and whatever the player has begun in it before it is seen stays.
let preparedForOpening = false;
// Settings and Controls (several hundred elements) are built after the main view's first frame
// (or as soon as the player asks for one), so that the main view reaches the screen sooner.
let viewsBuilt = false;
/** @type {?TavrinBridge.StateDocument} */
let lastState = null;
// Through the plug-in's state stream each change comes as it is made and an untouched menu reads
// nothing; the paces below are for a plug-in without the stream, which the client polls.
// The state is read at the client's full pace while the menu is in use: for a while after it
// is shown or opened anew and after each key, click or wheel turn of the player. A menu left
// alone reads it once a second: each read costs the game's process the browser's whole request
// machinery, and nothing in an untouched menu changes by itself. In Settings and Controls an
// idle menu reads four times a second: ESC reaches the page only through the state document, and
// the player expects it to go back at once.
const ACTIVE_POLL_MS = 120;
const IDLE_POLL_MS = 1000;
const SUB_VIEW_IDLE_POLL_MS = 250;
const IN_USE_FOR_MS = 5000;
/** @type {?TavrinBridge.StateWatch} */
let watch = null;
let fullPace = false;
let idleTimer = 0;

const byId = PauseUI.byId;

/** @param {string} name @returns {HTMLElement} */
function viewElement(name) {
    return byId("view-" + name);
}

function applyTexts() {
    document.title = S.pageTitle;
    PauseUI.applyTexts();
}

// The player chose another language (here or on another page): every text on screen follows.
function onLanguageChange() {
    applyTexts();
    byId("view-title").textContent = S[VIEWS[currentView].title];
    PauseUI.settingsView.relabel();
    PauseUI.controlsView.relabel();
}

function buildViews() {
    if (viewsBuilt) return;
    viewsBuilt = true;
    PauseUI.settingsView.build(byId("settings-body"));
    PauseUI.controlsView.build(byId("controls-body"));
    if (lastState && supported) {
        PauseUI.settingsView.update(lastState);
        PauseUI.controlsView.update(lastState);
    }
}

/**
 * Tells the plug-in whether ESC goes back in the page (Settings, Controls) or closes the menu.
 * @param {boolean} inSubView
 * @param {boolean} [always]  send it even when unchanged: the answer to a handed ESC
 */
function declareSubView(inSubView, always) {
    if (inSubView === subViewDeclared && !always) return;
    subViewDeclared = inSubView;
    TavrinBridge.setSubView(inSubView).catch(function () { PauseUI.notices.say(S.requestFailed); });
}

/**
 * Shows one view and puts the focus into it.
 * @param {string} name  "main", "settings" or "controls"
 * @param {HTMLElement} [focusTarget]
 */
function showView(name, focusTarget) {
    if (name !== "main" && supported === false) name = "main";
    if (name !== "main") buildViews();
    const previous = currentView;
    currentView = name;
    Object.keys(VIEWS).forEach(function (view) { viewElement(view).hidden = view !== name; });
    byId("panel").setAttribute("data-view", name);
    byId("view-title").textContent = S[VIEWS[name].title];
    declareSubView(name !== "main");
    if (focusTarget) {
        focusTarget.focus();
    } else if (name === "main") {
        const back = previous !== "main" ? document.getElementById("menu-" + previous) : null;
        (back || byId("menu-continue")).focus();
    } else {
        /** @type {HTMLElement} */ (viewElement(name).querySelector(".view-body")).scrollTop = 0;
        PauseUI.navigation.focusFirst(viewElement(name));
    }
}

// ESC handed to the page: one level back (a running capture, an open question, then the
// view), and the answer to the plug-in.
function goBack() {
    inUse();
    if (PauseUI.controlsView.isCapturing()) {
        PauseUI.controlsView.abortCapture();
    } else if (PauseUI.dialog.isOpen()) {
        PauseUI.dialog.dismiss();
    } else if (currentView !== "main") {
        subViewDeclared = false; // answered once, below
        showView("main");
    }
    declareSubView(currentView !== "main", true);
}

function inUse() {
    if (!watch) return;
    const pace = watch;
    clearTimeout(idleTimer);
    if (!fullPace) {
        fullPace = true;
        pace.setIntervalMs(ACTIVE_POLL_MS);
    }
    idleTimer = setTimeout(function () {
        fullPace = false;
        pace.setIntervalMs(currentView === "main" ? IDLE_POLL_MS : SUB_VIEW_IDLE_POLL_MS);
    }, IN_USE_FOR_MS);
}

// A new opening of the menu: whatever was going on in the last one is over.
function startOver() {
    PauseUI.dialog.dismiss();
    PauseUI.controlsView.abortCapture();
    PauseUI.notices.say("");
    showView("main");
    PauseUI.mainView.focusDefault();
}

// An opening ended (the host hid the page, or the menu closed or opened anew): the next opening
// starts at the main view, and whatever the player begins before it is seen stays.
function onMenuClosed() {
    subViewDeclared = false; // the plug-in forgets it with the menu
    startOver();
    preparedForOpening = true;
}

function onMenuOpened() {
    if (!preparedForOpening) startOver();
    preparedForOpening = false;
    inUse();
    // The player may have gone on before this opening was seen; the plug-in starts it without.
    if (currentView !== "main") declareSubView(true, true);
}

/** @param {TavrinBridge.StateDocument} state */
function onState(state) {
    if (state.menuGeneration !== generation) {
        generation = state.menuGeneration;
        // Which opening of the menu the page is showing (for page authors and tests to read).
        document.body.setAttribute("data-menu-generation", String(generation));
    }
    if (state.supported !== supported) {
        supported = state.supported;
        PauseUI.mainView.setSupported(supported);
        if (!supported && currentView !== "main") showView("main");
    }
    lastState = state;
    if (supported && viewsBuilt) {
        PauseUI.settingsView.update(state);
        PauseUI.controlsView.update(state);
    }
}

/** @param {KeyboardEvent} event */
function onKey(event) {
    if (event.defaultPrevented || PauseUI.controlsView.isCapturing()) return;
    if (PauseUI.dialog.handleKey(event)) {
        event.preventDefault();
        return;
    }
    if (PauseUI.dialog.isOpen()) return;
    const target = /** @type {?Element} */ (event.target);
    const back = event.key === "Escape" || (event.key === "Backspace" && !(target && /^(INPUT|TEXTAREA)$/.test(target.tagName)));
    if (back && currentView !== "main") {
        event.preventDefault();
        showView("main");
        return;
    }
    if (PauseUI.navigation.handleKey(viewElement(currentView), event)) event.preventDefault();
}

function onVisibility() {
    if (document.hidden) return;
    inUse();
    if (!document.activeElement || document.activeElement === document.body) showView(currentView);
}

function start() {
    // In another site's frame the menu shows nothing and takes no click (the client sends nothing
    // there): that page may have laid it, nearly transparent, under a button of its own.
    if (TavrinBridge.framedByForeignPage()) {
        document.documentElement.hidden = true;
        return;
    }
    applyTexts();
    PauseUI.dialog.setUp();
    PauseUI.mainView.setUp({ showView: showView });
    Array.prototype.forEach.call(document.querySelectorAll(".back-button"), function (button) {
        button.addEventListener("click", function () { showView("main"); });
    });
    document.addEventListener("keydown", onKey);
    document.addEventListener("visibilitychange", onVisibility);
    // An opening can come before the page is drawn (its frame still hidden), when a focus call
    // takes nothing: the main view's default takes the focus once the page has it.
    window.addEventListener("focus", function () {
        const active = document.activeElement;
        if ((!active || active === document.body) && currentView === "main" && !PauseUI.dialog.isOpen()) {
            PauseUI.mainView.focusDefault();
        }
    });
    ["keydown", "pointerdown", "wheel"].forEach(function (type) {
        document.addEventListener(type, inUse, { capture: true, passive: true });
    });
    TavrinBridge.onConnectionChange(function (online) { PauseUI.notices.setOffline(!online); });
    TavrinBridge.onLanguageChange(onLanguageChange);
    TavrinBridge.onMenuOpened(onMenuOpened);
    TavrinBridge.onMenuClosed(onMenuClosed);
    TavrinBridge.onBack(goBack);
    // Languages follow at the menu's own pace: the eagerest reader sets the pace of every read.
    TavrinBridge.followPreferences({ intervalMs: IDLE_POLL_MS });
    watch = TavrinBridge.watchState(onState, { intervalMs: IDLE_POLL_MS });
    inUse();
    showView("main");
    // A page the host keeps hidden paints nothing (and gets no animation frames): build at once.
    if (document.hidden) setTimeout(buildViews, 0);
    else requestAnimationFrame(function () { setTimeout(buildViews, 0); });
}

start();
})();
