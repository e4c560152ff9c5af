/* The keyboard hook's side in a page the simulator serves (it is put first in the page's head). In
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
    if (!panel) {
        const events = new EventSource("/__sim/events");
        events.addEventListener("status", function (event) { hook = JSON.parse(event.data).hook; });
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
}());
