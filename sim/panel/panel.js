/* The control panel: the game window as the host composes it (every page the plug-in asked for, in
   the host's layer order, shown and focused as the plug-in says), the buttons that reach every
   state a page must handle, the bridge's and the game's switches, an editor for the game's values,
   and the transcript. A saved file reloads the framed pages that use it. */
(function () {
    "use strict";
    const LAYERS = ["hud", "minimap", "login", "pause", "loading"];
    const screen = document.getElementById("screen");
    const transcript = document.getElementById("transcript");
    const showPolls = document.getElementById("show-polls");
    const delayInput = document.getElementById("bridge-delay");
    const frames = {};
    let status = null;
    let run = null;

    // panel.html?game: the game window alone, at the size of the browser's window.
    if (/[?&]game(=|&|$)/.test(location.search)) document.body.classList.add("game-only");

    // Read by the hook script of every page inside the panel.
    window.tavrinSimPanel = { hook: { esc: false, all: false } };

    function control(name, params) {
        const query = new URLSearchParams(params || {}).toString();
        return fetch("/__sim/control/" + name + (query ? "?" + query : ""), { method: "POST" })
            .then(function (answer) { return answer.json(); })
            .then(function (result) {
                if (!result.ok) appendLine("sim  " + name + ": " + result.error);
                return result;
            });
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
        document.getElementById("read-only").checked = next.settingsReadOnly;
        document.getElementById("other-build").checked = next.otherBuild;
        const mode = !next.bridgeUp ? "down" : next.bridgeRefuses ? "refuses" : next.bridgeDelayMs > 0 ? "slow" : "answers";
        document.querySelector("input[name=bridge-mode][value=" + mode + "]").checked = true;
        if (next.bridgeDelayMs > 0 && document.activeElement !== delayInput) delayInput.value = String(next.bridgeDelayMs);
        const pause = next.browsers.pause;
        document.getElementById("summary").textContent = [
            next.running ? "game running" : "game closed",
            !next.bridgeUp ? "bridge down" : next.bridgeRefuses ? "bridge refuses every request" :
                "bridge up on 127.0.0.1:" + next.bridgePort + (next.bridgeDelayMs > 0 ? ", answering after " + next.bridgeDelayMs + " ms" : ""),
            next.otherBuild ? "unsupported game version" : "",
            pause && !pause.hidden ? "menu open" : "menu closed",
            next.hook.all ? "capturing a key" : next.hook.esc ? "ESC taken by the hook" : "ESC goes to the game",
        ].filter(Boolean).join(" · ");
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
    // A saved file: each framed page whose files it is reloads (the game stays as it is).
    events.addEventListener("reload", function (event) {
        const files = JSON.parse(event.data).files;
        Object.keys(frames).forEach(function (name) {
            try {
                const hook = frames[name].contentWindow.tavrinSimHook;
                if (hook) hook.reloadIfUses(files);
            } catch (notLoaded) {
                // a frame between two pages has no hook yet: it loads the saved file anyway
            }
        });
    });

    document.querySelectorAll("[data-control]").forEach(function (button) {
        button.addEventListener("click", function () { control(button.getAttribute("data-control")); });
    });
    document.getElementById("game-menu-toggle").addEventListener("click", function () {
        control("game-menu", { open: status && status.gameMenuOpen ? "0" : "1" });
    });
    document.getElementById("read-only").addEventListener("change", function (event) {
        control("settings-read-only", { on: event.target.checked ? "1" : "0" });
    });
    document.getElementById("other-build").addEventListener("change", function (event) {
        control("other-build", { on: event.target.checked ? "1" : "0" }).then(loadDocument);
    });

    // The bridge: answers, answers after the delay, refuses every request, or is down.
    function setBridgeMode() {
        const chosen = document.querySelector("input[name=bridge-mode]:checked").value;
        const delay = chosen === "slow" ? String(Math.max(0, Math.round(Number(delayInput.value) || 0))) : "0";
        const up = chosen === "down" ? "0" : "1";
        return control("bridge-mode", { delay: delay, refuses: chosen === "refuses" ? "1" : "0" }).then(function () {
            if ((status && status.bridgeUp ? "1" : "0") !== up) return control("bridge", { up: up });
        });
    }
    document.querySelectorAll("input[name=bridge-mode]").forEach(function (radio) {
        radio.addEventListener("change", setBridgeMode);
    });
    delayInput.addEventListener("change", function () {
        document.querySelector("input[name=bridge-mode][value=slow]").checked = true;
        setBridgeMode();
    });

    // The game's values: any setting, binding or preference, sent through the bridge as a tool
    // sends it; the bridge's answer is shown below.
    let gameDocument = null;
    function loadDocument() {
        return control("document").then(function (result) {
            if (!result.ok) return;
            gameDocument = result.document;
            fillNames("setting-name", Object.keys(gameDocument.settings).filter(function (name) {
                return name !== "resolutionOptions" && name !== "resolutionWidth" && name !== "resolutionHeight";
            }));
            fillNames("preference-name", Object.keys(gameDocument.preferences || {}));
            showCurrent();
        });
    }
    function fillNames(id, names) {
        const select = document.getElementById(id);
        if (select.options.length === names.length) return;
        select.textContent = "";
        names.forEach(function (name) { select.appendChild(new Option(name, name)); });
    }
    function asValue(value) {
        return value === true ? "1" : value === false ? "0" : value === undefined ? "" : String(value);
    }
    function showCurrent() {
        if (!gameDocument) return;
        const setting = document.getElementById("setting-name").value;
        document.getElementById("setting-value").value = asValue(gameDocument.settings[setting]);
        const preference = document.getElementById("preference-name").value;
        document.getElementById("preference-value").value = asValue((gameDocument.preferences || {})[preference]);
        const slots = gameDocument.bindings[document.getElementById("bind-action").value];
        document.getElementById("bind-key").value = slots ? String(slots[Number(document.getElementById("bind-type").value)]) : "";
    }
    ["setting-name", "preference-name", "bind-action", "bind-type"].forEach(function (id) {
        document.getElementById(id).addEventListener("change", showCurrent);
    });
    function edit(form, name, params) {
        document.getElementById(form).addEventListener("submit", function (event) {
            event.preventDefault();
            control(name, params()).then(function (result) {
                document.getElementById("edit-answer").textContent = result.ok ? result.code + " " + result.answer : result.error;
                // The game carries a change out on its next frame; the document follows within 120 ms.
                setTimeout(loadDocument, 300);
            });
        });
    }
    const valueOf = function (id) { return document.getElementById(id).value; };
    edit("edit-setting", "setting", function () { return { name: valueOf("setting-name"), value: valueOf("setting-value") }; });
    edit("edit-binding", "bind", function () { return { action: valueOf("bind-action"), type: valueOf("bind-type"), key: valueOf("bind-key") }; });
    edit("edit-preference", "preference", function () { return { name: valueOf("preference-name"), value: valueOf("preference-value") }; });
    loadDocument();
}());
