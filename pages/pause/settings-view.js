/* The settings view: the game's settings in their groups, and the player's preferences for
   the pages (language and UI scale), which the plug-in holds. Each control shows what the game
   reports; a change is sent at once (a moving slider at most every 100 ms, and always its final
   value), the control keeps the player's value until the game says what it made of it, and then
   shows that, so a refused or rounded value shows as the game has it. */
"use strict";

PauseUI.settingsView = (function () {
const S = PauseUI.strings;
const el = PauseUI.el;
// After the player chooses a preference the choice is kept on screen this long, so that a state
// document read before the plug-in took it does not make it jump back and forth.
const SETTLE_MS = 700;
// Failures the player is told about; a refused or rounded value shows by itself.
const FAILURES_TO_TELL = ["unreachable", "forbidden", "bad-request", "timeout"];
const GROUPS = [["display", "groupDisplay"], ["audio", "groupAudio"], ["mouse", "groupMouse"]];

/** @typedef {TavrinBridge.SettingInfo} SettingInfo */
/** @typedef {number|boolean|string} Value a setting's (a switch holds a boolean) or a preference's */
/**
 * A setting's buttons: what they show, and how many changes are on their way to the game.
 * @typedef {{info: SettingInfo, shown: (Value|undefined), pending: number,
 *            render: function(Value): void, group?: HTMLElement}} Control
 */
/** @type {Object<string, Control>} the settings shown as buttons, by name */
const controls = {};
/** @type {Object<string, TavrinBridge.SettingSlider>} the percent settings' sliders, by name */
const sliders = {};
/**
 * @typedef {{name: ("language"|"uiScale"), shown: (Value|undefined), holdUntil: number,
 *            render: function(Value): void, group: HTMLElement}} PreferenceControl
 */
/** @type {Object<string, PreferenceControl>} the preferences' controls */
const preferences = {};
let resolutionOptionsKey = "";

function now() {
    return performance.now();
}

/** @param {TavrinBridge.BridgeError} error */
function tellFailure(error) {
    if (FAILURES_TO_TELL.indexOf(error.code) >= 0) PauseUI.notices.say(S.requestFailed);
}

/**
 * The game's value in the form the control shows (switches hold booleans).
 * @param {Control} control
 * @param {number} value
 * @returns {Value}
 */
function shownForm(control, value) {
    return control.info.kind === "toggle" ? Boolean(value) : value;
}

/**
 * The player chose a value: it shows at once, then as the game has it once it says.
 * @param {Control} control
 * @param {number|boolean} value
 */
function playerChanged(control, value) {
    control.shown = value;
    control.render(value);
    control.pending++;
    TavrinBridge.changeSetting(control.info.name, value).then(function (held) {
        control.pending--;
        if (control.pending === 0) showValue(control, shownForm(control, held));
    }, function (error) {
        control.pending--;
        tellFailure(error);
        const state = TavrinBridge.lastState();
        if (control.pending === 0 && state && control.info.name in state.settings) {
            showValue(control, state.settings[control.info.name]);
        }
    });
}

/** @param {Control} control @param {Value|TavrinBridge.ResolutionOption[]|undefined} value  as the state document has it */
function showValue(control, value) {
    if (value === undefined || Array.isArray(value)) return;
    if (control.shown === value) return;
    control.shown = value;
    control.render(value);
}

/** @param {SettingInfo} info @returns {Control} */
function makeControl(info) {
    const control = { info: info, shown: undefined, pending: 0, render: function () { return undefined; } };
    controls[info.name] = control;
    return control;
}

/** @param {SettingInfo} info */
function labelOf(info) {
    const children = [el("span", { "data-text": "setting." + info.name, text: TavrinBridge.text("setting." + info.name) })];
    if (info.appliesAfterRestart) {
        children.push(el("span", { className: "restart-tag", "data-one-line": true, "data-text": "pause.restartTag", text: S.restartTag }));
    }
    return el("span", { className: "setting-label", id: "setting-label-" + info.name, "data-one-line": true }, children);
}

/** @param {SettingInfo} info */
function percentControl(info) {
    const input = /** @type {HTMLInputElement} */ (el("input", {
        type: "range", min: 0, max: 100, step: 1, className: "slider",
        "aria-labelledby": "setting-label-" + info.name, "data-setting-input": info.name,
    }));
    const output = el("output", { className: "slider-value", "data-one-line": true });
    sliders[info.name] = TavrinBridge.settingSlider(input, info.name, {
        onChange: function (value) {
            output.textContent = TavrinBridge.formatNumber(value);
            input.style.setProperty("--fill", value + "%");
        },
        onError: tellFailure,
    });
    return el("div", { className: "setting-control" }, [input, output]);
}

/** @param {SettingInfo} info */
function toggleControl(info) {
    const control = makeControl(info);
    const button = el("button", {
        type: "button", className: "toggle", role: "switch", "data-one-line": true,
        "aria-labelledby": "setting-label-" + info.name, "data-setting-input": info.name,
    }, [el("span", { className: "toggle-track" }, [el("span", { className: "toggle-knob" })]),
        el("span", { className: "toggle-text" })]);
    const label = /** @type {HTMLElement} */ (button.querySelector(".toggle-text"));
    button.addEventListener("click", function () { playerChanged(control, !control.shown); });
    control.render = function (value) {
        button.setAttribute("aria-checked", value ? "true" : "false");
        label.textContent = value ? S.on : S.off;
    };
    return el("div", { className: "setting-control" }, [button]);
}

/**
 * One button of a group of choices.
 * @param {function(): void} choose  what the button does
 * @param {number|string} value
 * @param {string} text
 * @param {string} [textKey]  the language files' key of the text, when it has one
 */
function choiceButton(choose, value, text, textKey) {
    return el("button", {
        type: "button", className: "choice", role: "radio", "data-value": value, "data-text": textKey,
        onclick: choose,
    }, [text]);
}

/** @param {HTMLElement} group @param {Value} value */
function markChoice(group, value) {
    Array.prototype.forEach.call(group.children, function (/** @type {Element} */ button) {
        const checked = button.getAttribute("data-value") === String(value) ? "true" : "false";
        if (button.getAttribute("aria-checked") !== checked) button.setAttribute("aria-checked", checked);
    });
}

/** @param {SettingInfo} info */
function radarControl(info) {
    const control = makeControl(info);
    // The three choices stand in one row.
    const group = el("div", { className: "choices", role: "radiogroup", "aria-labelledby": "setting-label-" + info.name,
        "data-setting-input": info.name, "data-one-line": true });
    const keys = ["pause.radarMapAndBlips", "pause.radarBlipsOnly", "pause.radarOff"];
    (info.choices || []).forEach(function (value) {
        group.appendChild(choiceButton(function () { playerChanged(control, value); }, value, TavrinBridge.text(keys[value]), keys[value]));
    });
    control.render = function (value) { markChoice(group, value); };
    return el("div", { className: "setting-control" }, [group]);
}

/** @param {SettingInfo} info */
function resolutionControl(info) {
    const control = makeControl(info);
    const group = el("div", { className: "choices resolutions", role: "radiogroup",
        "aria-labelledby": "setting-label-" + info.name, "data-setting-input": info.name });
    control.group = group;
    control.render = function (value) { markChoice(group, value); };
    return el("div", { className: "setting-control" }, [group]);
}

/**
 * The list of screen modes comes from the game and is rebuilt only when it changes.
 * @param {TavrinBridge.ResolutionOption[]} options
 */
function showResolutionOptions(options) {
    const key = JSON.stringify(options);
    if (key === resolutionOptionsKey) return;
    resolutionOptionsKey = key;
    const control = controls.resolutionMode;
    const group = /** @type {HTMLElement} */ (control.group);
    const hadFocus = group.contains(document.activeElement);
    group.textContent = "";
    options.forEach(function (option) {
        group.appendChild(choiceButton(function () { playerChanged(control, option.mode); }, option.mode,
            PauseUI.format(S.resolution, { width: TavrinBridge.formatNumber(option.width), height: TavrinBridge.formatNumber(option.height) })));
    });
    if (!options.length) group.appendChild(el("span", { className: "empty-note", text: S.noResolutions }));
    if (control.shown !== undefined) control.render(control.shown);
    const first = group.firstElementChild;
    if (hadFocus && first instanceof HTMLElement) first.focus();
}

/** @type {Object<string, function(SettingInfo): HTMLElement>} */
const BUILDERS = { percent: percentControl, toggle: toggleControl, choice: radarControl, resolution: resolutionControl };

// ---- The player's preferences: held by the plug-in for every page ----

/** @param {PreferenceControl} control @param {number|string} value */
function choosePreference(control, value) {
    control.shown = value;
    control.render(value);
    control.holdUntil = now() + SETTLE_MS;
    // The choices are the tags of LANGUAGES and the UI_SCALES.
    TavrinBridge.setPreference(control.name, /** @type {TavrinBridge.LanguageTag|number} */ (value)).then(function () {
        control.holdUntil = Math.max(control.holdUntil, now() + SETTLE_MS);
    }, function () {
        control.holdUntil = 0;
        PauseUI.notices.say(S.requestFailed);
    });
}

/**
 * @param {"language"|"uiScale"} name
 * @param {Array<{value: (number|string), text: string, lang?: string}>} choices
 */
function preferenceRow(name, choices) {
    // The scales stand in one row; the languages' names may take two.
    const group = el("div", { className: "choices", role: "radiogroup", "aria-labelledby": "setting-label-" + name,
        "data-preference-input": name, "data-one-line": name === "uiScale" });
    /** @type {PreferenceControl} */
    const control = {
        name: name, shown: undefined, holdUntil: 0, group: group,
        render: function (value) { markChoice(group, value); },
    };
    preferences[name] = control;
    choices.forEach(function (choice) {
        const button = choiceButton(function () { choosePreference(control, choice.value); }, choice.value, choice.text);
        if (choice.lang) button.setAttribute("lang", choice.lang);
        group.appendChild(button);
    });
    const label = el("span", { className: "setting-label", id: "setting-label-" + name },
        [el("span", { "data-text": "setting." + name, text: TavrinBridge.text("setting." + name) })]);
    return el("div", { className: "setting-row", "data-nav-row": true, "data-preference": name },
        [label, el("div", { className: "setting-control" }, [group])]);
}

// The scales read as percentages in the page's language ("115 %" in Russian).
function labelScales() {
    Array.prototype.forEach.call(preferences.uiScale.group.children, function (/** @type {Element} */ button) {
        button.textContent = PauseUI.format(S.percent, { value: button.getAttribute("data-value") });
    });
}

function buildPreferences() {
    const section = el("section", { className: "settings-group", "data-group": "interface" },
        [el("h2", { className: "group-title", "data-one-line": true, "data-text": "pause.groupInterface", text: S.groupInterface })]);
    // Each language is named in itself, so that a player who cannot read the current one finds theirs.
    section.appendChild(preferenceRow("language", TavrinBridge.LANGUAGES.map(function (language) {
        return { value: language.tag, text: language.name, lang: language.tag };
    })));
    section.appendChild(preferenceRow("uiScale", TavrinBridge.UI_SCALES.map(function (scale) {
        return { value: scale, text: "" };
    })));
    labelScales();
    return section;
}

/** @param {TavrinBridge.StateDocument} state */
function showPreferences(state) {
    // A language the pages have no file for shows in another (English, or "es" for "es-MX"): that one is marked.
    const chosen = state.preferences.language;
    const listed = TavrinBridge.LANGUAGES.some(function (language) { return language.tag === chosen; });
    /** @type {Object<string, Value>} */
    const values = { language: chosen && listed ? chosen : TavrinBridge.language(), uiScale: state.preferences.uiScale };
    Object.keys(preferences).forEach(function (name) {
        const control = preferences[name];
        if (now() < control.holdUntil || control.shown === values[name]) return;
        control.shown = values[name];
        control.render(values[name]);
    });
}

/** Builds the groups of settings into the view's body. @param {HTMLElement} container */
function build(container) {
    GROUPS.forEach(function (group) {
        const section = el("section", { className: "settings-group", "data-group": group[0] },
            [el("h2", { className: "group-title", "data-one-line": true, "data-text": "pause." + group[1], text: S[group[1]] })]);
        TavrinBridge.SETTINGS.filter(function (info) { return info.group === group[0]; }).forEach(function (info) {
            section.appendChild(el("div", { className: "setting-row", "data-nav-row": true, "data-setting": info.name },
                [labelOf(info), BUILDERS[info.kind](info)]));
        });
        container.appendChild(section);
    });
    container.appendChild(buildPreferences());
}

/**
 * Shows the values of a new state document (except where the player has just changed one).
 * @param {TavrinBridge.StateDocument} state
 */
function update(state) {
    showPreferences(state);
    const settings = state.settings;
    if (Array.isArray(settings.resolutionOptions)) showResolutionOptions(settings.resolutionOptions);
    Object.keys(sliders).forEach(function (name) { sliders[name].update(state); });
    Object.keys(controls).forEach(function (name) {
        const control = controls[name];
        if (!(name in settings) || control.pending > 0) return;
        showValue(control, settings[name]);
    });
}

/** Texts that are not marked with `data-text` follow a change of language. */
function relabel() {
    Object.keys(controls).forEach(function (name) {
        if (controls[name].shown !== undefined) controls[name].render(controls[name].shown);
    });
    if (resolutionOptionsKey) {
        const options = JSON.parse(resolutionOptionsKey);
        resolutionOptionsKey = "";
        showResolutionOptions(options);
    }
    labelScales();
}

return { build: build, update: update, relabel: relabel };
})();
