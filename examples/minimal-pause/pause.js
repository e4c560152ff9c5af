// The minimal pause page: Continue, and one sub-view with a brightness slider, the Jump key and the
// player's language. It uses only the bridge client (../lib/tavrin-bridge.js, the global
// TavrinBridge) and the texts of ../lang/, with a few of its own (texts.js).
(function () {
    "use strict";

    /** The element with this id (the markup has each one). @param {string} id */
    function byId(id) {
        return /** @type {HTMLElement} */ (document.getElementById(id));
    }

    // The game's action for Jump (null only for a name the game does not have).
    const JUMP = /** @type {TavrinBridge.GameAction} */ (TavrinBridge.actionByName("PED_JUMPING"));
    const mainView = byId("main-view");
    const optionsView = byId("options-view");
    const continueButton = byId("continue");
    const openOptionsButton = byId("open-options");
    const jumpButton = byId("jump-key");
    const languageChoice = /** @type {HTMLSelectElement} */ (byId("language"));
    const message = byId("message");

    // ---- Texts, and what went wrong --------------------------------------------------------------

    /** Puts the page's texts in its language: each element names its text in data-text. */
    function showTexts() {
        message.textContent = ""; // it was said in the language before
        document.querySelectorAll("[data-text]").forEach(function (element) {
            element.textContent = TavrinBridge.text(String(element.getAttribute("data-text")));
        });
        languageChoice.value = TavrinBridge.language();
    }

    /**
     * Tells the player, in words, why a request failed: every promise of the client that the page
     * starts ends here when it is rejected.
     * @param {*} error a TavrinBridge.BridgeError
     */
    function tell(error) {
        message.textContent = TavrinBridge.text("request." + (error && error.code ? error.code : "refused"));
    }

    // ---- Views and ESC ---------------------------------------------------------------------------

    /** @param {HTMLElement} view */
    function showView(view) {
        mainView.hidden = view !== mainView;
        optionsView.hidden = view !== optionsView;
    }

    function openOptions() {
        showView(optionsView);
        byId("brightness").focus();
        TavrinBridge.setSubView(true).catch(tell); // ESC now comes to this page instead of closing the menu
    }

    function goBack() {
        showView(mainView);
        openOptionsButton.focus();
        TavrinBridge.setSubView(false).catch(tell); // ESC closes the menu again
    }

    // The plug-in handed an ESC press to the page: go back one level and answer (setSubView).
    TavrinBridge.onBack(goBack);

    openOptionsButton.addEventListener("click", openOptions);
    byId("back").addEventListener("click", goBack);

    // The page is loaded once, hidden, when the game starts: everything it does for the player
    // happens here, at each opening, which starts in the main view with Continue focused.
    TavrinBridge.onMenuOpened(function (state) {
        showView(mainView);
        message.textContent = "";
        // A game version TavrinUI does not support: no settings and no bindings, Continue still works.
        byId("unsupported").hidden = state.supported;
        openOptionsButton.hidden = !state.supported;
        continueButton.focus();
    });

    // ---- Continue --------------------------------------------------------------------------------

    continueButton.addEventListener("click", function () {
        TavrinBridge.sendAction("continue").catch(tell);
    });

    // ---- Brightness ------------------------------------------------------------------------------

    const brightness = TavrinBridge.settingSlider(/** @type {HTMLInputElement} */ (byId("brightness")), "brightness", {
        onChange: function (value) {
            byId("brightness-value").textContent = String(value);
        },
        onError: tell,
    });

    // ---- Jump ------------------------------------------------------------------------------------

    /** @param {TavrinBridge.StateDocument} state */
    function showJump(state) {
        const slots = state.bindings[String(JUMP.id)] || [];
        jumpButton.textContent = TavrinBridge.keyName(slots[TavrinBridge.BindingType.KEY_PRIMARY]) || TavrinBridge.text("pause.slotEmpty");
    }

    jumpButton.addEventListener("click", function () {
        message.textContent = TavrinBridge.text("pause.capturingKey", { action: JUMP.label });
        TavrinBridge.captureKeyboardKey().then(function (capture) {
            if (capture.outcome !== "captured" || capture.key === undefined) {
                message.textContent = TavrinBridge.text("example.notChanged");
                return;
            }
            return TavrinBridge.bindKey(JUMP.id, TavrinBridge.BindingType.KEY_PRIMARY, capture.key).then(function (bound) {
                jumpButton.textContent = TavrinBridge.keyName(bound.binding[0]) || TavrinBridge.text("pause.slotEmpty");
                const from = bound.displaced.map(function (action) { return TavrinBridge.GAME_ACTIONS[action].label; });
                message.textContent = from.length
                    ? TavrinBridge.text("example.takenFrom", { actions: from.join(TavrinBridge.text("format.listSeparator")) })
                    : TavrinBridge.text("example.done");
            });
        }).catch(tell);
    });

    // ---- Language --------------------------------------------------------------------------------

    TavrinBridge.LANGUAGES.forEach(function (language) {
        const option = document.createElement("option");
        option.value = language.tag;
        option.lang = language.tag;
        option.textContent = language.name; // each language is named in itself
        languageChoice.appendChild(option);
    });

    // The plug-in keeps the player's choice for every page and the next start of the game; this
    // page follows it like the others, and its texts change with it.
    languageChoice.addEventListener("change", function () {
        const tag = /** @type {TavrinBridge.LanguageTag} */ (languageChoice.value);
        TavrinBridge.setPreference("language", tag).catch(tell);
    });
    TavrinBridge.onLanguageChange(showTexts);
    TavrinBridge.followPreferences();
    showTexts();

    // ---- Reading the state -----------------------------------------------------------------------

    TavrinBridge.watchState(function (state) {
        brightness.update(state);
        showJump(state);
    });

    TavrinBridge.onConnectionChange(function (online, error) {
        // Refused (this page is not where the plug-in looks for it) is not the same as no answer.
        const offline = byId("offline");
        offline.hidden = online;
        offline.textContent = TavrinBridge.text(error && error.code === "forbidden" ? "request.forbidden" : "pause.offline");
    });
})();
