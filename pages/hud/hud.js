/* The HUD: a clock, and one short notice when the game version is not supported. It asks the
   bridge only until it knows whether the game is supported, at most once every 2 s. */
/* global HudStrings, TavrinBridge */
"use strict";

(function () {
    const NOTICE_VISIBLE_MS = 15000;
    const NOTICE_FADE_MS = 800;

    function two(number) {
        return (number < 10 ? "0" : "") + number;
    }

    function showTime() {
        const now = new Date();
        document.getElementById("clock").textContent = two(now.getHours()) + ":" + two(now.getMinutes());
        // The next update lands just after the minute turns.
        setTimeout(showTime, 60000 - now.getSeconds() * 1000 - now.getMilliseconds() + 50);
    }

    // The notice stays for a while of visible time (the HUD is hidden under the pause menu), then fades.
    function showNotice(text) {
        const notice = document.getElementById("notice");
        notice.textContent = text;
        notice.hidden = false;
        let shownFor = 0;
        let since = document.hidden ? null : Date.now();
        const check = setInterval(function () {
            if (since !== null) shownFor += Date.now() - since;
            since = document.hidden ? null : Date.now();
            if (shownFor < NOTICE_VISIBLE_MS) return;
            clearInterval(check);
            notice.classList.add("fading");
            setTimeout(function () { notice.hidden = true; }, NOTICE_FADE_MS);
        }, 500);
    }

    async function learnSupport() {
        for (;;) {
            try {
                const state = await TavrinBridge.getState();
                if (!state.supported) showNotice(HudStrings.unsupported);
                return;
            } catch (unreachable) {
                // The client waits before the next try; the HUD needs this one answer.
            }
        }
    }

    document.title = HudStrings.pageTitle;
    TavrinBridge.configure({ minStateIntervalMs: 2000 });
    showTime();
    learnSupport();
})();
