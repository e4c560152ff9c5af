/* The control panel: the game window as the host composes it (every page the plug-in asked for, in
   the host's layer order, shown and focused as the plug-in says), the buttons that reach every
   state a page must handle, and the transcript. */
(function () {
    "use strict";
    const LAYERS = ["hud", "minimap", "login", "pause", "loading"];
    const screen = document.getElementById("screen");
    const transcript = document.getElementById("transcript");
    const showPolls = document.getElementById("show-polls");
    const frames = {};
    let status = null;
    let run = null;

    // Read by the hook script of every page inside the panel.
    window.tavrinSimPanel = { hook: { esc: false, all: false } };

    function control(name, params) {
        const query = new URLSearchParams(params || {}).toString();
        return fetch("/__sim/control/" + name + (query ? "?" + query : ""), { method: "POST" })
            .then(function (answer) { return answer.json(); })
            .then(function (result) { if (!result.ok) appendLine("sim  " + name + ": " + result.error); });
    }

    function pageAddress(url) {
        return url.replace(/^http:\/\/tavrinui(?=\/)/, location.origin);
    }

    function frameFor(name, browser) {
        let frame = frames[name];
        if (frame && frame.dataset.url === browser.url) return frame;
        if (frame) frame.remove();
        frame = document.createElement("iframe");
        frame.title = name;
        frame.dataset.url = browser.url;
        frame.style.zIndex = String(LAYERS.indexOf(name) + 1);
        frame.src = pageAddress(browser.url);
        screen.appendChild(frame);
        frames[name] = frame;
        return frame;
    }

    function render(next) {
        const wasFocused = {};
        if (status) Object.keys(status.browsers).forEach(function (name) { wasFocused[name] = status.browsers[name].focused; });
        if (next.run !== run) {
            // A new game: its pages start again.
            Object.keys(frames).forEach(function (name) { frames[name].remove(); delete frames[name]; });
            run = next.run;
        }
        status = next;
        window.tavrinSimPanel.hook = next.hook;
        Object.keys(next.browsers).forEach(function (name) {
            const browser = next.browsers[name];
            if (!browser.url) return;  // a server page the simulator has no stand-in for
            const frame = frameFor(name, browser);
            frame.hidden = browser.hidden || !next.running;
            frame.classList.toggle("focused", browser.focused && !browser.hidden);
            if (browser.focused && !wasFocused[name] && !frame.hidden) frame.focus();
        });
        document.getElementById("game-menu").hidden = !next.gameMenuOpen;
        document.getElementById("closed").hidden = next.running;
        document.getElementById("game-menu-toggle").textContent = next.gameMenuOpen ? "Close the game's own menu" : "Open the game's own menu";
        document.getElementById("bridge-toggle").textContent = next.bridgeUp ? "Take the bridge down" : "Bring the bridge up";
        document.getElementById("read-only").checked = next.settingsReadOnly;
        const pause = next.browsers.pause;
        document.getElementById("summary").textContent = [
            next.running ? "game running" : "game closed",
            next.bridgeUp ? "bridge up on 127.0.0.1:" + next.bridgePort : "bridge down",
            pause && !pause.hidden ? "menu open" : "menu closed",
            next.hook.all ? "capturing a key" : next.hook.esc ? "ESC taken by the hook" : "ESC goes to the game",
        ].join(" · ");
    }

    function appendLine(line) {
        if (!showPolls.checked && / GET \/state[ ?]/.test(line)) return;
        const atEnd = transcript.scrollTop + transcript.clientHeight >= transcript.scrollHeight - 4;
        transcript.appendChild(document.createTextNode(line + "\n"));
        while (transcript.childNodes.length > 2000) transcript.removeChild(transcript.firstChild);
        if (atEnd) transcript.scrollTop = transcript.scrollHeight;
    }

    const events = new EventSource("/__sim/events?lines=1");
    events.addEventListener("status", function (event) {
        const next = JSON.parse(event.data);
        // The pages refuse to work inside a frame of another origin: the panel goes to the one
        // address its frames have (127.0.0.1 when it was opened as localhost).
        if (next.pagesOrigin && next.pagesOrigin !== location.origin) {
            events.close();
            location.replace(next.pagesOrigin + location.pathname + location.search + location.hash);
            return;
        }
        render(next);
    });
    events.addEventListener("line", function (event) { appendLine(JSON.parse(event.data)); });

    document.querySelectorAll("[data-control]").forEach(function (button) {
        button.addEventListener("click", function () { control(button.getAttribute("data-control")); });
    });
    document.getElementById("game-menu-toggle").addEventListener("click", function () {
        control("game-menu", { open: status && status.gameMenuOpen ? "0" : "1" });
    });
    document.getElementById("bridge-toggle").addEventListener("click", function () {
        control("bridge", { up: status && status.bridgeUp ? "0" : "1" });
    });
    document.getElementById("read-only").addEventListener("change", function (event) {
        control("settings-read-only", { on: event.target.checked ? "1" : "0" });
    });
}());
