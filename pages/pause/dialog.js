/* The confirmation dialog: one question, a button that goes ahead and one that cancels (focused
   first, so that Enter on a stray key press does nothing harmful). */
"use strict";

PauseUI.dialog = (function () {
/** @type {?{resolve: function(boolean): void, returnFocus: ?Element}} */
let open = null;

function parts() {
    return {
        backdrop: PauseUI.byId("dialog"),
        title: PauseUI.byId("dialog-title"),
        detail: PauseUI.byId("dialog-detail"),
        confirm: PauseUI.byId("dialog-confirm"),
        cancel: PauseUI.byId("dialog-cancel"),
    };
}

/** @param {boolean} answer */
function close(answer) {
    if (!open) return;
    const current = open;
    open = null;
    parts().backdrop.hidden = true;
    const returnFocus = current.returnFocus;
    if (returnFocus instanceof HTMLElement && document.contains(returnFocus)) returnFocus.focus();
    current.resolve(answer);
}

/**
 * Asks a question. Resolves true when the player goes ahead, false otherwise.
 * @param {{title: string, detail: string, confirm: string, cancel: string}} texts
 * @returns {Promise<boolean>}
 */
function confirm(texts) {
    close(false);
    const p = parts();
    p.title.textContent = texts.title;
    p.detail.textContent = texts.detail;
    p.confirm.textContent = texts.confirm;
    p.cancel.textContent = texts.cancel;
    return new Promise(function (resolve) {
        open = { resolve: resolve, returnFocus: document.activeElement };
        p.backdrop.hidden = false;
        p.cancel.focus();
    });
}

/**
 * Keys while the dialog is open: it keeps the focus. Returns true when the key was used.
 * @param {KeyboardEvent} event
 * @returns {boolean}
 */
function handleKey(event) {
    if (!open) return false;
    const p = parts();
    const buttons = [p.confirm, p.cancel];
    const index = buttons.indexOf(/** @type {HTMLElement} */ (document.activeElement));
    if (event.key === "Escape" || event.key === "Backspace") {
        close(false);
    } else if (event.key === "ArrowLeft" || event.key === "ArrowUp") {
        buttons[Math.max(0, index - 1)].focus();
    } else if (event.key === "ArrowRight" || event.key === "ArrowDown") {
        buttons[Math.min(buttons.length - 1, index + 1)].focus();
    } else if (event.key === "Tab") {
        buttons[index === 0 ? 1 : 0].focus();
    } else {
        return false;
    }
    return true;
}

function setUp() {
    const p = parts();
    p.confirm.addEventListener("click", function () { close(true); });
    p.cancel.addEventListener("click", function () { close(false); });
    p.backdrop.addEventListener("mousedown", function (event) {
        if (event.target === p.backdrop) close(false);
    });
}

return {
    setUp: setUp,
    confirm: confirm,
    handleKey: handleKey,
    /** Closes an open dialog as if cancelled (a new opening of the menu). */
    dismiss: function () { close(false); },
    isOpen: function () { return open !== null; },
};
})();
