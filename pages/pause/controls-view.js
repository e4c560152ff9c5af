/* The controls view: the game's actions in the game's order, grouped, each with two keyboard
   slots and a mouse slot. A slot is changed by capturing the next key (through the plug-in's
   keyboard hook) or mouse button (on this page), then binding it by the game's rules. */
"use strict";

PauseUI.controlsView = (function () {
const S = PauseUI.strings;
const el = PauseUI.el;
const CAPTURE_TIMEOUT_MS = 10000;

/** @typedef {TavrinBridge.BindingTypeCode} BindingTypeCode */

/** @param {number} type @returns {string} */
function slotName(type) {
    return [S.columnKey1, S.columnKey2, S.columnMouse][type];
}

/** @type {Object<string, HTMLElement>} "action:type" -> button */
const slots = {};
// "action:type" -> the code the slot shows: a state document that changed nothing writes nothing.
/** @type {Object<string, number>} */
const shownCodes = {};
/** @type {Object<string, number[]>} */
let bindings = {};
/** @type {?AbortController} the capture in progress */
let capture = null;

/** @param {Object<string, number[]>} table @param {number} action @param {number} type @returns {number} */
function codeOf(table, action, type) {
    const slotsOfAction = table[String(action)];
    return Array.isArray(slotsOfAction) && typeof slotsOfAction[type] === "number" ? slotsOfAction[type] : 0;
}

/** @param {number} action @returns {string} */
function actionLabel(action) {
    return TavrinBridge.GAME_ACTIONS[action].label;
}

/** @param {number} action @param {BindingTypeCode} type */
function showSlot(action, type) {
    const id = action + ":" + type;
    const code = codeOf(bindings, action, type);
    if (shownCodes[id] === code) return;
    shownCodes[id] = code;
    const button = slots[id];
    const name = TavrinBridge.bindingName(type, code);
    button.textContent = name || S.noKey;
    button.classList.toggle("empty", !name);
    button.setAttribute("aria-label", PauseUI.format(S.slotLabel,
        { action: actionLabel(action), slot: slotName(type), key: name || S.slotEmpty }));
}

/** @param {number} action @param {BindingTypeCode} type @returns {HTMLElement} */
function slotButton(action, type) {
    const button = el("button", {
        type: "button", className: type === TavrinBridge.BindingType.MOUSE ? "slot slot-mouse" : "slot", "data-one-line": true,
        "data-action": action, "data-type": type,
        onclick: function () { captureInto(action, type, button); },
    });
    slots[action + ":" + type] = button;
    return button;
}

/** Builds the groups of actions into the view's body and wires the reset button. @param {HTMLElement} container */
function build(container) {
    TavrinBridge.ACTION_GROUPS.forEach(function (group) {
        const section = el("section", { className: "bindings-group", "data-group": group.id },
            [el("h2", { className: "group-title", "data-one-line": true, "data-text": "group." + group.id, text: group.label })]);
        TavrinBridge.GAME_ACTIONS.filter(function (action) { return action.group === group.id; }).forEach(function (action) {
            section.appendChild(el("div", { className: "binding-row", "data-nav-row": true, "data-action": action.id }, [
                el("span", { className: "action-label", "data-max-lines": 2, "data-text": "action." + action.name, text: action.label }),
                slotButton(action.id, 0), slotButton(action.id, 1), slotButton(action.id, 2),
            ]));
        });
        container.appendChild(section);
    });
    PauseUI.byId("reset-controls").addEventListener("click", resetControls);
}

/** Shows the bindings of a new state document. @param {{bindings: Object<string, number[]>}} state */
function update(state) {
    bindings = state.bindings;
    TavrinBridge.GAME_ACTIONS.forEach(function (action) {
        /** @type {BindingTypeCode[]} */ ([0, 1, 2]).forEach(function (type) { showSlot(action.id, type); });
    });
}

// ---- Capture overlay ----

/** @param {string} text @returns {function(): void} hides it */
function showOverlay(text) {
    const overlay = PauseUI.byId("capture-overlay");
    const seconds = PauseUI.byId("capture-seconds");
    const progress = PauseUI.byId("capture-progress");
    PauseUI.byId("capture-title").textContent = text;
    overlay.hidden = false;
    // The prompt takes the focus, so that it is announced; the slot gets it back afterwards.
    PauseUI.byId("capture-box").focus();
    const started = performance.now();
    const tick = function () {
        const left = Math.max(0, CAPTURE_TIMEOUT_MS - (performance.now() - started));
        seconds.textContent = PauseUI.format(S.captureSeconds, { seconds: Math.ceil(left / 1000) });
        progress.style.width = (100 * left / CAPTURE_TIMEOUT_MS) + "%";
    };
    tick();
    const timer = setInterval(tick, 200);
    return function hide() {
        clearInterval(timer);
        overlay.hidden = true;
    };
}

// ---- Binding ----

/**
 * Where the game took the key away: the other actions that lost it, and the action's own slot
 * of the same kind that held it before and no longer does.
 * @param {Object<string, number[]>} before  the bindings before
 * @param {TavrinBridge.BindResult} result
 * @param {number} type
 * @param {number} key
 * @returns {string[]}
 */
function movedFrom(before, result, type, key) {
    const places = result.displaced.filter(function (other) { return other !== result.action; }).map(function (other) {
        return PauseUI.format(S.quoted, { text: actionLabel(other) });
    });
    const mouse = type === TavrinBridge.BindingType.MOUSE;
    for (let t = 0; t < 3; t++) {
        if ((t === 2) !== mouse || t === type) continue;
        if (codeOf(before, result.action, t) === key && result.binding[t] !== key) {
            const name = PauseUI.format(S.quoted, { text: actionLabel(result.action) });
            places.push(PauseUI.format(S.actionSlot, { action: name, slot: slotName(t) }));
        }
    }
    return places;
}

/** @param {number} action @param {BindingTypeCode} type @param {HTMLElement} button */
async function captureInto(action, type, button) {
    if (capture) return;
    const controller = new AbortController();
    capture = controller;
    const signal = controller.signal;
    const mouse = type === TavrinBridge.BindingType.MOUSE;
    const label = actionLabel(action);
    PauseUI.notices.say("");
    const hide = showOverlay(PauseUI.format(mouse ? S.capturingMouse : S.capturingKey, { action: label }));
    /** @type {{outcome: (TavrinBridge.CaptureResult["outcome"]|"failed"), key?: number}} */
    let result;
    try {
        result = mouse
            ? await TavrinBridge.captureMouseButton({ timeoutMs: CAPTURE_TIMEOUT_MS, signal: signal })
            : await TavrinBridge.captureKeyboardKey({ timeoutMs: CAPTURE_TIMEOUT_MS, signal: signal });
    } catch (failure) {
        result = { outcome: "failed" };
    } finally {
        hide();
    }
    try {
        if (result.outcome === "captured" && result.key !== undefined) await bind(action, type, result.key);
        else if (result.outcome === "cancelled") PauseUI.notices.say(S.captureCancelled);
        else if (result.outcome === "timeout") {
            const time = TavrinBridge.countText("format.seconds", CAPTURE_TIMEOUT_MS / 1000);
            PauseUI.notices.say(PauseUI.format(S.captureTimedOut, { time: time }));
        }
        else if (result.outcome === "failed") PauseUI.notices.say(S.requestFailed);
    } finally {
        capture = null;
        if (!signal.aborted && document.contains(button)) button.focus();
    }
}

/**
 * Binds the captured key and says where the game took it from.
 * @param {number} action
 * @param {BindingTypeCode} type
 * @param {number} key
 */
async function bind(action, type, key) {
    const before = bindings;
    let result;
    try {
        result = await TavrinBridge.bindKey(action, type, key);
    } catch (failure) {
        const code = failure instanceof TavrinBridge.BridgeError ? failure.code : "";
        if (code === "timeout") PauseUI.notices.say(S.bindNotShown);
        else if (code !== "aborted") PauseUI.notices.say(S.requestFailed);
        return;
    }
    // The state document that brought the result holds the bindings as the game now has them.
    const after = TavrinBridge.lastState();
    if (after) update(after);
    const keyText = TavrinBridge.bindingName(type, key);
    const others = movedFrom(before, result, type, key);
    const values = { key: keyText, action: actionLabel(action), others: others.join(S.listSeparator) };
    PauseUI.notices.say(PauseUI.format(others.length ? S.boundMovedFrom : S.bound, values));
}

async function resetControls() {
    const sure = await PauseUI.dialog.confirm({
        title: S.resetQuestion, detail: S.resetDetail, confirm: S.resetConfirm, cancel: S.cancel,
    });
    if (!sure) return;
    try {
        await TavrinBridge.sendAction("reset_controls");
        PauseUI.notices.say(S.controlsReset);
    } catch (failure) {
        PauseUI.notices.say(S.requestFailed);
    }
}

return {
    build: build,
    update: update,
    /** The slots' names and descriptions follow a change of language (every slot, changed or not). */
    relabel: function () {
        Object.keys(shownCodes).forEach(function (id) { delete shownCodes[id]; });
        update({ bindings: bindings });
    },
    /** Ends a capture in progress without binding (the menu was closed or opened anew). */
    abortCapture: function () { if (capture) /** @type {AbortController} */ (capture).abort(); },
    isCapturing: function () { return capture !== null; },
};
})();
