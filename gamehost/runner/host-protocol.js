// The one place that reads the runnable host's output (gamehost/host/events.cpp) and says what it
// means to a person. Every line the host writes is "@" and a JSON object whose "ev" names the event:
//
//   plugin    {call, browser?, status?}   the host called an export of the plug-in
//   table     {call, browser, ...}        the plug-in called the host's browser table: createBrowser
//                                         {url, hidden, focused}, setHidden/setFocus {value, known}
//   view      {change, browser}           the host's model of one browser changed; change is
//                                         requested, server, ready, hidden, shown, focus or blur, and
//                                         browser the whole record {id, name, url, server, ready,
//                                         hidden, focused, layer}; atUs (the wall clock in
//                                         microseconds), frame, tickAtUs (its tick's start) and
//                                         hostInTickUs (the host's own time in table calls so far)
//   calls     {calls: [{name, this, args}]}   the game's routines were called (every call, in order)
//   gameKey   {vk}                        a key press reached the game's window
//   keySent   {vk, down, atUs, frame}     the host sent a key event (no line in the transcript)
//   gameMenu  {open}                      the game's own menu opened or closed
//   window    {shownInMs, readyFromPages, readyDelayMs}   the game window is up; frames run
//   settings  {readOnly}  clock {aheadMs}  sideGone {reason, readyDelayMs}
//   close     WM_CLOSE reached the game window     unloaded     exit {code}
//   initialized   cef_initialize has returned (the plug-in's log is the new run's from now on)
//   error     {text}                      the run has failed
//   done {id} / failed {id, reason}       the end of command number id
const { keyNameOfVk } = require("./keys");

/** The event on this line, or null when the line is not one. */
function parseHostLine(line) {
    if (!line.startsWith("@")) return null;
    try {
        const event = JSON.parse(line.slice(1));
        return event && typeof event.ev === "string" ? event : null;
    } catch (notJson) {
        return null;
    }
}

/** "SetKeyBinding(this=0xB70198, 12, 75, 0)" */
function describeCall(call) {
    const parts = [];
    if (call.this) parts.push(`this=0x${call.this.toString(16).toUpperCase()}`);
    return `${call.name}(${parts.concat(call.args.map(String)).join(", ")})`;
}

/** Every state document asks for the video modes: those calls would drown what matters. */
function isRoutineQuery(call) {
    return call.name.startsWith("VideoMode");
}

const VIEW_CHANGES = {
    requested: (browser) => `requested (${browser.hidden ? "hidden" : "shown"})`,
    server: () => "created by the server (shown)",
    ready: () => "ready",
    hidden: () => "hidden",
    shown: () => "shown",
    focus: () => "has the focus",
    blur: () => "lost the focus",
};

/** What a person reads for an event: [tag, text] lines, none when it tells a reader nothing. */
function describeEvent(event) {
    if (event.ev === "calls") return event.calls.filter((call) => !isRoutineQuery(call)).map((call) => ["game", describeCall(call)]);
    const line = describeOne(event);
    return line ? [line] : [];
}

function describeOne(event) {
    switch (event.ev) {
    case "plugin":
        if (event.call === "cef_initialize") return ["host", "TavrinUI.dll loaded; cef_initialize(browser table)"];
        if (event.call === "cef_browser_created") return ["host", `cef_browser_created(${event.browser}, ${event.status})`];
        return ["host", `${event.call}()`];
    case "table":
        if (event.call === "createBrowser") {
            return ["host", `createBrowser(${event.browser}, ${event.url}, hidden=${event.hidden}, focused=${event.focused})`];
        }
        return ["host", `${event.call}(${event.browser}, ${event.value})${event.known ? "" : " (no such browser: no effect)"}`];
    case "view":
        return ["view", `${event.browser.name} ${(VIEW_CHANGES[event.change] || (() => event.change))(event.browser)}`];
    case "gameKey":
        return ["game", `key ${keyNameOfVk(event.vk)} reached the game`];
    case "gameMenu":
        return ["game", `the game's own menu is ${event.open ? "open" : "closed"}`];
    case "window":
        return ["game", `window "GTA: San Andreas" shown in ${event.shownInMs} ms; frames run; ` + (event.readyFromPages
            ? "browsers report ready when their page has loaded"
            : `browsers report ready ${event.readyDelayMs} ms after their request`)];
    case "settings":
        return ["game", `the game's settings are now ${event.readOnly ? "read-only" : "writable"}`];
    case "clock":
        return ["host", `the plug-in's clock now runs ${event.aheadMs} ms ahead`];
    case "sideGone":
        return ["host", `the browser side has ended (${event.reason}); the game goes on, and browsers now report ready ` +
            `${event.readyDelayMs} ms after their request`];
    case "close":
        return ["game", "WM_CLOSE received"];
    case "unloaded":
        return ["host", "TavrinUI.dll unloaded"];
    case "exit":
        return ["host", `exit code ${event.code}`];
    case "error":
        return ["ERROR", event.text];
    default:
        return null;
    }
}

/** The screen as the host's model has it, bottom to top, one line each. */
function screenLines(browsers, gameMenuOpen) {
    const lines = ["game backdrop" + (gameMenuOpen ? " with the game's own menu" : "")];
    for (const browser of [...browsers].sort((a, b) => a.layer - b.layer)) {
        lines.push(browser.name + (browser.hidden ? " (hidden)" : "") + (browser.ready ? "" : " (not ready)") +
            (browser.focused ? " *focus*" : "") + "  " + browser.url);
    }
    return lines;
}

module.exports = { parseHostLine, describeEvent, describeCall, isRoutineQuery, screenLines };
