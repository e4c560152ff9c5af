// The minimal pause page: Continue, and one sub-view with a brightness slider and the Jump key.
// It uses only the bridge client (../lib/tavrin-bridge.js, the global TavrinBridge).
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
    const jumpButton = byId("jump-key");
    const message = byId("message");

    // ---- Views and ESC ---------------------------------------------------------------------------

    /** @param {HTMLElement} view */
    function showView(view) {
        mainView.hidden = view !== mainView;
        optionsView.hidden = view !== optionsView;
    }

    function openOptions() {
        showView(optionsView);
        byId("brightness").focus();
        TavrinBridge.setSubView(true); // ESC now comes to this page instead of closing the menu
    }

    function goBack() {
        showView(mainView);
        byId("open-options").focus();
        TavrinBridge.setSubView(false); // ESC closes the menu again
    }

    // The plug-in handed an ESC press to the page: go back one level and answer (setSubView).
    TavrinBridge.onBack(goBack);

    byId("open-options").addEventListener("click", openOptions);
    byId("back").addEventListener("click", goBack);

    // Every opening of the menu starts in the main view, with Continue focused.
    TavrinBridge.onMenuOpened(function () {
        showView(mainView);
        message.textContent = "";
        continueButton.focus();
    });

    // ---- Continue --------------------------------------------------------------------------------

    continueButton.addEventListener("click", function () {
        TavrinBridge.sendAction("continue");
    });

    // ---- Brightness ------------------------------------------------------------------------------

    const brightness = TavrinBridge.settingSlider(/** @type {HTMLInputElement} */ (byId("brightness")), "brightness", {
        onChange: function (value) {
            byId("brightness-value").textContent = String(value);
        },
    });

    // ---- Jump ------------------------------------------------------------------------------------

    /** @param {TavrinBridge.StateDocument} state */
    function showJump(state) {
        const slots = state.bindings[String(JUMP.id)] || [];
        jumpButton.textContent = TavrinBridge.keyName(slots[TavrinBridge.BindingType.KEY_PRIMARY]) || "none";
    }

    jumpButton.addEventListener("click", function () {
        message.textContent = "Press a key for Jump...";
        TavrinBridge.captureKeyboardKey().then(function (capture) {
            if (capture.outcome !== "captured" || capture.key === undefined) {
                message.textContent = "Nothing was changed.";
                return;
            }
            return TavrinBridge.bindKey(JUMP.id, TavrinBridge.BindingType.KEY_PRIMARY, capture.key).then(function (bound) {
                jumpButton.textContent = TavrinBridge.keyName(bound.binding[0]) || "none";
                const from = bound.displaced.map(function (action) { return TavrinBridge.GAME_ACTIONS[action].label; });
                message.textContent = from.length ? "Taken from: " + from.join(", ") : "Done.";
            });
        }).catch(function (error) {
            message.textContent = "Not changed (" + error.code + ").";
        });
    });

    // ---- Reading the state -----------------------------------------------------------------------

    TavrinBridge.watchState(function (state) {
        brightness.update(state);
        showJump(state);
    });

    TavrinBridge.onConnectionChange(function (online) {
        byId("offline").hidden = online;
    });
})();
