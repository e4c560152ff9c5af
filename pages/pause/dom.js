/* Small helpers for building the menu's elements and texts. */
"use strict";

/**
 * Makes an element. `attributes` may hold "text" (the text content), "className", event handlers
 * as "onclick" and friends, and any other attribute.
 * @param {string} tag
 * @param {Object<string, *>} [attributes]
 * @param {Array<(Node|string)>} [children]
 * @returns {HTMLElement}
 */
PauseUI.el = function (tag, attributes, children) {
    const element = document.createElement(tag);
    const given = attributes || {};
    Object.keys(given).forEach(function (name) {
        const value = given[name];
        if (value === undefined || value === null || value === false) return;
        if (name === "text") element.textContent = value;
        else if (name === "className") element.className = value;
        else if (name.indexOf("on") === 0 && typeof value === "function") element.addEventListener(name.slice(2), value);
        else element.setAttribute(name, value === true ? "" : String(value));
    });
    (children || []).forEach(function (child) {
        element.appendChild(typeof child === "string" ? document.createTextNode(child) : child);
    });
    return element;
};

/**
 * A text of the language files with its "{name}" placeholders filled.
 * @param {string} text
 * @param {Object<string, *>} [values]
 * @returns {string}
 */
PauseUI.format = function (text, values) {
    return text.replace(/\{(\w+)\}/g, function (whole, name) {
        return values && values[name] !== undefined ? String(values[name]) : whole;
    });
};

/** An element of the page's markup, which is always there. @param {string} id @returns {HTMLElement} */
PauseUI.byId = function (id) {
    const element = document.getElementById(id);
    // for page authors, not shown to players
    if (!element) throw new Error("The page lacks #" + id + ".");
    return element;
};

/**
 * Whether an element takes part in layout (not hidden by itself or an ancestor) and can be used.
 * @param {?Element} element
 * @returns {boolean}
 */
PauseUI.isShown = function (element) {
    return element instanceof HTMLElement && element.offsetParent !== null && !(/** @type {HTMLButtonElement} */ (element).disabled);
};
