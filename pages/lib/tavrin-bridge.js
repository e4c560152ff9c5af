/**
 * TavrinUI bridge client.
 *
 * The one script through which a page talks to the TavrinUI plug-in inside the game: it reads the
 * plug-in's state document, watches it for changes, sends actions, settings and key bindings, runs
 * the key-capture protocol, and names the game's key codes and control actions.
 *
 * It is a classic script (pages opened from file:/// cannot load modules) that defines one global,
 * `TavrinBridge`, and runs in Chromium 72 and later. Every page of the plug-in loads it with a
 * relative path (`../lib/tavrin-bridge.js`); a server's own pages may load a copy of it.
 *
 * Rules it keeps so that the game and its log stay quiet:
 * - at most one /state request per `minStateIntervalMs` (120 ms unless configured), shared by every
 *   caller and watcher of the page, and none while the page is hidden;
 * - when the bridge does not answer, retries wait 250 ms, doubling up to 2 s, until it answers.
 *
 * A pause page opened from a file that declares `<meta name="tavrinui-bridge" content="secret">` is
 * given the game run's secret in its address's fragment (`#tavrinui-secret=...`); the client takes it
 * from there when it loads and sends it as the query field `secret` with every request, so that the
 * plug-in can tell this page from any other page that sends "Origin: null".
 */
