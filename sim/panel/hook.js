/* The simulator's side in a page it serves (it is put first in the page's head): the keyboard hook,
   what the page says, reloads when its files are saved, and, in the control panel's frames, the
   page shown or hidden as the host shows or hides its browser. Classic script, ES2018, as the pages.

   The keyboard hook: in
   the game the plug-in's low-level hook sees every key before any page: it takes ESC while the menu
   owns it, and every key while a key is being captured for a binding, and the page never gets
   those. Here each key event goes to the simulated hook in order, and the ones it takes are kept
   from the page. What it takes comes from the simulator (through the control panel around the page
   when there is one). */
(function () {
    "use strict";
    let hook = { esc: false, all: false };
    let panel = null;
    try {
        if (window.parent !== window && window.parent.tavrinSimPanel) panel = window.parent.tavrinSimPanel;
    } catch (otherOrigin) {
        panel = null;
    }
    // The page's browser in the simulated game (pause, hud, loading) and whether the host had it
    // hidden when the page was served: a page opened on its own is shown and hidden with it.
    const ownTag = document.currentScript;
    const browserName = ownTag ? ownTag.getAttribute("data-browser") : null;
    let followStatus = null;
    if (!panel) {
        const events = new EventSource("/__sim/events");
        events.addEventListener("status", function (event) {
            const status = JSON.parse(event.data);
            hook = status.hook;
            if (followStatus) followStatus(status);
        });
        events.addEventListener("reload", function (event) { reloadIfUses(JSON.parse(event.data).files); });
    }

    // ---- Shown or hidden. In the game the host hides a page's browser (the pause page's while the
    // menu is closed) and the page is hidden: document.hidden, visibilitychange. A frame the panel
    // hides stays visible to the browser, so in the panel's frames a page is hidden exactly while
    // the panel hides its frame, from its first line on, whatever the panel's own tab does. A page
    // of the game's opened on its own is hidden while the game has its browser hidden.
    const ownFrame = panel ? window.frameElement : null;
    if (ownFrame) followFrame(ownFrame);
    else if (browserName) followBrowser(browserName, ownTag.getAttribute("data-hidden") === "1");

    // A page opened on its own: hidden while the game has its browser hidden (the pause page while
    // the menu is closed, as it loads in the game), shown when the host shows it.
    function followBrowser(name, hiddenAtStart) {
        const setHidden = pretendVisibility(hiddenAtStart);
        followStatus = function (status) {
            const browser = status.browsers && status.browsers[name];
            if (browser && status.running) setHidden(!!browser.hidden);
        };
    }

    function followFrame(frame) {
        const setHidden = pretendVisibility(frame.hidden);
        const watcher = new MutationObserver(function () { setHidden(frame.hidden); });
        watcher.observe(frame, { attributes: true, attributeFilter: ["hidden"] });
        // The frame outlives its page (a reload): the next page watches it anew.
        window.addEventListener("pagehide", function () { watcher.disconnect(); });
    }

    /** The page's document.hidden and visibilitychange from here on; returns the setter. */
    function pretendVisibility(hiddenAtStart) {
        let hidden = hiddenAtStart;
        let told = hidden;
        const isHidden = function () { return hidden; };
        const state = function () { return hidden ? "hidden" : "visible"; };
        [["hidden", isHidden], ["visibilityState", state], ["webkitHidden", isHidden], ["webkitVisibilityState", state]]
            .forEach(function (property) {
                if (property[0] in document) {
                    Object.defineProperty(document, property[0], { configurable: true, enumerable: true, get: property[1] });
                }
            });
        // The browser's own changes (the panel's tab sent to the back) change nothing the page sees.
        window.addEventListener("visibilitychange", function (event) {
            if (hidden === told) event.stopImmediatePropagation();
            told = hidden;
        }, true);
        return function (now) {
            if (now === hidden) return;
            hidden = now;
            document.dispatchEvent(new Event("visibilitychange", { bubbles: true }));
        };
    }

    // Browsers give one code to both Shift, Ctrl and Alt keys; the hook sees each side's own.
    const SIDE_CODES = {
        ShiftLeft: 160, ShiftRight: 161, ControlLeft: 162, ControlRight: 163, AltLeft: 164, AltRight: 165,
        MetaLeft: 91, MetaRight: 92,
    };
    const EXTENDED = { NumpadEnter: true, ControlRight: true, AltRight: true };

    // One after another, so that the hook sees presses and releases in their order.
    let sending = Promise.resolve();
    function send(path) {
        sending = sending.then(function () {
            return fetch(path, { method: "POST", keepalive: true }).catch(function () {});
        });
    }

    function onKey(event) {
        const vk = SIDE_CODES[event.code] || event.keyCode;
        if (!vk || vk > 254) return;
        const taken = panel ? panel.hook : hook;
        send("/__sim/control/key?vk=" + vk + "&down=" + (event.type === "keydown" ? 1 : 0) +
             "&extended=" + (EXTENDED[event.code] ? 1 : 0));
        if (taken.all || (vk === 27 && taken.esc)) {
            event.preventDefault();
            event.stopImmediatePropagation();
        }
    }
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("keyup", onKey, true);

    // ---- What the page says: console lines, uncaught errors and files that did not load go to the
    // simulator's terminal, tagged with the page and the file and line they come from. (Console
    // lines still reach the browser's DevTools; it names this script as where they were called.)

    const PAGE = (function () {
        const parts = location.pathname.split("/").filter(Boolean);
        return parts.length > 1 ? parts[0] : (parts[0] || "page").replace(/\.html?$/, "");
    }());
    const MAX_QUEUED = 200;
    let queued = [];
    let flushTimer = 0;

    function flush() {
        flushTimer = 0;
        if (!queued.length) return;
        const body = JSON.stringify(queued);
        queued = [];
        fetch("/__sim/page-events", { method: "POST", body: body, keepalive: true, headers: { "Content-Type": "text/plain" } })
            .catch(function () {});
    }

    function tell(text) {
        queued.push({ page: PAGE, text: text });
        if (queued.length > MAX_QUEUED) queued.splice(0, queued.length - MAX_QUEUED);
        if (!flushTimer) flushTimer = setTimeout(flush, 50);
    }

    /** "pause/app.js" for a file of this simulator, the address (without query) for any other. */
    function fileOf(url) {
        let address;
        try {
            address = new URL(url, location.href);
        } catch (notAnAddress) {
            return String(url);
        }
        if (address.origin === location.origin) return decodeURIComponent(address.pathname).replace(/^\/+/, "");
        return address.origin + address.pathname;
    }

    /** " (pause/app.js:12)" for the first frame of a stack outside this script; "" when none. */
    function whereIn(stack) {
        const frame = /((?:https?|file):\/\/[^\s()]+?):(\d+):\d+/g;
        let match;
        while ((match = frame.exec(String(stack || ""))) !== null) {
            if (!/\/__sim\/hook\.js$/.test(match[1])) return " (" + fileOf(match[1]) + ":" + match[2] + ")";
        }
        return "";
    }

    function describe(value) {
        if (typeof value === "string") return value;
        if (value instanceof Error) return String(value);
        if (typeof value === "function") return "function " + (value.name || "(anonymous)");
        if (value === null || typeof value !== "object") return String(value);
        if (typeof Node !== "undefined" && value instanceof Node) {
            return value.nodeType === 1 ? "<" + value.nodeName.toLowerCase() + (value.id ? "#" + value.id : "") + ">" : value.nodeName;
        }
        try {
            const text = JSON.stringify(value);
            return text === undefined ? String(value) : text.slice(0, 500);
        } catch (circular) {
            return Object.prototype.toString.call(value);
        }
    }

    // The client names the author's line its message is about ("... (called at URL:line:col)"):
    // that line, not the client's, is where it was said.
    const CALLED_AT = / \(called at ((?:https?|file):\/\/\S+?):(\d+):\d+\)$/;

    ["log", "info", "warn", "error", "debug"].forEach(function (kind) {
        const original = console[kind];
        if (typeof original !== "function") return;
        console[kind] = function () {
            const args = Array.prototype.slice.call(arguments);
            try {
                let text = args.map(describe).join(" ");
                const called = CALLED_AT.exec(text);
                if (called) text = text.slice(0, called.index);
                tell("console." + kind + ": " + text + (called ? " (" + fileOf(called[1]) + ":" + called[2] + ")" : whereIn(new Error().stack)));
            } catch (ignored) {
                // what the page says is never stopped by the telling of it
            }
            return original.apply(console, args);
        };
    });

    window.addEventListener("error", function (event) {
        if (event instanceof ErrorEvent) {
            const where = event.filename ? " (" + fileOf(event.filename) + (event.lineno ? ":" + event.lineno : "") + ")" : "";
            tell("uncaught " + String(event.message).replace(/^Uncaught /, "") + where);
            return;
        }
        // A script, style sheet or image of the page that did not load.
        const element = event.target;
        const address = element && (element.src || element.href);
        if (address) tell("did not load: " + fileOf(address));
    }, true);

    window.addEventListener("unhandledrejection", function (event) {
        const reason = event.reason;
        tell("uncaught (in promise) " + describe(reason) + (reason && reason.stack ? whereIn(reason.stack) : ""));
    });

    window.addEventListener("pagehide", flush);

    // ---- Saved files: the page reloads when one of its own files was saved (its address, or any
    // file it loaded from this simulator: scripts, style sheets, language files).

    function ownFiles() {
        const files = [fileOf(location.pathname.replace(/\/$/, "/index.html"))];
        const entries = window.performance && performance.getEntriesByType ? performance.getEntriesByType("resource") : [];
        for (let i = 0; i < entries.length; i++) {
            const address = new URL(entries[i].name, location.href);
            if (address.origin === location.origin && address.pathname.indexOf("/__sim/") !== 0) files.push(fileOf(address.href));
        }
        return files;
    }

    function reloadIfUses(files) {
        const mine = ownFiles();
        const used = (files || []).filter(function (file) { return mine.indexOf(file) >= 0; });
        if (!used.length) return false;
        tell("reloads (saved " + used.join(", ") + ")");
        flush();
        location.reload();
        return true;
    }

    // The control panel hands saves to the pages in its frames.
    window.tavrinSimHook = { reloadIfUses: reloadIfUses };
}());
