// Every write to the pause page's document, seen by a mutation observer over all of it, named by
// the part of the page it touched: a settings row ("setting brightness"), a controls row
// ("action 12"), or the element itself ("body", "p#message-line"). The functions run in the page.

/** Starts counting (again, from nothing). */
function observeWrites() {
    const where = (node) => {
        const element = node.nodeType === 1 ? node : node.parentElement;
        if (!element) return "document";
        const setting = element.closest("[data-setting]");
        if (setting) return "setting " + setting.getAttribute("data-setting");
        const binding = element.closest(".binding-row");
        if (binding) return "action " + binding.getAttribute("data-action");
        return element.tagName.toLowerCase() + (element.id ? "#" + element.id : "");
    };
    if (window.__writesObserver) window.__writesObserver.disconnect();
    window.__writes = [];
    window.__writesObserver = new MutationObserver((records) => {
        for (const record of records) window.__writes.push(where(record.target));
    });
    window.__writesObserver.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
}

/** The writes since the last call (or since counting started), one entry per mutation record. */
function takeWrites() {
    const writes = window.__writes;
    window.__writes = [];
    return writes;
}

module.exports = { observeWrites, takeWrites };
