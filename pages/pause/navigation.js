/* Arrow-key navigation in the part of the menu on screen: Up and Down move between rows, Left and
   Right between the controls of one row. A slider keeps Left and Right for its value. */
"use strict";

PauseUI.navigation = (function () {
const FOCUSABLE = "button, input, [tabindex='0']";

/** @param {Element} row @returns {HTMLElement[]} */
function focusablesOf(row) {
    const inside = row.matches(FOCUSABLE) ? [row] : Array.prototype.slice.call(row.querySelectorAll(FOCUSABLE));
    return inside.filter(PauseUI.isShown);
}

/** @param {Element} container @returns {Element[]} */
function rowsIn(container) {
    return Array.prototype.slice.call(container.querySelectorAll("[data-nav-row]")).filter(function (row) {
        return focusablesOf(row).length > 0;
    });
}

/** @param {HTMLElement} element */
function focus(element) {
    element.focus();
    // Chromium's own: the row comes into view only when it is not.
    const scroll = /** @type {{scrollIntoViewIfNeeded?: function(boolean): void}} */ (/** @type {unknown} */ (element)).scrollIntoViewIfNeeded;
    if (scroll) scroll.call(element, false);
}

/** Focuses the first control of the container. @param {Element} container */
function focusFirst(container) {
    const rows = rowsIn(container);
    if (rows.length) focus(focusablesOf(rows[0])[0]);
}

/**
 * Moves the focus for an arrow key. Returns true when the key was used.
 * @param {HTMLElement} container  the view on screen
 * @param {KeyboardEvent} event
 */
function handleKey(container, event) {
    const key = event.key;
    const vertical = key === "ArrowUp" || key === "ArrowDown";
    const horizontal = key === "ArrowLeft" || key === "ArrowRight";
    if (!vertical && !horizontal) return false;
    const active = document.activeElement;
    const rows = rowsIn(container);
    if (!rows.length) return false;
    const rowIndex = rows.findIndex(function (row) { return row === active || row.contains(active); });
    if (rowIndex < 0) {
        focus(focusablesOf(rows[key === "ArrowUp" ? rows.length - 1 : 0])[0]);
        return true;
    }
    const columns = focusablesOf(rows[rowIndex]);
    const column = Math.max(0, columns.indexOf(/** @type {HTMLElement} */ (active)));
    if (horizontal) {
        if (active instanceof HTMLInputElement && active.type === "range") return false;
        const next = column + (key === "ArrowRight" ? 1 : -1);
        if (next >= 0 && next < columns.length) focus(columns[next]);
        return true;
    }
    const wrap = container.hasAttribute("data-nav-wrap");
    let target = rowIndex + (key === "ArrowDown" ? 1 : -1);
    if (wrap) target = (target + rows.length) % rows.length;
    if (target < 0 || target >= rows.length) return true;
    const targetColumns = focusablesOf(rows[target]);
    focus(targetColumns[Math.min(column, targetColumns.length - 1)]);
    return true;
}

return { handleKey: handleKey, focusFirst: focusFirst };
})();
