/* The pause menu page: puts the views together, follows the plug-in's state, and returns to the
   main view with Continue focused whenever the menu is opened anew. */
/* global PauseUI, TavrinBridge */
"use strict";

(function () {
    const S = PauseUI.strings;
    const VIEWS = {
        main: { title: "pausedTitle" },
        settings: { title: "settingsTitle" },
        controls: { title: "controlsTitle" },
    };
    let currentView = "main";
    let generation = null;
    let supported = null;
    // Set when the page went back to its main view as the host hid it: the next opening (the next new
    // generation; the first documents after the page shows again may still be older) is then
    // already prepared for, and whatever the player has begun in it meanwhile stays.
    let preparedWhileHidden = false;
    // Settings and Controls (several hundred elements) are built after the main view's first frame
    // (or as soon as the player asks for one), so that the main view reaches the screen sooner.
    let viewsBuilt = false;
    let lastState = null;
    // The state is read at the client's full pace while the menu is in use: for a while after it
    // is shown or opened anew and after each key, click or wheel turn of the player. A menu left
    // alone reads it once a second: each read costs the game's process the browser's whole request
    // machinery, and nothing in an untouched menu changes by itself.
    const ACTIVE_POLL_MS = 120;
    const IDLE_POLL_MS = 1000;
    const IN_USE_FOR_MS = 5000;
    let watch = null;
    let fullPace = false;
    let idleTimer = 0;

    function viewElement(name) {
        return document.getElementById("view-" + name);
    }

    function applyTexts() {
        document.title = S.pageTitle;
        PauseUI.applyTexts();
    }

    // The player chose another language (here or on another page): every text on screen follows.
    function onLanguageChange() {
        applyTexts();
        document.getElementById("view-title").textContent = S[VIEWS[currentView].title];
        PauseUI.settingsView.relabel();
        PauseUI.controlsView.relabel();
    }

    function buildViews() {
        if (viewsBuilt) return;
        viewsBuilt = true;
        PauseUI.settingsView.build(document.getElementById("settings-body"));
        PauseUI.controlsView.build(document.getElementById("controls-body"));
        if (lastState && supported) {
            PauseUI.settingsView.update(lastState);
            PauseUI.controlsView.update(lastState);
        }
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
        document.getElementById("panel").setAttribute("data-view", name);
        document.getElementById("view-title").textContent = S[VIEWS[name].title];
        if (focusTarget) {
            focusTarget.focus();
        } else if (name === "main") {
            const back = previous !== "main" ? document.getElementById("menu-" + previous) : null;
            (back || document.getElementById("menu-continue")).focus();
        } else {
            viewElement(name).querySelector(".view-body").scrollTop = 0;
            PauseUI.navigation.focusFirst(viewElement(name));
        }
    }

    function inUse() {
        clearTimeout(idleTimer);
        if (!fullPace) {
            fullPace = true;
            watch.setIntervalMs(ACTIVE_POLL_MS);
        }
        idleTimer = setTimeout(function () {
            fullPace = false;
            watch.setIntervalMs(IDLE_POLL_MS);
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

    function onState(state) {
        if (generation !== null && state.menuGeneration !== generation) {
            if (!preparedWhileHidden) startOver();
            preparedWhileHidden = false;
            inUse();
        }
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

    function onKey(event) {
        if (event.defaultPrevented || PauseUI.controlsView.isCapturing()) return;
        if (PauseUI.dialog.handleKey(event)) {
            event.preventDefault();
            return;
        }
        if (PauseUI.dialog.isOpen()) return;
        const back = event.key === "Escape" || (event.key === "Backspace" && !/^(INPUT|TEXTAREA)$/.test(event.target.tagName));
        if (back && currentView !== "main") {
            event.preventDefault();
            showView("main");
            return;
        }
        if (PauseUI.navigation.handleKey(viewElement(currentView), event)) event.preventDefault();
    }

    function onVisibility() {
        if (document.hidden) {
            // The host hides the page when the menu closes; the next opening starts at the main view.
            startOver();
            preparedWhileHidden = true;
        } else {
            inUse();
            if (!document.activeElement || document.activeElement === document.body) showView(currentView);
        }
    }

    function start() {
        applyTexts();
        PauseUI.dialog.setUp();
        PauseUI.mainView.setUp({ showView: showView });
        Array.prototype.forEach.call(document.querySelectorAll(".back-button"), function (button) {
            button.addEventListener("click", function () { showView("main"); });
        });
        document.addEventListener("keydown", onKey);
        document.addEventListener("visibilitychange", onVisibility);
        ["keydown", "pointerdown", "wheel"].forEach(function (type) {
            document.addEventListener(type, inUse, { capture: true, passive: true });
        });
        TavrinBridge.onConnectionChange(function (online) { PauseUI.notices.setOffline(!online); });
        TavrinBridge.onLanguageChange(onLanguageChange);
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