(function (global) {
    "use strict";

    /** Where the plug-in's bridge listens. */
    const BRIDGE_ORIGIN = "http://127.0.0.1:47651";
    /** The run's secret the plug-in gave this page, or "" (pages of the host's origin need none). */
    const PAGE_SECRET = (function () {
        const found = /(?:^#|&)tavrinui-secret=([0-9a-f]+)(?:&|$)/.exec(global.location ? global.location.hash : "");
        return found ? found[1] : "";
    })();
    const FIRST_RETRY_MS = 250;
    const MAX_RETRY_MS = 2000;
    const DEFAULT_CAPTURE_TIMEOUT_MS = 10000;
    // A mouse capture swallows the rest of the click that it took (mouseup, click, context menu),
    // for this long at most if the button stays down.
    const CLICK_TAIL_MS = 800;

    /** Binding types of the game: two keyboard slots and one mouse slot per action. */
    const BindingType = Object.freeze({ KEY_PRIMARY: 0, KEY_SECONDARY: 1, MOUSE: 2 });

    /** Key codes that mean "no key" in a binding slot (the game's empty code and an unset -1). */
    const NO_KEY_CODES = [0, 1056, 4294967295, -1];

    /**
     * Names of the game's key codes. Letters and digits are their characters; Space and the
     * punctuation keys their characters' codes; every other key a code from 1000 up. The plug-in
     * produces exactly these codes for captured keys.
     * @type {Object<number, string>}
     */
    const KEY_NAMES = (function () {
        const names = {};
        for (let code = 48; code <= 57; code++) names[code] = String.fromCharCode(code);
        for (let code = 65; code <= 90; code++) names[code] = String.fromCharCode(code);
        const punctuation = { 32: "Space", 39: "'", 44: ",", 45: "-", 46: ".", 47: "/", 59: ";", 61: "=",
            91: "[", 92: "\\", 93: "]", 96: "`" };
        Object.keys(punctuation).forEach(function (code) { names[code] = punctuation[code]; });
        const special = ["Esc", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
            "Insert", "Delete", "Home", "End", "Page Up", "Page Down", "Up", "Down", "Left", "Right",
            "Num /", "Num *", "Num +", "Num -", "Num .", "Num 1", "Num 2", "Num 3", "Num 4", "Num 5",
            "Num Lock", "Num 6", "Num 7", "Num 8", "Num 9", "Num 0", "Num Enter", "Scroll Lock", "Pause",
            "Backspace", "Tab", "Caps Lock", "Enter", "Left Shift", "Right Shift", "Shift", "Left Ctrl",
            "Right Ctrl", "Left Alt", "Right Alt", "Left Windows", "Right Windows", "Menu"];
        special.forEach(function (name, index) { names[1000 + index] = name; });
        return Object.freeze(names);
    })();

    /** Short names of the game's mouse codes (binding type 2). @type {Object<number, string>} */
    const MOUSE_NAMES = Object.freeze({ 1: "Left mouse", 2: "Middle mouse", 3: "Right mouse", 4: "Wheel up",
        5: "Wheel down", 6: "Mouse 4", 7: "Mouse 5" });
    // MouseEvent.button (left, middle, right, back, forward) to the game's mouse codes.
    const MOUSE_CODE_BY_BUTTON = [1, 2, 3, 6, 7];

    /**
     * @typedef {Object} ActionGroup
     * @property {string} id    "onFoot", "vehicle", "camera" or "other"
     * @property {string} label
     */
    /** @type {ReadonlyArray<ActionGroup>} */
    const ACTION_GROUPS = Object.freeze([
        { id: "onFoot", label: "On foot" },
        { id: "vehicle", label: "Vehicle" },
        { id: "camera", label: "Camera" },
        { id: "other", label: "Other" },
    ]);

    /**
     * @typedef {Object} GameAction
     * @property {number} id     the game's action number, 0 to 58 (the key of "bindings")
     * @property {string} name   the game's own name of the action
     * @property {string} label  what a player calls it
     * @property {string} group  an `ActionGroup` id
     */
    /** The game's 59 control actions in the game's own order. @type {ReadonlyArray<GameAction>} */
    const GAME_ACTIONS = Object.freeze([
        ["PED_FIRE_WEAPON", "Fire", "onFoot"],
        ["PED_FIRE_WEAPON_ALT", "Aim / secondary fire", "onFoot"],
        ["PED_CYCLE_WEAPON_RIGHT", "Next weapon", "onFoot"],
        ["PED_CYCLE_WEAPON_LEFT", "Previous weapon", "onFoot"],
        ["GO_FORWARD", "Forward", "onFoot"],
        ["GO_BACK", "Backwards", "onFoot"],
        ["GO_LEFT", "Left", "onFoot"],
        ["GO_RIGHT", "Right", "onFoot"],
        ["PED_SNIPER_ZOOM_IN", "Zoom in", "onFoot"],
        ["PED_SNIPER_ZOOM_OUT", "Zoom out", "onFoot"],
        ["VEHICLE_ENTER_EXIT", "Enter / exit vehicle", "onFoot"],
        ["CAMERA_CHANGE_VIEW_ALL_SITUATIONS", "Change camera", "camera"],
        ["PED_JUMPING", "Jump", "onFoot"],
        ["PED_SPRINT", "Sprint", "onFoot"],
        ["PED_LOOKBEHIND", "Look behind", "onFoot"],
        ["PED_DUCK", "Crouch", "onFoot"],
        ["PED_ANSWER_PHONE", "Action", "onFoot"],
        ["PED_WALK", "Walk", "onFoot"],
        ["VEHICLE_FIRE_WEAPON", "Vehicle fire", "vehicle"],
        ["VEHICLE_FIRE_WEAPON_ALT", "Vehicle secondary fire", "vehicle"],
        ["VEHICLE_STEER_LEFT", "Steer left", "vehicle"],
        ["VEHICLE_STEER_RIGHT", "Steer right", "vehicle"],
        ["VEHICLE_STEER_UP", "Steer forward / down", "vehicle"],
        ["VEHICLE_STEER_DOWN", "Steer back / up", "vehicle"],
        ["VEHICLE_ACCELERATE", "Accelerate", "vehicle"],
        ["VEHICLE_BRAKE", "Brake / reverse", "vehicle"],
        ["VEHICLE_RADIO_STATION_UP", "Next radio station", "vehicle"],
        ["VEHICLE_RADIO_STATION_DOWN", "Previous radio station", "vehicle"],
        ["VEHICLE_RADIO_TRACK_SKIP", "Skip user track", "vehicle"],
        ["VEHICLE_HORN", "Horn", "vehicle"],
        ["TOGGLE_SUBMISSIONS", "Sub-mission", "vehicle"],
        ["VEHICLE_HANDBRAKE", "Handbrake", "vehicle"],
        ["PED_1RST_PERSON_LOOK_LEFT", "Look left (first person)", "camera"],
        ["PED_1RST_PERSON_LOOK_RIGHT", "Look right (first person)", "camera"],
        ["VEHICLE_LOOKLEFT", "Look left", "vehicle"],
        ["VEHICLE_LOOKRIGHT", "Look right", "vehicle"],
        ["VEHICLE_LOOKBEHIND", "Look behind", "vehicle"],
        ["VEHICLE_MOUSELOOK", "Mouse look", "vehicle"],
        ["VEHICLE_TURRETLEFT", "Special control left", "vehicle"],
        ["VEHICLE_TURRETRIGHT", "Special control right", "vehicle"],
        ["VEHICLE_TURRETUP", "Special control up", "vehicle"],
        ["VEHICLE_TURRETDOWN", "Special control down", "vehicle"],
        ["PED_CYCLE_TARGET_LEFT", "Previous target", "onFoot"],
        ["PED_CYCLE_TARGET_RIGHT", "Next target", "onFoot"],
        ["PED_CENTER_CAMERA_BEHIND_PLAYER", "Center camera", "camera"],
        ["PED_LOCK_TARGET", "Lock target", "onFoot"],
        ["NETWORK_TALK", "Voice chat", "other"],
        ["CONVERSATION_YES", "Conversation: yes", "onFoot"],
        ["CONVERSATION_NO", "Conversation: no", "onFoot"],
        ["GROUP_CONTROL_FWD", "Group control: forward", "onFoot"],
        ["GROUP_CONTROL_BWD", "Group control: back", "onFoot"],
        ["PED_1RST_PERSON_LOOK_UP", "Look up (first person)", "camera"],
        ["PED_1RST_PERSON_LOOK_DOWN", "Look down (first person)", "camera"],
        ["NUM_OF_1ST_PERSON_ACTIONS", "Reserved", "other"],
        ["TOGGLE_DPAD", "Toggle d-pad", "other"],
        ["SWITCH_DEBUG_CAM_ON", "Debug camera", "other"],
        ["TAKE_SCREEN_SHOT", "Take screenshot", "other"],
        ["SHOW_MOUSE_POINTER_TOGGLE", "Show mouse pointer", "other"],
        ["SWITCH_CAM_DEBUG_MENU", "Debug camera menu", "other"],
    ].map(function (row, id) {
        return Object.freeze({ id: id, name: row[0], label: row[1], group: row[2] });
    }));

    /**
     * @typedef {Object} SettingInfo
     * @property {string} name   the setting's name in "settings" and in /setting
     * @property {string} kind   "percent" (0-100), "toggle" (false/true, sent as 0/1),
     *                           "choice" (one of `choices`) or "resolution" (a mode of "resolutionOptions")
     * @property {string} group  "display", "audio" or "mouse"
     * @property {number[]} [choices]
     * @property {boolean} appliesAfterRestart  the game takes the new value only at its next start
     */
    /** The sixteen settings the plug-in reads and writes. @type {ReadonlyArray<SettingInfo>} */
    const SETTINGS = Object.freeze([
        ["resolutionMode", "resolution", "display", true],
        ["brightness", "percent", "display", false],
        ["drawDistance", "percent", "display", true],
        ["widescreen", "toggle", "display", false],
        ["frameLimiter", "toggle", "display", false],
        ["hud", "toggle", "display", false],
        ["subtitles", "toggle", "display", false],
        ["radarMode", "choice", "display", false],
        ["sfxVolume", "percent", "audio", false],
        ["musicVolume", "percent", "audio", false],
        ["radioEq", "toggle", "audio", false],
        ["radioAuto", "toggle", "audio", false],
        ["mouseSensitivity", "percent", "mouse", false],
        ["invertY", "toggle", "mouse", false],
        ["mouseSteer", "toggle", "mouse", false],
        ["mouseFly", "toggle", "mouse", false],
    ].map(function (row) {
        const info = { name: row[0], kind: row[1], group: row[2], appliesAfterRestart: row[3] };
        if (row[1] === "choice") info.choices = [0, 1, 2];
        return Object.freeze(info);
    }));

    /**
     * @typedef {Object} ResolutionOption
     * @property {number} mode    the game's video mode number (the value to send as "resolutionMode")
     * @property {number} width
     * @property {number} height
     */
    /**
     * The game's settings as the state document reports them; empty when the game is not supported.
     * @typedef {Object} GameSettings
     * @property {number} [mouseSensitivity]  0-100
     * @property {boolean} [invertY]
     * @property {boolean} [mouseSteer]
     * @property {boolean} [mouseFly]
     * @property {number} [brightness]        0-100
     * @property {number} [drawDistance]      0-100
     * @property {boolean} [widescreen]
     * @property {boolean} [frameLimiter]
     * @property {boolean} [hud]
     * @property {boolean} [subtitles]
     * @property {number} [radarMode]         0 map and blips, 1 blips only, 2 off
     * @property {number} [sfxVolume]         0-100
     * @property {number} [musicVolume]       0-100
     * @property {boolean} [radioEq]
     * @property {boolean} [radioAuto]
     * @property {number} [resolutionMode]
     * @property {number} [resolutionWidth]   0 when the mode is unknown
     * @property {number} [resolutionHeight]
     * @property {ResolutionOption[]} [resolutionOptions]
     */
    /**
     * One reading of the plug-in's state. Missing members of an early document are filled in.
     * @typedef {Object} StateDocument
     * @property {boolean} supported          the game's settings and bindings can be used
     * @property {boolean} menuOpen           the pause menu is shown
     * @property {number} menuGeneration      counts pause menu openings; a new value is a new opening
     * @property {number} captureCancelCounter rises when ESC cancels a key capture
     * @property {number} capturedKey         game key code of the last captured key, -1 for none
     * @property {number} capturedKeyCounter  rises with every captured key
     * @property {GameSettings} settings
     * @property {Object<string, number[]>} bindings  action number to its three key codes
     */
    /**
     * How a key capture ended.
     * @typedef {Object} CaptureResult
     * @property {string} outcome  "captured", "cancelled" (ESC), "timeout" or "aborted"
     * @property {number} [key]    the game key or mouse code, when captured
     */

    /** A request the bridge refused (status 400, 403, 404) or did not answer (status 0). */
    class BridgeError extends Error {
        /**
         * @param {string} message
         * @param {number} status  HTTP status, 0 when the bridge did not answer
         * @param {*} [body]       the parsed answer, if any
         */
        constructor(message, status, body) {
            super(message);
            this.name = "BridgeError";
            this.status = status;
            this.body = body === undefined ? null : body;
        }
    }

    const config = { minStateIntervalMs: 120, requestTimeoutMs: 3000 };

    /**
     * Changes the client's limits for this page.
     * @param {{minStateIntervalMs?: number, requestTimeoutMs?: number}} options
     *        minStateIntervalMs: the least time between two /state requests (at least 120)
     */
    function configure(options) {
        if (options && options.minStateIntervalMs !== undefined) {
            config.minStateIntervalMs = Math.max(120, Number(options.minStateIntervalMs) || 0);
        }
        if (options && options.requestTimeoutMs !== undefined) {
            config.requestTimeoutMs = Math.max(100, Number(options.requestTimeoutMs) || 0);
        }
    }

    function queryString(params) {
        return Object.keys(params).filter(function (name) {
            return params[name] !== undefined && params[name] !== null;
        }).map(function (name) {
            return encodeURIComponent(name) + "=" + encodeURIComponent(String(params[name]));
        }).join("&");
    }

    /**
     * The path with the run's secret added as the last query field, when the page has one. A query
     * field keeps the request a simple one: no preflight for each request.
     * @param {string} path
     * @returns {string}
     */
    function withSecret(path) {
        if (!PAGE_SECRET) return path;
        return path + (path.indexOf("?") >= 0 ? "&" : "?") + "secret=" + PAGE_SECRET;
    }

    /**
     * One GET to the bridge; resolves with the parsed JSON answer.
     * @param {string} path  path and query, e.g. "/state"
     * @returns {Promise<*>}
     */
    async function request(path) {
        const controller = typeof AbortController === "function" ? new AbortController() : null;
        const timer = setTimeout(function () { if (controller) controller.abort(); }, config.requestTimeoutMs);
        let response;
        let text;
        try {
            response = await fetch(BRIDGE_ORIGIN + withSecret(path), {
                method: "GET", mode: "cors", cache: "no-store", credentials: "omit",
                signal: controller ? controller.signal : undefined,
            });
            text = await response.text();
        } catch (failure) {
            throw new BridgeError("The game did not answer.", 0);
        } finally {
            clearTimeout(timer);
        }
        let body;
        try {
            body = JSON.parse(text);
        } catch (notJson) {
            body = null;
        }
        if (!response.ok || !body || body.ok === false) {
            const reason = body && body.error ? body.error : "refused";
            throw new BridgeError("The game refused the request (" + reason + ").", response.status, body);
        }
        return body;
    }

    function integerOr(value, fallback) {
        return typeof value === "number" && isFinite(value) ? Math.trunc(value) : fallback;
    }

    function objectOr(value) {
        return value && typeof value === "object" && !Array.isArray(value) ? value : {};
    }

    /**
     * The state document with every member present (early documents lack some).
     * @param {*} raw
     * @returns {StateDocument}
     */
    function normalizeState(raw) {
        const doc = objectOr(raw);
        return {
            supported: doc.supported === true,
            menuOpen: doc.menuOpen === true,
            menuGeneration: integerOr(doc.menuGeneration, 0),
            captureCancelCounter: integerOr(doc.captureCancelCounter, 0),
            capturedKey: integerOr(doc.capturedKey, -1),
            capturedKeyCounter: integerOr(doc.capturedKeyCounter, 0),
            settings: objectOr(doc.settings),
            bindings: objectOr(doc.bindings),
        };
    }

    // ---- The one /state poller of the page --------------------------------------------------

    const poll = {
        lastRequestAt: -Infinity, // performance.now() of the last /state request
        retryDelayMs: 0,          // 0 while the bridge answers
        retryAt: 0,
        timer: 0,
        inFlight: false,
        waiters: [],              // getState() calls waiting for the next document
        watchers: [],             // { listener, intervalMs }
        lastState: null,
        online: null,             // unknown until the first request ends
        lastError: null,
        statusListeners: [],
    };

    function pageHidden() {
        return typeof document !== "undefined" && document.hidden === true;
    }

    function nextDelay() {
        // A caller waiting for a document gets the next one as soon as the limit allows; watchers
        // alone are served at the pace of the most eager one.
        let interval = config.minStateIntervalMs;
        if (poll.waiters.length === 0 && poll.watchers.length > 0) {
            const eagerest = Math.min.apply(null, poll.watchers.map(function (watcher) { return watcher.intervalMs; }));
            interval = Math.max(interval, eagerest);
        }
        let due = poll.lastRequestAt + interval;
        if (poll.retryDelayMs) due = Math.max(due, poll.retryAt);
        return Math.max(0, due - performance.now());
    }

    function schedule() {
        if (poll.timer || poll.inFlight || pageHidden()) return;
        if (poll.waiters.length === 0 && poll.watchers.length === 0) return;
        poll.timer = setTimeout(fetchState, nextDelay());
    }

    function setOnline(online, error) {
        poll.lastError = error || null;
        if (poll.online === online) return;
        poll.online = online;
        poll.statusListeners.slice().forEach(function (listener) {
            callSafely(listener, online, error || null);
        });
    }

    function callSafely(listener, a, b) {
        try {
            listener(a, b);
        } catch (failure) {
            setTimeout(function () { throw failure; }, 0);
        }
    }

    async function fetchState() {
        poll.timer = 0;
        if (pageHidden() || (poll.waiters.length === 0 && poll.watchers.length === 0)) return;
        const waiters = poll.waiters;
        poll.waiters = [];
        poll.inFlight = true;
        poll.lastRequestAt = performance.now();
        let state = null;
        let failure = null;
        try {
            state = normalizeState(await request("/state"));
        } catch (error) {
            failure = error;
        }
        poll.inFlight = false;
        if (state) {
            poll.retryDelayMs = 0;
            poll.lastState = state;
            setOnline(true);
            waiters.forEach(function (waiter) { waiter.resolve(state); });
            poll.watchers.slice().forEach(function (watcher) { callSafely(watcher.listener, state); });
        } else {
            poll.retryDelayMs = poll.retryDelayMs ? Math.min(poll.retryDelayMs * 2, MAX_RETRY_MS) : FIRST_RETRY_MS;
            poll.retryAt = performance.now() + poll.retryDelayMs;
            setOnline(false, failure);
            waiters.forEach(function (waiter) { waiter.reject(failure); });
        }
        schedule();
    }

    if (typeof document !== "undefined") {
        document.addEventListener("visibilitychange", function () {
            if (!document.hidden) {
                schedule();
            } else if (poll.timer) {
                clearTimeout(poll.timer);
                poll.timer = 0;
            }
        });
    }

    /**
     * The next state document. Requests share one rate limit and wait while the page is hidden.
     * Rejects with a `BridgeError` when that request fails.
     * @returns {Promise<StateDocument>}
     */
    function getState() {
        return new Promise(function (resolve, reject) {
            poll.waiters.push({ resolve: resolve, reject: reject });
            schedule();
        });
    }

    /**
     * Calls `listener` with every state document from now on (and at once with the last one, if
     * any), polling while the page is visible.
     * @param {function(StateDocument): void} listener
     * @param {{intervalMs?: number}} [options]  intervalMs: wanted polling period (at least the
     *        configured minimum, 120 ms by default)
     * @returns {{stop: function(): void, setIntervalMs: function(number): void}}  setIntervalMs
     *          changes the wanted period; a request that the new period makes due goes out at once
     */
    function watchState(listener, options) {
        const watcher = {
            listener: listener,
            intervalMs: Math.max(config.minStateIntervalMs, (options && options.intervalMs) || 0),
        };
        poll.watchers.push(watcher);
        if (poll.lastState) {
            const known = poll.lastState;
            setTimeout(function () {
                if (poll.watchers.indexOf(watcher) >= 0) callSafely(listener, known);
            }, 0);
        }
        schedule();
        return {
            stop: function () {
                const index = poll.watchers.indexOf(watcher);
                if (index >= 0) poll.watchers.splice(index, 1);
            },
            setIntervalMs: function (intervalMs) {
                watcher.intervalMs = Math.max(config.minStateIntervalMs, intervalMs || 0);
                // The request already planned was timed by the old period.
                if (poll.timer) {
                    clearTimeout(poll.timer);
                    poll.timer = 0;
                }
                schedule();
            },
        };
    }

    /**
     * Calls `listener(online, error)` whenever the bridge starts or stops answering.
     * @param {function(boolean, ?BridgeError): void} listener
     * @returns {function(): void} removes the listener
     */
    function onConnectionChange(listener) {
        poll.statusListeners.push(listener);
        if (poll.online !== null) {
            const online = poll.online;
            const error = poll.lastError;
            setTimeout(function () { callSafely(listener, online, error); }, 0);
        }
        return function () {
            const index = poll.statusListeners.indexOf(listener);
            if (index >= 0) poll.statusListeners.splice(index, 1);
        };
    }

    /** The last state document read, or null. @returns {?StateDocument} */
    function lastState() {
        return poll.lastState;
    }

    // ---- Requests that act ---------------------------------------------------------------------

    /**
     * Sends an action: "continue", "map", "exit", "reset_controls", "capture_on" (with `type`),
     * "capture_off", "loading_hide", "enable_esc", "disable_esc".
     * @param {string} name
     * @param {Object<string, (string|number)>} [params]  further query fields
     * @returns {Promise<void>}
     */
    async function sendAction(name, params) {
        const fields = Object.assign({ name: name }, params || {});
        await request("/action?" + queryString(fields));
    }

    /**
     * Changes one game setting. Booleans are sent as 1 and 0. The game may refuse or round the
     * value: read it back from the state document.
     * @param {string} name   a `SETTINGS` name
     * @param {(number|boolean)} value
     * @returns {Promise<void>}
     */
    async function changeSetting(name, value) {
        const number = typeof value === "boolean" ? (value ? 1 : 0) : Math.round(Number(value));
        await request("/setting?" + queryString({ name: name, value: isFinite(number) ? number : 0 }));
    }

    /**
     * Binds a key to a game action by the game's rules: the key leaves any other action that holds
     * it in a slot of the same kind. Key 0 empties the slot.
     * @param {number} action  0 to 58
     * @param {number} type    a `BindingType`
     * @param {number} key     a game key code, or a mouse code for type 2
     * @returns {Promise<void>}
     */
    async function bindKey(action, type, key) {
        await request("/bind?" + queryString({ action: action, type: type, key: key }));
    }

    // ---- Key capture ---------------------------------------------------------------------------

    /**
     * Resolves with the first non-null result of `test` over the coming state documents, or with
     * {outcome: "timeout"} or {outcome: "aborted"}. A bridge that does not answer is retried.
     */
    function waitForState(test, timeoutMs, signal) {
        return new Promise(function (resolve) {
            let done = false;
            const finish = function (result) {
                if (done) return;
                done = true;
                clearTimeout(timer);
                resolve(result);
            };
            const timer = setTimeout(function () { finish({ outcome: "timeout" }); }, timeoutMs);
            if (signal) {
                if (signal.aborted) finish({ outcome: "aborted" });
                signal.addEventListener("abort", function () { finish({ outcome: "aborted" }); });
            }
            (async function next() {
                while (!done) {
                    let state;
                    try {
                        state = await getState();
                    } catch (unreachable) {
                        state = null;
                    }
                    const result = state && !done ? test(state) : null;
                    if (result) finish(result);
                }
            })();
        });
    }

    function endCapture() {
        return sendAction("capture_off").catch(function () { return undefined; });
    }

    /**
     * Captures the next key the player presses, through the plug-in's keyboard hook (the page
     * itself never sees the key). ESC cancels. The capture is always ended before this resolves.
     * @param {{timeoutMs?: number, signal?: AbortSignal}} [options]  timeoutMs: 10 s by default
     * @returns {Promise<CaptureResult>}  rejects with a `BridgeError` when the capture cannot start
     */
    async function captureKeyboardKey(options) {
        const timeoutMs = (options && options.timeoutMs) || DEFAULT_CAPTURE_TIMEOUT_MS;
        const signal = options && options.signal;
        const before = await getState();
        try {
            await sendAction("capture_on", { type: 1 });
            return await waitForState(function (state) {
                if (state.captureCancelCounter > before.captureCancelCounter) return { outcome: "cancelled" };
                if (state.capturedKeyCounter > before.capturedKeyCounter && state.capturedKey >= 0) {
                    return { outcome: "captured", key: state.capturedKey };
                }
                return null;
            }, timeoutMs, signal);
        } finally {
            await endCapture();
        }
    }

    /**
     * The game's mouse code of a mouse or wheel event, or 0 when it has none.
     * @param {(MouseEvent|WheelEvent)} event
     * @returns {number}
     */
    function mouseCodeOf(event) {
        if (event.type === "wheel") {
            if (event.deltaY < 0) return 4;
            if (event.deltaY > 0) return 5;
            return 0;
        }
        return MOUSE_CODE_BY_BUTTON[event.button] || 0;
    }

    /**
     * Captures the next mouse button or wheel turn on the page. The plug-in is told (mouse capture)
     * so that the keyboard stays with the game and ESC cancels. The click that is taken never
     * reaches the page. The capture is always ended before this resolves.
     * @param {{timeoutMs?: number, signal?: AbortSignal, target?: EventTarget}} [options]
     *        target: where clicks count (the whole window by default)
     * @returns {Promise<CaptureResult>}  rejects with a `BridgeError` when the capture cannot start
     */
    async function captureMouseButton(options) {
        const timeoutMs = (options && options.timeoutMs) || DEFAULT_CAPTURE_TIMEOUT_MS;
        const target = (options && options.target) || global;
        const outer = options && options.signal;
        const before = await getState();
        const stop = new AbortController();
        const onOuterAbort = function () { stop.abort(); };
        if (outer) outer.addEventListener("abort", onOuterAbort);
        let taken = null;
        let tailTimer = 0;
        const swallow = function (event) {
            event.preventDefault();
            event.stopPropagation();
        };
        const onMouse = function (event) {
            const code = mouseCodeOf(event);
            swallow(event);
            if (code && !taken) {
                taken = { outcome: "captured", key: code, wheel: event.type === "wheel" };
                stop.abort();
            }
        };
        const onKey = function (event) {
            if (event.key === "Escape" || event.key === "Esc") {
                swallow(event);
                if (!taken) taken = { outcome: "cancelled" };
                stop.abort();
            }
        };
        const active = [["mousedown", onMouse], ["wheel", onMouse], ["keydown", onKey]];
        const listen = function (pairs) {
            pairs.forEach(function (pair) { target.addEventListener(pair[0], pair[1], { capture: true, passive: false }); });
        };
        const unlisten = function (pairs) {
            pairs.forEach(function (pair) { target.removeEventListener(pair[0], pair[1], { capture: true }); });
        };
        // The rest of a taken click (mouseup, then click, auxclick or the context menu) must not
        // reach the page either; it ends shortly after the button comes up.
        const endTail = function () {
            clearTimeout(tailTimer);
            unlisten(tail);
        };
        const onTailUp = function (event) {
            swallow(event);
            clearTimeout(tailTimer);
            tailTimer = setTimeout(endTail, 50);
        };
        const tail = [["mouseup", onTailUp], ["click", swallow], ["auxclick", swallow], ["contextmenu", swallow]];
        try {
            await sendAction("capture_on", { type: 2 });
            listen(active);
            listen(tail);
            const result = await waitForState(function (state) {
                return state.captureCancelCounter > before.captureCancelCounter ? { outcome: "cancelled" } : null;
            }, timeoutMs, stop.signal);
            if (taken) return { outcome: taken.outcome, key: taken.key };
            return outer && outer.aborted ? { outcome: "aborted" } : result;
        } finally {
            if (outer) outer.removeEventListener("abort", onOuterAbort);
            unlisten(active);
            if (taken && taken.outcome === "captured" && !taken.wheel) tailTimer = setTimeout(endTail, CLICK_TAIL_MS);
            else endTail();
            await endCapture();
        }
    }

    // ---- Names ---------------------------------------------------------------------------------

    /**
     * Whether a binding slot's code means "no key".
     * @param {number} code
     * @returns {boolean}
     */
    function isNoKey(code) {
        return NO_KEY_CODES.indexOf(code) >= 0 || typeof code !== "number";
    }

    /**
     * The name of a game key code ("K", "F5", "Left Shift"), or null for no key.
     * @param {number} code
     * @returns {?string}
     */
    function keyName(code) {
        if (isNoKey(code)) return null;
        return KEY_NAMES[code] || "Key " + code;
    }

    /**
     * The name of a game mouse code ("Right mouse"), or null for no button.
     * @param {number} code
     * @returns {?string}
     */
    function mouseButtonName(code) {
        if (isNoKey(code)) return null;
        return MOUSE_NAMES[code] || "Mouse " + code;
    }

    /**
     * The name of what a binding slot holds, or null when it is empty.
     * @param {number} type  a `BindingType`
     * @param {number} code
     * @returns {?string}
     */
    function bindingName(type, code) {
        return type === BindingType.MOUSE ? mouseButtonName(code) : keyName(code);
    }

    global.TavrinBridge = Object.freeze({
        BRIDGE_ORIGIN: BRIDGE_ORIGIN,
        BindingType: BindingType,
        KEY_NAMES: KEY_NAMES,
        MOUSE_NAMES: MOUSE_NAMES,
        GAME_ACTIONS: GAME_ACTIONS,
        ACTION_GROUPS: ACTION_GROUPS,
        SETTINGS: SETTINGS,
        BridgeError: BridgeError,
        configure: configure,
        getState: getState,
        watchState: watchState,
        onConnectionChange: onConnectionChange,
        lastState: lastState,
        normalizeState: normalizeState,
        sendAction: sendAction,
        changeSetting: changeSetting,
        bindKey: bindKey,
        captureKeyboardKey: captureKeyboardKey,
        captureMouseButton: captureMouseButton,
        mouseCodeOf: mouseCodeOf,
        isNoKey: isNoKey,
        keyName: keyName,
        mouseButtonName: mouseButtonName,
        bindingName: bindingName,
    });
})(this);
