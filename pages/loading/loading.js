/* The loading screen: the time spent waiting and a new tip every few seconds. It needs nothing
   from the bridge: the plug-in hides it when the server's pages are ready. */
/* global LoadingStrings */
"use strict";

(function () {
    const TIP_MS = 7000;
    const TIP_FADE_MS = 500;
    const started = Date.now();

    // Once a second, just after the shown second turns: the page does nothing in between.
    function showElapsed() {
        const passed = Date.now() - started;
        const seconds = Math.floor(passed / 1000);
        const time = Math.floor(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") + (seconds % 60);
        document.getElementById("elapsed").textContent = LoadingStrings.elapsed.replace("{time}", time);
        setTimeout(showElapsed, 1000 - (passed % 1000) + 10);
    }

    function rotateTips() {
        const tip = document.getElementById("tip");
        let index = Math.floor(Math.random() * LoadingStrings.tips.length);
        tip.textContent = LoadingStrings.tips[index];
        setInterval(function () {
            tip.classList.add("changing");
            setTimeout(function () {
                index = (index + 1) % LoadingStrings.tips.length;
                tip.textContent = LoadingStrings.tips[index];
                tip.classList.remove("changing");
            }, TIP_FADE_MS);
        }, TIP_MS);
    }

    document.title = LoadingStrings.pageTitle;
    document.getElementById("title").textContent = LoadingStrings.title;
    document.getElementById("tip-label").textContent = LoadingStrings.tipLabel;
    showElapsed();
    rotateTips();
})();
