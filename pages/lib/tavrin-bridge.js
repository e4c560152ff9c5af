// TavrinUI bridge client: the one script through which a page talks to the plug-in. A classic
// script (pages opened from file:/// cannot load modules) for Chromium 72 and later; what it gives
// pages, and the rules it keeps, are documented in tavrin-bridge.d.ts beside it. The wrapper only
// keeps the client's names out of the page's scope: its body is not indented.
(function (global) {
"use strict";

/** @typedef {TavrinBridge.SettingInfo} SettingInfo */
/** @typedef {TavrinBridge.StateDocument} StateDocument */
/** @typedef {TavrinBridge.RequestResult} RequestResult */
/** @typedef {TavrinBridge.CaptureResult} CaptureResult */
/** @typedef {TavrinBridge.BridgeErrorCode} BridgeErrorCode */

const BRIDGE_ORIGIN = "http://127.0.0.1:47651";
const CHANNEL_ADDRESS = "ws://127.0.0.1:47651/channel";
/** The origin the browser host serves the plug-in's own pages from. */
const HOST_ORIGIN = "http://tavrinui";
/** The run's secret the plug-in gave this page in its address, or "". */
const PAGE_SECRET = (function () {
    const found = /(?:^#|&)tavrinui-secret=([0-9a-f]+)(?:&|$)/.exec(global.location ? global.location.hash : "");
    return found ? found[1] : "";
})();
/**
 * A copy of one of the plug-in's pages that the plug-in did not open: another site's page opened
 * it (as a page or a popup) at the host's origin, so its address carries no secret. It may show the
 * game's state; the bridge refuses every change it asks for, and it asks for none.
 */
const UNOPENED_COPY = !!global.location && global.location.origin === HOST_ORIGIN && !PAGE_SECRET;
const FIRST_RETRY_MS = 250;
const MAX_RETRY_MS = 2000;
// A channel that has not opened by then is slow (the browser's WebSockets may all be held by
// another page): meanwhile the page goes by connections of its own, and takes the channel once it opens.
const CHANNEL_OPEN_WAIT_MS = 2000;
const DEFAULT_CAPTURE_TIMEOUT_MS = 10000;
// A mouse capture swallows the rest of the click that it took (mouseup, click, context menu),
// for this long at most if the button stays down.
const CLICK_TAIL_MS = 800;

const UI_SCALES = Object.freeze([85, 100, 115, 130]);
const MIN_UI_SCALE = 85;
const MAX_UI_SCALE = 130;
/** Where the language files are: `../lang/` beside this script's own folder. */
const LANGUAGE_FOLDER = (function () {
    const script = typeof document !== "undefined" ? /** @type {?HTMLScriptElement} */ (document.currentScript) : null;
    try {
        return script && script.src ? new URL("../lang/", script.src).href : "";
    } catch (badAddress) {
        return "";
    }
})();

const BindingType = Object.freeze({ KEY_PRIMARY: 0, KEY_SECONDARY: 1, MOUSE: 2 });

/** Key codes that mean "no key" in a binding slot (the game's empty code and an unset -1). */
const NO_KEY_CODES = [0, 1056, 4294967295, -1];

// Language-file names (after "key.") of the game's key codes from 1000 up, in code order.
const SPECIAL_KEY_IDS = ["esc", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12",
    "insert", "delete", "home", "end", "pageUp", "pageDown", "up", "down", "left", "right",
    "numDivide", "numMultiply", "numAdd", "numSubtract", "numDecimal", "num1", "num2", "num3", "num4", "num5",
    "numLock", "num6", "num7", "num8", "num9", "num0", "numEnter", "scrollLock", "pause",
    "backspace", "tab", "capsLock", "enter", "leftShift", "rightShift", "shift", "leftCtrl",
    "rightCtrl", "leftAlt", "rightAlt", "leftWindows", "rightWindows", "menu"];
const PUNCTUATION_KEYS = [39, 44, 45, 46, 47, 59, 61, 91, 92, 93, 96];
/** Language-file names (after "mouse.") of the game's mouse codes 1 to 7. @type {Object<string, string>} */
const MOUSE_IDS = { 1: "left", 2: "middle", 3: "right", 4: "wheelUp", 5: "wheelDown", 6: "button4", 7: "button5" };

/**
 * A frozen table whose members read their text in the page's language at each access.
 * @template T
 * @param {{[K in keyof T]: function(): T[K]}} getters
 * @returns {Readonly<T>}
 */
function liveTable(getters) {
    const table = /** @type {T} */ ({});
    /** @type {Object<string, function(): *>} */
    const byName = getters;
    Object.keys(byName).forEach(function (name) {
        Object.defineProperty(table, name, { get: byName[name], enumerable: true });
    });
    return Object.freeze(table);
}

/** @type {Object<number, string>} */
const KEY_NAMES = (function () {
    /** @type {Object<string, function(): string>} */
    const getters = {};
    /** @param {string} name */
    const fixed = function (name) { return function () { return name; }; };
    /** @param {string} id */
    const named = function (id) { return function () { return text("key." + id); }; };
    for (let code = 48; code <= 57; code++) getters[code] = fixed(String.fromCharCode(code));
    for (let code = 65; code <= 90; code++) getters[code] = fixed(String.fromCharCode(code));
    PUNCTUATION_KEYS.forEach(function (code) { getters[code] = fixed(String.fromCharCode(code)); });
    getters[32] = named("space");
    SPECIAL_KEY_IDS.forEach(function (id, index) { getters[1000 + index] = named(id); });
    return liveTable(getters);
})();

/** @type {Object<number, string>} */
const MOUSE_NAMES = (function () {
    /** @type {Object<string, function(): string>} */
    const getters = {};
    Object.keys(MOUSE_IDS).forEach(function (code) {
        getters[code] = function () { return text("mouse." + MOUSE_IDS[code]); };
    });
    return liveTable(getters);
})();
// MouseEvent.button (left, middle, right, back, forward) to the game's mouse codes.
const MOUSE_CODE_BY_BUTTON = [1, 2, 3, 6, 7];

/** @type {ReadonlyArray<TavrinBridge.ActionGroup>} */
const ACTION_GROUPS = Object.freeze(["onFoot", "vehicle", "camera", "other"].map(function (id) {
    return liveTable({ id: function () { return id; }, label: function () { return text("group." + id); } });
}));

/** @type {ReadonlyArray<TavrinBridge.GameAction>} */
const GAME_ACTIONS = Object.freeze([
    ["PED_FIRE_WEAPON", "onFoot"],
    ["PED_FIRE_WEAPON_ALT", "onFoot"],
    ["PED_CYCLE_WEAPON_RIGHT", "onFoot"],
    ["PED_CYCLE_WEAPON_LEFT", "onFoot"],
    ["GO_FORWARD", "onFoot"],
    ["GO_BACK", "onFoot"],
    ["GO_LEFT", "onFoot"],
    ["GO_RIGHT", "onFoot"],
    ["PED_SNIPER_ZOOM_IN", "onFoot"],
    ["PED_SNIPER_ZOOM_OUT", "onFoot"],
    ["VEHICLE_ENTER_EXIT", "onFoot"],
    ["CAMERA_CHANGE_VIEW_ALL_SITUATIONS", "camera"],
    ["PED_JUMPING", "onFoot"],
    ["PED_SPRINT", "onFoot"],
    ["PED_LOOKBEHIND", "onFoot"],
    ["PED_DUCK", "onFoot"],
    ["PED_ANSWER_PHONE", "onFoot"],
    ["PED_WALK", "onFoot"],
    ["VEHICLE_FIRE_WEAPON", "vehicle"],
    ["VEHICLE_FIRE_WEAPON_ALT", "vehicle"],
    ["VEHICLE_STEER_LEFT", "vehicle"],
    ["VEHICLE_STEER_RIGHT", "vehicle"],
    ["VEHICLE_STEER_UP", "vehicle"],
    ["VEHICLE_STEER_DOWN", "vehicle"],
    ["VEHICLE_ACCELERATE", "vehicle"],
    ["VEHICLE_BRAKE", "vehicle"],
    ["VEHICLE_RADIO_STATION_UP", "vehicle"],
    ["VEHICLE_RADIO_STATION_DOWN", "vehicle"],
    ["VEHICLE_RADIO_TRACK_SKIP", "vehicle"],
    ["VEHICLE_HORN", "vehicle"],
    ["TOGGLE_SUBMISSIONS", "vehicle"],
    ["VEHICLE_HANDBRAKE", "vehicle"],
    ["PED_1RST_PERSON_LOOK_LEFT", "camera"],
    ["PED_1RST_PERSON_LOOK_RIGHT", "camera"],
    ["VEHICLE_LOOKLEFT", "vehicle"],
    ["VEHICLE_LOOKRIGHT", "vehicle"],
    ["VEHICLE_LOOKBEHIND", "vehicle"],
    ["VEHICLE_MOUSELOOK", "vehicle"],
    ["VEHICLE_TURRETLEFT", "vehicle"],
    ["VEHICLE_TURRETRIGHT", "vehicle"],
    ["VEHICLE_TURRETUP", "vehicle"],
    ["VEHICLE_TURRETDOWN", "vehicle"],
    ["PED_CYCLE_TARGET_LEFT", "onFoot"],
    ["PED_CYCLE_TARGET_RIGHT", "onFoot"],
    ["PED_CENTER_CAMERA_BEHIND_PLAYER", "camera"],
    ["PED_LOCK_TARGET", "onFoot"],
    ["NETWORK_TALK", "other"],
    ["CONVERSATION_YES", "onFoot"],
    ["CONVERSATION_NO", "onFoot"],
    ["GROUP_CONTROL_FWD", "onFoot"],
    ["GROUP_CONTROL_BWD", "onFoot"],
    ["PED_1RST_PERSON_LOOK_UP", "camera"],
    ["PED_1RST_PERSON_LOOK_DOWN", "camera"],
    ["NUM_OF_1ST_PERSON_ACTIONS", "other"],
    ["TOGGLE_DPAD", "other"],
    ["SWITCH_DEBUG_CAM_ON", "other"],
    ["TAKE_SCREEN_SHOT", "other"],
    ["SHOW_MOUSE_POINTER_TOGGLE", "other"],
    ["SWITCH_CAM_DEBUG_MENU", "other"],
].map(function (row, id) {
    return liveTable({
        id: function () { return id; },
        name: function () { return row[0]; },
        label: function () { return text("action." + row[0]); },
        group: function () { return row[1]; },
    });
}));

/** @type {ReadonlyArray<SettingInfo>} */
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
    /** @type {SettingInfo} */
    const info = {
        name: /** @type {TavrinBridge.SettingName} */ (row[0]),
        kind: /** @type {SettingInfo["kind"]} */ (row[1]),
        group: /** @type {SettingInfo["group"]} */ (row[2]),
        appliesAfterRestart: row[3] === true,
    };
    return Object.freeze(row[1] === "choice" ? Object.assign({ choices: Object.freeze([0, 1, 2]) }, info) : info);
}));

/**
 * Whether a frame above this page is of another origin, or cannot be read from here (another
 * site's page that frames ours, under a bait of its own, to have the player click for it). Such a
 * page sends nothing. The frames above a page stay as they are for its lifetime: known once.
 * @returns {boolean}
 */
const FRAMED_BY_FOREIGN_PAGE = (function () {
    if (typeof window === "undefined" || window.top === window.self) return false;
    try {
        for (let frame = /** @type {Window} */ (window.self); frame !== window.top && frame.parent !== frame; frame = frame.parent) {
            if (frame.parent.location.origin !== window.location.origin) return true;
        }
        return false;
    } catch (otherOrigin) {
        return true;
    }
})();

/** Whether this page sits in a frame of another origin's page. @type {typeof TavrinBridge.framedByForeignPage} */
function framedByForeignPage() {
    return FRAMED_BY_FOREIGN_PAGE;
}

/** The code of a failed request's HTTP status. @param {number} status @returns {BridgeErrorCode} */
function codeOfStatus(status) {
    if (status === 0) return "unreachable";
    if (status === 403) return "forbidden";
    return "bad-request";
}

class BridgeError extends Error {
    /** @param {string} message @param {number} status @param {*} [body] @param {BridgeErrorCode} [code] */
    constructor(message, status, body, code) {
        super(message);
        this.name = "BridgeError";
        this.status = status;
        this.body = body === undefined ? null : body;
        /** @type {BridgeErrorCode} */
        this.code = code || codeOfStatus(status);
    }
}

const config = { minStateIntervalMs: 120, requestTimeoutMs: 3000 };

/** Changes the client's limits for this page. @type {typeof TavrinBridge.configure} */
function configure(options) {
    if (options && options.minStateIntervalMs !== undefined) {
        config.minStateIntervalMs = Math.max(120, Number(options.minStateIntervalMs) || 0);
        // The request already planned was timed by the old limit.
        if (poll.timer) {
            unplan();
            schedule();
        }
    }
    if (options && options.requestTimeoutMs !== undefined) {
        config.requestTimeoutMs = Math.max(100, Number(options.requestTimeoutMs) || 0);
    }
}

/** @param {Object<string, *>} params @returns {string} */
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
 * @param {string} path @returns {string}
 */
function withSecret(path) {
    if (!PAGE_SECRET) return path;
    return path + (path.indexOf("?") >= 0 ? "&" : "?") + "secret=" + PAGE_SECRET;
}

/** Whether a request (path and query) would change the game or the plug-in. @param {string} path */
function changesSomething(path) {
    if (/^\/action\?/.test(path)) return !/[?&]name=loading_hide(&|$)/.test(path);
    return /^\/(setting|bind|preference)\?/.test(path);
}

/** One request to the bridge (path and query); resolves with the parsed JSON answer. @param {string} path @returns {Promise<*>} */
async function request(path) {
    if (FRAMED_BY_FOREIGN_PAGE) {
        // for page authors, not shown to players
        throw new BridgeError("The page sits in a frame of another site's page: it sends nothing.", 0, null, "forbidden");
    }
    if (UNOPENED_COPY && changesSomething(path)) {
        // for page authors, not shown to players
        throw new BridgeError("This copy of the page was not opened by the plug-in: it changes nothing.", 403, null, "forbidden");
    }
    const answer = channelUsable() ? await channelRequest(path) : await httpRequest(path);
    const body = answer.body;
    if (answer.status === 403) explainRefusal(body);
    if (answer.status < 200 || answer.status > 299 || !body || body.ok === false) {
        const reason = body && body.error ? body.error : "refused";
        // for page authors, not shown to players
        throw new BridgeError("The game refused the request (" + reason + ").", answer.status, body);
    }
    return body;
}

/**
 * One GET on a connection of its own. @param {string} path
 * @returns {Promise<{status: number, body: *}>}
 */
async function httpRequest(path) {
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
        throw new BridgeError("The game did not answer.", 0); // for page authors, not shown to players
    } finally {
        clearTimeout(timer);
    }
    let body;
    try {
        body = JSON.parse(text);
    } catch (notJson) {
        body = null;
    }
    return { status: response.status, body: body };
}

// ---- Mistakes told in words, on the page's console ----

// A page author's mistakes are said in these words wherever they are shown: on the page's console
// by this client, in the bridge simulator's terminal and by the page author's doctor (both run
// this function from this file).
// Every text from here to the end of authorMessage: not shown to players, from here.
const AUTHOR_PREFIX = "TavrinUI: ";
const SECRET_LINE = "<meta name=\"tavrinui-bridge\" content=\"secret\">";
const TOOLS = "--pages-from DIR (npm run sim -- --pages-from DIR, npm run check -- DIR)";
const REFUSED = "the plug-in refuses it, and the player sees nothing change";
/** What a wrong name does, by the kind of name. @type {Object<string, string>} */
const WRONG_NAME_COSTS = {
    setting: REFUSED, action: REFUSED, preference: REFUSED, language: REFUSED,
    "game action": "actionByName gives null for it",
    "setting read": "the state document has no such setting, so this reads undefined",
};
/**
 * The mistake behind each of the bridge's refusal reasons that a page author can act on (others: "refused").
 * @type {Object<string, string>}
 */
const REFUSAL_MISTAKES = {
    "origin not allowed": "refused-origin",
    "host page without this run's secret": "unopened-copy",
    "file page without this run's secret": "refused-file-page",
};
/** The plug-in's own actions, as the bridge knows them (ActionName in tavrin-bridge.d.ts). */
const ACTION_NAMES = Object.freeze(["continue", "map", "exit", "reset_controls", "enable_esc", "disable_esc",
    "loading_hide", "capture_on", "capture_off", "back_on", "back_off"]);

/**
 * The number of single-character insertions, deletions and replacements from `a` to `b`, letter
 * case aside (a wrong case is the likeliest slip).
 * @param {string} a @param {string} b @returns {number}
 */
function editDistance(a, b) {
    a = a.toLowerCase();
    b = b.toLowerCase();
    let previous = [];
    for (let j = 0; j <= b.length; j++) previous.push(j);
    for (let i = 1; i <= a.length; i++) {
        const current = [i];
        for (let j = 1; j <= b.length; j++) {
            current.push(Math.min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1)));
        }
        previous = current;
    }
    return previous[b.length];
}

/**
 * The known name nearest to `name` when it is near enough to be what was meant (the list's order
 * breaking ties), or a known name it cuts short ("PED_JUMP"); null otherwise.
 * @param {string} name @param {ReadonlyArray<string>} known @returns {?string}
 */
function nearestName(name, known) {
    let nearest = null;
    let nearestDistance = Infinity;
    known.forEach(function (candidate) {
        const distance = editDistance(name, candidate);
        if (distance < nearestDistance) {
            nearest = candidate;
            nearestDistance = distance;
        }
    });
    if (nearestDistance <= Math.max(1, Math.floor(name.length / 3))) return nearest;
    const lower = name.toLowerCase();
    return name.length >= 3 && known.find(function (candidate) { return candidate.toLowerCase().indexOf(lower) === 0; }) || null;
}

/**
 * A page author's mistake in words, with the prefix every such line has.
 * @type {typeof TavrinBridge.authorMessage}
 */
function authorMessage(kind, facts) {
    const given = facts || {};
    const name = String(given.name === undefined ? "" : given.name);
    const known = given.known || [];
    const near = known.length ? nearestName(name, known) : null;
    const meant = near ? " (did you mean \"" + near + "\"?)" : "";
    const list = known.length > 20 ? known.slice(0, 20).join(", ") + ", ..." : known.join(", ");
    /** @type {Object<string, function(): string>} */
    const says = {
        "unknown-name": function () {
            const what = String(given.what || "setting").replace(/ read$/, "");
            const cost = WRONG_NAME_COSTS[String(given.what)] || REFUSED;
            return "\"" + name + "\" is not " + (/^[aeiou]/.test(what) ? "an " : "a ") + what + " name" + meant + ": " + cost
                + (given.reason ? " (the bridge answered \"" + given.reason + "\")" : "") + ". Known: " + list;
        },
        "unknown-member": function () {
            return "TavrinBridge has no \"" + name + "\"" + meant + ": see lib/tavrin-bridge.d.ts for what the client offers";
        },
        "refused-origin": function () {
            return "the bridge takes no requests from this page's origin (" + given.origin + "). A pause page must live in the game folder's cef/pause/ (the plug-in opens it as a file), or be served by the tools from " + TOOLS + ". A game server's own pages may not use the bridge.";
        },
        "refused-file-page": function () {
            return "this file page does not carry this run's secret. Only the page the plug-in opened from the game folder's cef/pause/ has it (its address ends in #tavrinui-secret=...): a copy opened by hand is refused.";
        },
        "unopened-copy": function () {
            return "this copy of the page was not opened by the plug-in (its address carries no #tavrinui-secret=...): another page opened it. It shows the game's state and changes nothing.";
        },
        "refused": function () {
            return "the bridge refused this page (" + (given.reason || "forbidden") + "). A pause page must live in the game folder's cef/pause/, or be served by the tools from " + TOOLS + ".";
        },
        // The bridge's reason for a refusal, in the words of the mistake behind it.
        "refusal": function () {
            const kind = REFUSAL_MISTAKES[String(given.reason)] || "refused";
            return says[kind]();
        },
        "early-scripts": function () {
            const scripts = given.scripts || [];
            const them = scripts.length > 1 ? ["come", "they", "run"] : ["comes", "it", "runs"];
            return scripts.join(", ") + " " + them[0] + " before the bridge client in this page, so " + them[1] + " " + them[2] + " before TavrinBridge exists (hence any \"TavrinBridge is not defined\"). Load ../lang/languages.js, ../lang/en.js and ../lib/tavrin-bridge.js first, then the page's own scripts.";
        },
        "hidden-change": function () {
            return given.what + " was not sent: the page is hidden (the pause menu is closed; in the game the pause page loads hidden). Change things while the menu is open: from the player's actions, or in onMenuOpened.";
        },
        "no-secret-line": function () {
            return "the pause page does not declare the bridge secret, so any foreign page's sandboxed frame (Origin: null) may use the bridge as your page does, and players' games log a warning at every start. Put " + SECRET_LINE + " in the <head> of index.html.";
        },
        "secret-line-misspelt": function () {
            return "the page names tavrinui-bridge where the plug-in cannot read it as the secret meta line: it takes the page as declaring the secret, and its log says what it could not read at every start. Write it as " + SECRET_LINE;
        },
        "secret-line-outside-head": function () {
            return "the secret meta line is outside the <head>: move " + SECRET_LINE + " into the <head> of index.html";
        },
    };
    return AUTHOR_PREFIX + (says[kind] ? says[kind]() : String(kind));
} // not shown to players, to here

/**
 * Where in the page's own scripts a call into the client was made ("URL:line:column"), or "":
 * what the client later says about that call names the author's line, not its own.
 * @returns {string}
 */
function authorsCallSite() {
    const stack = String(new Error().stack || "");
    const frame = /((?:https?|file):\/\/[^\s()]+?):(\d+):(\d+)/g;
    let match;
    while ((match = frame.exec(stack)) !== null) {
        if (match[1] !== OWN_SCRIPT && !/\/__sim\/hook\.js$/.test(match[1])) return match[1] + ":" + match[2] + ":" + match[3];
    }
    return "";
}
/** This script's own address, to tell its frames from the page's. */
const OWN_SCRIPT = typeof document !== "undefined" && document.currentScript
    ? /** @type {HTMLScriptElement} */ (document.currentScript).src : "";

/**
 * One warning on the console, with the author's line it is about.
 * @param {string} message an authorMessage @param {string} [site] an authorsCallSite
 */
function warnAuthor(message, site) {
    console.warn(message + (site ? " (called at " + site + ")" : "")); // not shown to players
}

/** The refusals already explained (each once per page: the client retries). @type {Object<string, boolean>} */
const refusalsExplained = {};

/**
 * Says on the console, once for each reason, why the bridge refused this page and what to do:
 * a bare 403 in the network panel tells an author nothing.
 * @param {*} body the refusal's answer ({"error":"forbidden","reason":...})
 */
function explainRefusal(body) {
    const reason = body && typeof body.reason === "string" ? body.reason : "";
    if (refusalsExplained[reason]) return;
    refusalsExplained[reason] = true;
    const origin = global.location ? global.location.origin : "";
    console.error(authorMessage("refusal", { reason: reason, origin: origin }));
}

/**
 * Names the page's own scripts placed before this one: they ran before `TavrinBridge` existed, and
 * their own error ("TavrinBridge is not defined") does not say what to move. Runs once, as the
 * client loads, so its line comes after theirs. Scripts outside the page's folder (a tool's own)
 * and the language files, which belong before the client, are not named.
 */
function reportEarlyScripts() {
    const own = typeof document !== "undefined" ? document.currentScript : null;
    if (!own || !global.location) return;
    let folder;
    try {
        folder = new URL(".", global.location.href).href;
    } catch (noFolder) {
        return; // about:blank and the like: no page folder, nothing of the page's to name
    }
    const languageFiles = ["languages.js"].concat(typeof TavrinLanguages !== "undefined"
        ? TavrinLanguages.list.map(function (language) { return language.tag + ".js"; }) : []);
    const early = Array.prototype.filter.call(document.scripts, function (/** @type {HTMLScriptElement} */ script) {
        const name = script.src.slice(script.src.lastIndexOf("/") + 1);
        return script !== own && script.src.indexOf(folder) === 0 && !script.async && !script.defer
            && languageFiles.indexOf(name) < 0
            && (own.compareDocumentPosition(script) & Node.DOCUMENT_POSITION_PRECEDING) !== 0;
    }).map(function (/** @type {HTMLScriptElement} */ script) { return script.src.slice(folder.length); });
    if (early.length === 0) return;
    console.error(authorMessage("early-scripts", { scripts: early }));
}
reportEarlyScripts();

/** @param {*} value @param {number} fallback @returns {number} */
function integerOr(value, fallback) {
    return typeof value === "number" && isFinite(value) ? Math.trunc(value) : fallback;
}

/** @param {*} value @returns {Object<string, *>} */
function objectOr(value) {
    return value && typeof value === "object" && !Array.isArray(value) ? value : {};
}

/** The state document with every member present. @type {typeof TavrinBridge.normalizeState} */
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
        preferences: normalizePreferences(doc.preferences),
        escBackCounter: integerOr(doc.escBackCounter, 0),
        results: Array.isArray(doc.results) ? doc.results.filter(function (/** @type {*} */ result) {
            return result && typeof result === "object" && typeof result.request === "number";
        }) : [],
    };
}

/**
 * A document without preferences (older plug-in, first documents) gives { language: null, uiScale: 100 }.
 * @param {*} raw @returns {TavrinBridge.Preferences}
 */
function normalizePreferences(raw) {
    const preferences = objectOr(raw);
    const scale = integerOr(preferences.uiScale, 100);
    return {
        language: typeof preferences.language === "string" && preferences.language ? preferences.language : null,
        uiScale: scale >= MIN_UI_SCALE && scale <= MAX_UI_SCALE ? scale : 100,
    };
}

// ---- The one /state poller of the page ----

/** @typedef {{resolve: function(StateDocument): void, reject: function(*): void}} Waiter */
/** @typedef {{listener: function(StateDocument): void, intervalMs: number}} Watcher */
/** @typedef {{request: number, resolve: function(RequestResult): void, reject: function(BridgeError): void, timer: number}} Confirmation */
const poll = {
    lastRequestAt: -Infinity, // performance.now() of the last /state request
    retryDelayMs: 0,          // 0 while the bridge answers
    retryAt: 0,
    timer: 0,
    inFlight: false,
    /** @type {Waiter[]} getState() calls waiting for the next document */
    waiters: [],
    /** @type {Watcher[]} */
    watchers: [],
    /** @type {Confirmation[]} confirmed requests waiting for their result */
    confirmations: [],
    /** @type {?StateDocument} */
    lastState: null,
    /** @type {?boolean} unknown until the first request ends */
    online: null,
    /** @type {?BridgeError} */
    lastError: null,
    /** @type {Array<function(boolean, ?BridgeError): void>} */
    statusListeners: [],
};

/** Drops the /state request planned, if any. */
function unplan() {
    clearTimeout(poll.timer);
    poll.timer = 0;
}

/** @template T @param {T[]} list @param {T} item */
function removeFrom(list, item) {
    const index = list.indexOf(item);
    if (index >= 0) list.splice(index, 1);
}

function pageHidden() {
    return typeof document !== "undefined" && document.hidden === true;
}

/** Whether anything wants state documents now. */
function wanted() {
    return poll.waiters.length > 0 || poll.watchers.length > 0 || poll.confirmations.length > 0;
}

function nextDelay() {
    // A caller waiting for a document or a request's result gets the next one as soon as the
    // limit allows; watchers alone are served at the pace of the most eager one.
    let interval = config.minStateIntervalMs;
    if (poll.waiters.length === 0 && poll.confirmations.length === 0 && poll.watchers.length > 0) {
        const eagerest = Math.min.apply(null, poll.watchers.map(function (watcher) { return watcher.intervalMs; }));
        interval = Math.max(interval, eagerest);
    }
    let due = poll.lastRequestAt + interval;
    if (poll.retryDelayMs) due = Math.max(due, poll.retryAt);
    return Math.max(0, due - performance.now());
}

/** Opens or closes the stream, or plans the next /state read, as the page's wants are now. */
function schedule() {
    if (streamWanted()) {
        unplan();
        if (stream.live && poll.waiters.length > 0) {
            const waiters = poll.waiters;
            poll.waiters = [];
            const known = /** @type {StateDocument} */ (poll.lastState);
            waiters.forEach(function (waiter) { waiter.resolve(known); });
        }
        openStream();
        return;
    }
    closeStream();
    if (poll.timer || poll.inFlight || pageHidden() || !wanted()) return;
    poll.timer = setTimeout(fetchState, nextDelay());
}

/** @param {boolean} online @param {?BridgeError} [error] */
function setOnline(online, error) {
    poll.lastError = error || null;
    if (poll.online === online) return;
    poll.online = online;
    notify(poll.statusListeners, online, error || null);
}

/** Calls a page's listener; what it throws is reported without stopping the client. @param {function(?, ?): void} listener @param {*} [a] @param {*} [b] */
function callSafely(listener, a, b) {
    try {
        listener(a, b);
    } catch (failure) {
        setTimeout(function () { throw failure; }, 0);
    }
}

/** Calls each listener of a list, as it is now. @param {Array<function(?, ?): void>} list @param {*} [a] @param {*} [b] */
function notify(list, a, b) {
    list.slice().forEach(function (listener) { callSafely(listener, a, b); });
}

/** The state read once (polling, or to learn why the stream failed). @returns {Promise<?StateDocument>} */
async function fetchState() {
    poll.timer = 0;
    if (pageHidden() || !wanted()) return null;
    const waiters = poll.waiters;
    poll.waiters = [];
    poll.inFlight = true;
    poll.lastRequestAt = performance.now();
    /** @type {?StateDocument} */
    let state = null;
    /** @type {?BridgeError} */
    let failure = null;
    try {
        state = normalizeState(await request("/state"));
    } catch (error) {
        failure = /** @type {BridgeError} */ (error);
    }
    poll.inFlight = false;
    if (state) {
        takeState(state, waiters);
    } else {
        poll.retryDelayMs = poll.retryDelayMs ? Math.min(poll.retryDelayMs * 2, MAX_RETRY_MS) : FIRST_RETRY_MS;
        poll.retryAt = performance.now() + poll.retryDelayMs;
        setOnline(false, failure);
        waiters.forEach(function (waiter) { waiter.reject(failure); });
    }
    schedule();
    return state;
}

/**
 * Hands a state document to everything that waits for one.
 * @param {StateDocument} state @param {Waiter[]} waiters those it answers
 */
function takeState(state, waiters) {
    poll.retryDelayMs = 0;
    poll.lastState = state;
    setOnline(true);
    settleConfirmations(state);
    followMenu(state);
    waiters.forEach(function (waiter) { waiter.resolve(state); });
    poll.watchers.slice().forEach(function (watcher) { callSafely(watcher.listener, state); });
    reportChanges(state);
}

// ---- The channel ----
// Every page holds one WebSocket to the plug-in from the moment it loads, shown or hidden: its
// requests travel on it, and, while it is shown and follows the state, the state documents. The
// browser gives WebSockets a pool of their own, apart from the connections of ordinary requests,
// which every page of the browser shares (Chromium 72: 6 per host, 256 in all): another page that
// holds all of those cannot keep the menu's clicks from the game. A request waits for the channel
// while it opens again (for the client's request time-out). A plug-in without the channel is
// reached as before: a connection per request, and the event stream or polling.

/**
 * @typedef {Object} ChannelRequest
 * @property {number} id
 * @property {string} path
 * @property {function({status: number, body: *}): void} resolve
 * @property {function(*): void} reject
 * @property {number} timer
 */

const channel = {
    /** @type {?WebSocket} */
    socket: null,
    /** open and not yet lost */
    open: false,
    /**
     * "try" until the channel has opened once; "channel" once it has; "none" when the plug-in has
     * none (found when it cannot open while /state answers).
     * @type {"try"|"channel"|"none"}
     */
    mode: /** @type {"try"|"channel"|"none"} */ (typeof WebSocket === "function" ? "try" : "none"),
    /** the page follows the state on it */
    watching: false,
    nextId: 1,
    /** sent and not yet answered, by id @type {Object<string, ChannelRequest>} */
    pending: {},
    /** waiting for the channel to open @type {ChannelRequest[]} */
    queued: [],
    retryDelayMs: 0,
    /** the reopening planned after a loss */
    timer: 0,
    /** a /state read after a loss is on its way */
    probing: false,
    /** the socket being opened has taken longer than CHANNEL_OPEN_WAIT_MS */
    slow: false,
    /** ends the wait for the socket being opened */
    openTimer: 0,
};

/** Whether requests and the state go on the channel (or wait for it) rather than by connections of their own. */
function channelUsable() {
    return channel.mode !== "none" && !channel.slow;
}

function openChannel() {
    if (channel.socket || channel.timer || channel.mode === "none" || FRAMED_BY_FOREIGN_PAGE) return;
    let socket;
    try {
        socket = new WebSocket(CHANNEL_ADDRESS + withSecret(""));
    } catch (cannotOpen) {
        channel.mode = "none";
        return;
    }
    channel.socket = socket;
    channel.openTimer = setTimeout(function () {
        channel.openTimer = 0;
        if (socket === channel.socket && !channel.open) channelSlow();
    }, CHANNEL_OPEN_WAIT_MS);
    socket.onopen = function () {
        if (socket !== channel.socket) return;
        clearTimeout(channel.openTimer);
        channel.openTimer = 0;
        channel.open = true;
        channel.mode = "channel";
        channel.slow = false;
        channel.retryDelayMs = 0;
        // The state follows on the channel from now on.
        if (stream.source) closeStream();
        const queued = channel.queued;
        channel.queued = [];
        queued.forEach(sendOnChannel);
        schedule();
    };
    socket.onmessage = function (event) {
        if (socket !== channel.socket) return;
        let message;
        try {
            message = JSON.parse(event.data);
        } catch (notJson) {
            return;
        }
        if (message && message.state !== undefined) {
            takeStreamedState(message.state);
            return;
        }
        const entry = message && channel.pending[message.id];
        if (!entry) return;
        delete channel.pending[entry.id];
        clearTimeout(entry.timer);
        entry.resolve({ status: Number(message.status) || 0, body: message.body === undefined ? null : message.body });
    };
    socket.onclose = function () { channelLost(socket); };
}

/** @param {ChannelRequest} entry */
function sendOnChannel(entry) {
    channel.pending[entry.id] = entry;
    /** @type {WebSocket} */ (channel.socket).send(entry.id + " " + entry.path);
}

/**
 * One request on the channel, sent at once or when the channel opens; a request that has no
 * answer within the client's time-out failed. @param {string} path
 * @returns {Promise<{status: number, body: *}>}
 */
function channelRequest(path) {
    return new Promise(function (resolve, reject) {
        /** @type {ChannelRequest} */
        const entry = { id: channel.nextId++, path: path, resolve: resolve, reject: reject, timer: 0 };
        entry.timer = setTimeout(function () {
            delete channel.pending[entry.id];
            removeFrom(channel.queued, entry);
            // for page authors, not shown to players
            reject(new BridgeError("The game did not answer.", 0));
        }, config.requestTimeoutMs);
        if (channel.open) {
            sendOnChannel(entry);
            return;
        }
        channel.queued.push(entry);
        openChannel();
    });
}

/**
 * The channel closed or could not open. What was sent on it and not answered may or may not have
 * reached the game: it failed. What waits goes on waiting while the channel opens again after a
 * growing pause, unless it never opened while /state answers: then the plug-in has none, and
 * everything goes by connections of its own.
 * @param {WebSocket} socket
 */
function channelLost(socket) {
    if (socket !== channel.socket) return;
    const neverOpened = channel.mode === "try";
    channel.socket = null;
    channel.open = false;
    clearTimeout(channel.openTimer);
    channel.openTimer = 0;
    if (channel.watching) {
        channel.watching = false;
        stream.live = false;
    }
    Object.keys(channel.pending).forEach(function (id) {
        const entry = channel.pending[id];
        delete channel.pending[id];
        clearTimeout(entry.timer);
        // for page authors, not shown to players
        entry.reject(new BridgeError("The game did not answer.", 0));
    });
    channel.retryDelayMs = channel.retryDelayMs ? Math.min(channel.retryDelayMs * 2, MAX_RETRY_MS) : FIRST_RETRY_MS;
    channel.timer = setTimeout(function () {
        channel.timer = 0;
        openChannel();
    }, channel.retryDelayMs);
    // One read at a time says why, however often the channel fails meanwhile.
    if (channel.probing) return;
    channel.probing = true;
    httpRequest("/state").then(function (answer) {
        channel.probing = false;
        // A page the bridge refuses altogether stops knocking; its requests say why.
        if (answer.status === 403) withoutChannel();
        if (answer.status !== 200 || !answer.body) {
            // for page authors, not shown to players
            throw new BridgeError("The game refused the request.", answer.status, answer.body);
        }
        if (neverOpened && channel.mode === "try") withoutChannel();
        takeState(normalizeState(answer.body), []);
    }).catch(function (error) {
        channel.probing = false;
        // for page authors, not shown to players
        setOnline(false, error instanceof BridgeError ? error : new BridgeError("The game did not answer.", 0));
    });
}

/** The plug-in has no channel: what waits for it goes by connections of its own. */
function withoutChannel() {
    channel.mode = "none";
    clearTimeout(channel.timer);
    channel.timer = 0;
    sendQueuedByHttp();
}

/** The channel is slow to open: what waits goes by connections of its own, and so does what comes until it opens. */
function channelSlow() {
    channel.slow = true;
    sendQueuedByHttp();
}

function sendQueuedByHttp() {
    const queued = channel.queued;
    channel.queued = [];
    queued.forEach(function (entry) {
        clearTimeout(entry.timer);
        httpRequest(entry.path).then(entry.resolve, entry.reject);
    });
    schedule();
}

/** Starts or stops the state documents on the channel, as the page's wants are now. @param {boolean} wanted */
function watchOnChannel(wanted) {
    if (!channel.open || channel.watching === wanted) return;
    channel.watching = wanted;
    const socket = /** @type {WebSocket} */ (channel.socket);
    if (wanted) {
        stream.live = false;
        socket.send(channel.nextId++ + " " + STREAM_PATH);
    } else {
        stream.live = false;
        socket.send("unwatch");
    }
}

// ---- The state stream ----
// While the page is shown and something on it follows the state, the plug-in brings each new
// document as it is made, on the channel or else on its event stream, and nothing is read while
// nothing changes. A plug-in without either is polled as before.

const STREAM_PATH = "/events";
const stream = {
    /** @type {?EventSource} */
    source: null,
    /** the open stream has brought a document since it opened */
    live: false,
    /**
     * "try" until a stream has opened; "stream" once one has; "polling" when the plug-in has
     * none (tried again each time the page is shown).
     * @type {"try"|"stream"|"polling"}
     */
    mode: /** @type {"try"|"stream"|"polling"} */ (typeof EventSource === "function" ? "try" : "polling"),
    retryDelayMs: 0,
    /** the reopening planned after a failure */
    timer: 0,
};

/** Whether the page follows the state through the channel or the stream now. */
function streamWanted() {
    return (channel.mode !== "none" || stream.mode !== "polling") && !FRAMED_BY_FOREIGN_PAGE && !pageHidden()
        && (poll.watchers.length > 0 || poll.confirmations.length > 0);
}

/** A document the channel or the stream brought. @param {*} raw */
function takeStreamedState(raw) {
    stream.mode = "stream";
    stream.live = true;
    stream.retryDelayMs = 0;
    const waiters = poll.waiters;
    poll.waiters = [];
    takeState(normalizeState(raw), waiters);
    // What the document settled may have been all that was wanted.
    schedule();
}

function openStream() {
    if (channelUsable()) {
        openChannel();
        watchOnChannel(true);
        return;
    }
    // Slow to open: it is still tried while the page follows the state on its stream.
    if (channel.mode !== "none") openChannel();
    if (stream.source || stream.timer) return;
    const source = new EventSource(BRIDGE_ORIGIN + withSecret(STREAM_PATH));
    stream.source = source;
    stream.live = false;
    source.onmessage = function (event) {
        if (source !== stream.source) return;
        let raw;
        try {
            raw = JSON.parse(event.data);
        } catch (notJson) {
            return;
        }
        takeStreamedState(raw);
    };
    source.onerror = function () { streamFailed(source); };
}

function closeStream() {
    watchOnChannel(false);
    if (stream.source) stream.source.close();
    stream.source = null;
    if (!channel.watching) stream.live = false;
}

/**
 * The stream ended or could not open. EventSource says nothing of why, so one /state read
 * tells: when it answers while no stream has ever opened, this plug-in has no stream and the
 * page polls; otherwise the stream is opened again after a growing pause (as polling retries).
 * @param {EventSource} source
 */
function streamFailed(source) {
    if (source !== stream.source) return;
    closeStream();
    stream.retryDelayMs = stream.retryDelayMs ? Math.min(stream.retryDelayMs * 2, MAX_RETRY_MS) : FIRST_RETRY_MS;
    stream.timer = setTimeout(function () {
        stream.timer = 0;
        schedule();
    }, stream.retryDelayMs);
    const neverOpened = stream.mode === "try";
    unplan();
    fetchState().then(function (state) {
        if (!state || !neverOpened || stream.mode !== "try") return;
        stream.mode = "polling";
        clearTimeout(stream.timer);
        stream.timer = 0;
        schedule();
    });
}

if (typeof document !== "undefined") {
    document.addEventListener("visibilitychange", function () {
        if (!document.hidden) {
            if (stream.mode === "polling" && typeof EventSource === "function") stream.mode = "try";
            schedule();
            return;
        }
        unplan();
        // A hidden page holds no stream (the browser's few connections stay free for pages shown)
        // and reads nothing on its channel, which it keeps.
        closeStream();
        // A hidden page reads no state: nothing it waits for can arrive, and the menu is closed.
        abortConfirmations();
        menuClosed();
    });
}

/**
 * Pages that may be the plug-in's (its own, opened from a file, or served by the tools on this
 * machine) open their channel as they load, while the browser is idle; another site's page that
 * uses the client's tables asks for nothing it does not send.
 */
const MAY_BE_OURS = !!global.location && (global.location.protocol === "file:" || global.location.origin === HOST_ORIGIN
    || /^http:\/\/(127\.0\.0\.1|localhost)(:\d+)?$/.test(global.location.origin));
if (MAY_BE_OURS) openChannel();
if (UNOPENED_COPY) warnAuthor(authorMessage("unopened-copy"));

/** The next state document. @type {typeof TavrinBridge.getState} */
function getState() {
    return new Promise(function (resolve, reject) {
        poll.waiters.push({ resolve: resolve, reject: reject });
        schedule();
    });
}

/** Calls `listener` with every state document from now on. @type {typeof TavrinBridge.watchState} */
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
            removeFrom(poll.watchers, watcher);
            // The last watcher gone, the stream closes.
            schedule();
        },
        setIntervalMs: function (intervalMs) {
            watcher.intervalMs = Math.max(config.minStateIntervalMs, intervalMs || 0);
            // The request already planned was timed by the old period.
            unplan();
            schedule();
        },
    };
}

/** Reports the bridge starting or stopping to answer. @type {typeof TavrinBridge.onConnectionChange} */
function onConnectionChange(listener) {
    poll.statusListeners.push(listener);
    if (poll.online !== null) {
        const online = poll.online;
        const error = poll.lastError;
        setTimeout(function () { callSafely(listener, online, error); }, 0);
    }
    return function () {
        removeFrom(poll.statusListeners, listener);
    };
}

/** The last state document read, or null. @type {typeof TavrinBridge.lastState} */
function lastState() {
    return poll.lastState;
}

// ---- Requests that act ----

/** Sends an action. @type {typeof TavrinBridge.sendAction} */
async function sendAction(name, params) {
    const site = authorsCallSite();
    if (name === "reset_controls") refuseWhileHidden("reset_controls", site);
    const fields = Object.assign({ name: name }, params || {});
    try {
        await request("/action?" + queryString(fields));
    } catch (error) {
        throw unknownNameOr(error, "action", name, ACTION_NAMES, site);
    }
}

/**
 * Refuses a change asked for while the page is hidden, before anything is sent. A hidden pause
 * page is a closed menu: what it asked for would reach the game, and the page, which reads no
 * state while hidden, could not learn what became of it. Nothing is applied, and it says so.
 * @param {string} what the change, for the console
 * @param {string} site the author's call (authorsCallSite)
 */
function refuseWhileHidden(what, site) {
    if (!pageHidden()) return;
    warnAuthor(authorMessage("hidden-change", { what: what }), site);
    // for page authors, not shown to players
    throw new BridgeError("The page is hidden: the change was not sent.", 0, null, "aborted");
}

// ---- Confirmed requests: their results come with the state documents ----

// A result that has not come this many request time-outs after the request was answered has
// been lost (the game stopped, or the plug-in started anew).
const CONFIRM_TIMEOUTS = 3;
/** @type {Object<string, BridgeErrorCode>} */
// The plug-in's error names in "results" (not shown to players) and the codes pages get.
const RESULT_ERROR_CODES = { "unknown setting": "unknown-setting", "refused": "refused", "not supported": "not-supported" };

/**
 * Sends a request (path and query) with confirm=1 and resolves with its result from the state
 * documents, read at the client's full pace until it comes (whatever pace watchers asked for).
 * @param {string} path @returns {Promise<RequestResult>}
 */
async function confirmedRequest(path) {
    const answer = await request(path + "&confirm=1");
    const number = answer.request;
    if (typeof number !== "number") {
        // for page authors, not shown to players
        throw new BridgeError("The game did not number the request.", 200, answer, "bad-request");
    }
    return new Promise(function (resolve, reject) {
        /** @type {Confirmation} */
        const entry = { request: number, resolve: resolve, reject: reject, timer: 0 };
        entry.timer = setTimeout(function () {
            dropConfirmation(entry);
            schedule();
            // for page authors, not shown to players
            reject(new BridgeError("The game did not say what it made of the request.", 200, null, "timeout"));
        }, config.requestTimeoutMs * CONFIRM_TIMEOUTS);
        poll.confirmations.push(entry);
        if (pageHidden()) {
            abortConfirmations();
            return;
        }
        // The event stream may have brought the result before this answer came (they travel on two
        // connections), and it sends no document again while nothing more changes.
        if (stream.live && poll.lastState) settleConfirmations(poll.lastState);
        // A request already planned at a watcher's slower pace comes sooner.
        unplan();
        schedule();
    });
}

/** @param {Confirmation} entry */
function dropConfirmation(entry) {
    clearTimeout(entry.timer);
    removeFrom(poll.confirmations, entry);
}

/** Settles every waiting request whose result this document holds. @param {StateDocument} state */
function settleConfirmations(state) {
    poll.confirmations.slice().forEach(function (entry) {
        const result = state.results.find(function (candidate) { return candidate.request === entry.request; });
        if (!result) return;
        dropConfirmation(entry);
        if (result.ok) {
            entry.resolve(result);
            return;
        }
        const reason = typeof result.error === "string" ? result.error : "refused";
        // for page authors, not shown to players
        entry.reject(new BridgeError("The game did not take the request (" + reason + ").", 200, result,
            RESULT_ERROR_CODES[reason] || "refused"));
    });
}

function abortConfirmations() {
    poll.confirmations.slice().forEach(function (entry) {
        dropConfirmation(entry);
        // for page authors, not shown to players
        entry.reject(new BridgeError("The page was hidden before the game said what it made of the request.", 200, null, "aborted"));
    });
}

/** Changes one game setting; resolves with the value the game holds. @type {typeof TavrinBridge.changeSetting} */
async function changeSetting(name, value) {
    return changeSettingFrom(authorsCallSite(), name, value);
}

/**
 * changeSetting, for a call the author made at `site`.
 * @param {string} site @param {TavrinBridge.SettingName} name @param {number|boolean} value @returns {Promise<number>}
 */
async function changeSettingFrom(site, name, value) {
    refuseWhileHidden("the setting \"" + name + "\"", site);
    const number = typeof value === "boolean" ? (value ? 1 : 0) : Math.round(Number(value));
    let result;
    try {
        result = await confirmedRequest("/setting?" + queryString({ name: name, value: isFinite(number) ? number : 0 }));
    } catch (error) {
        throw unknownNameOr(error, "setting", name, SETTINGS.map(function (info) { return info.name; }), site);
    }
    return typeof result.value === "boolean" ? (result.value ? 1 : 0) : Number(result.value);
}

// ---- Names the plug-in does not know ----

/** Names already warned about: a slider dragged under a wrong name says so once. @type {Set<string>} */
const warnedNames = new Set();

/**
 * The plug-in's answer that it knows no setting or action of this name (400 "unknown setting" or
 * "unknown action", sent before anything was done) as the error pages get, naming the bridge's
 * reason and the nearest known name, with one console warning per name at the author's line. Any
 * other error comes back as it is.
 * @param {*} error @param {string} what "setting" or "action" @param {string} name
 * @param {ReadonlyArray<string>} known @param {string} site @returns {*}
 */
function unknownNameOr(error, what, name, known, site) {
    const body = error instanceof BridgeError ? error.body : null;
    if (!error || error.status !== 400 || !body || body.error !== "unknown " + what) return error;
    const message = authorMessage("unknown-name", { what: what, name: name, known: known, reason: body.error });
    if (!warnedNames.has(what + " " + name)) {
        warnedNames.add(what + " " + name);
        warnAuthor(message, site);
    }
    return new BridgeError(message, 400, body, what === "setting" ? "unknown-setting" : "bad-request");
}

/** Binds a key to a game action; resolves once the game has done it. @type {typeof TavrinBridge.bindKey} */
async function bindKey(action, type, key) {
    refuseWhileHidden("the binding of action " + action, authorsCallSite()); // not shown to players
    const result = await confirmedRequest("/bind?" + queryString({ action: action, type: type, key: key }));
    return {
        action: typeof result.action === "number" ? result.action : action,
        binding: Array.isArray(result.binding) ? result.binding : [],
        displaced: Array.isArray(result.displaced) ? result.displaced : [],
    };
}

/** Changes one of the player's preferences. @type {typeof TavrinBridge.setPreference} */
async function setPreference(name, value) {
    refuseWhileHidden("the preference \"" + name + "\"", authorsCallSite());
    const body = await request("/preference?" + queryString({ name: name, value: value }));
    return { name: body.name, value: body.value };
}

// ---- Key capture ----

/**
 * Resolves with the first non-null result of `test` over the coming state documents, or with
 * {outcome: "timeout"} or {outcome: "aborted"}. A bridge that does not answer is retried.
 * @param {function(StateDocument): ?CaptureResult} test
 * @param {number} timeoutMs
 * @param {AbortSignal} [signal]
 * @returns {Promise<CaptureResult>}
 */
function waitForState(test, timeoutMs, signal) {
    return new Promise(function (resolve) {
        let done = false;
        const watch = watchState(function (state) {
            const result = done ? null : test(state);
            if (result) finish(result);
        }, { intervalMs: config.minStateIntervalMs });
        const timer = setTimeout(function () { finish({ outcome: "timeout" }); }, timeoutMs);
        /** @param {CaptureResult} result */
        function finish(result) {
            if (done) return;
            done = true;
            clearTimeout(timer);
            watch.stop();
            resolve(result);
        }
        if (signal) {
            if (signal.aborted) finish({ outcome: "aborted" });
            signal.addEventListener("abort", function () { finish({ outcome: "aborted" }); });
        }
    });
}

function endCapture() {
    return sendAction("capture_off").catch(function () { return undefined; });
}

/** Captures in progress, which end ("aborted") when the page is hidden. @type {AbortController[]} */
const runningCaptures = [];

/**
 * A signal for one capture: aborted by the page's own signal, or by the client when the page
 * is hidden (the menu closed). `release` forgets it once the capture has ended.
 * @param {AbortSignal} [outer]
 * @returns {{signal: AbortSignal, release: function(): void}}
 */
function trackCapture(outer) {
    const controller = new AbortController();
    const onOuterAbort = function () { controller.abort(); };
    if (outer) {
        if (outer.aborted) controller.abort();
        else outer.addEventListener("abort", onOuterAbort);
    }
    runningCaptures.push(controller);
    return {
        signal: controller.signal,
        release: function () {
            if (outer) outer.removeEventListener("abort", onOuterAbort);
            removeFrom(runningCaptures, controller);
        },
    };
}

function abortCaptures() {
    runningCaptures.slice().forEach(function (controller) { controller.abort(); });
}

// The plug-in's capture types (1 keyboard, 2 mouse) are not binding types: the client sends them.
/** Captures the next key through the plug-in's keyboard hook. @type {typeof TavrinBridge.captureKeyboardKey} */
async function captureKeyboardKey(options) {
    const timeoutMs = (options && options.timeoutMs) || DEFAULT_CAPTURE_TIMEOUT_MS;
    const tracked = trackCapture(options && options.signal);
    try {
        const before = await getState();
        await sendAction("capture_on", { type: 1 });
        return await waitForState(function (state) {
            if (state.captureCancelCounter > before.captureCancelCounter) return { outcome: "cancelled" };
            if (state.capturedKeyCounter > before.capturedKeyCounter && state.capturedKey >= 0) {
                return { outcome: "captured", key: state.capturedKey };
            }
            return null;
        }, timeoutMs, tracked.signal);
    } finally {
        tracked.release();
        await endCapture();
    }
}

/** The game's mouse code of a mouse or wheel event, or 0. @type {typeof TavrinBridge.mouseCodeOf} */
function mouseCodeOf(event) {
    if (event.type === "wheel") {
        const turn = /** @type {WheelEvent} */ (event).deltaY;
        if (turn < 0) return 4;
        if (turn > 0) return 5;
        return 0;
    }
    return MOUSE_CODE_BY_BUTTON[event.button] || 0;
}

// The plug-in is told (mouse capture) so that the keyboard stays with the game and ESC cancels.
/** Captures the next mouse button or wheel turn on the page. @type {typeof TavrinBridge.captureMouseButton} */
async function captureMouseButton(options) {
    const timeoutMs = (options && options.timeoutMs) || DEFAULT_CAPTURE_TIMEOUT_MS;
    const target = (options && options.target) || global;
    const tracked = trackCapture(options && options.signal);
    const stop = new AbortController();
    const onOuterAbort = function () { stop.abort(); };
    if (tracked.signal.aborted) stop.abort();
    else tracked.signal.addEventListener("abort", onOuterAbort);
    /** @typedef {{outcome: "captured"|"cancelled", key?: number, wheel?: boolean}} Taken */
    /** @type {?Taken} */
    let taken = null;
    let tailTimer = 0;
    /** @param {Event} event */
    const swallow = function (event) {
        event.preventDefault();
        event.stopPropagation();
    };
    /** @param {MouseEvent} event */
    const onMouse = function (event) {
        const code = mouseCodeOf(event);
        swallow(event);
        if (code && !taken) {
            taken = { outcome: "captured", key: code, wheel: event.type === "wheel" };
            stop.abort();
        }
    };
    /** @param {KeyboardEvent} event */
    const onKey = function (event) {
        if (event.key === "Escape" || event.key === "Esc") {
            swallow(event);
            if (!taken) taken = { outcome: "cancelled" };
            stop.abort();
        }
    };
    /** @typedef {Array<[string, function(*): void]>} Listeners */
    /** @type {Listeners} */
    const active = [["mousedown", onMouse], ["wheel", onMouse], ["keydown", onKey]];
    /** @param {Listeners} pairs */
    const listen = function (pairs) {
        pairs.forEach(function (pair) { target.addEventListener(pair[0], pair[1], { capture: true, passive: false }); });
    };
    /** @param {Listeners} pairs */
    const unlisten = function (pairs) {
        pairs.forEach(function (pair) { target.removeEventListener(pair[0], pair[1], { capture: true }); });
    };
    // The rest of a taken click (mouseup, then click, auxclick or the context menu) must not
    // reach the page either; it ends shortly after the button comes up.
    const endTail = function () {
        clearTimeout(tailTimer);
        unlisten(tail);
    };
    /** @param {Event} event */
    const onTailUp = function (event) {
        swallow(event);
        clearTimeout(tailTimer);
        tailTimer = setTimeout(endTail, 50);
    };
    /** @type {Listeners} */
    const tail = [["mouseup", onTailUp], ["click", swallow], ["auxclick", swallow], ["contextmenu", swallow]];
    try {
        const before = await getState();
        await sendAction("capture_on", { type: 2 });
        listen(active);
        listen(tail);
        const result = await waitForState(function (state) {
            return state.captureCancelCounter > before.captureCancelCounter ? { outcome: "cancelled" } : null;
        }, timeoutMs, stop.signal);
        // Set by the listeners while the capture waited.
        const got = /** @type {?Taken} */ (taken);
        if (got) return { outcome: got.outcome, key: got.key };
        return tracked.signal.aborted ? { outcome: "aborted" } : result;
    } finally {
        tracked.signal.removeEventListener("abort", onOuterAbort);
        tracked.release();
        unlisten(active);
        const got = /** @type {?Taken} */ (taken);
        if (got && got.outcome === "captured" && !got.wheel) tailTimer = setTimeout(endTail, CLICK_TAIL_MS);
        else endTail();
        await endCapture();
    }
}

// ---- The menu's openings and ESC in sub-views ----

// How often the client reads the state for these listeners when nothing else on the page
// watches it faster.
const MENU_WATCH_MS = 1000;
const menuWatch = {
    open: false,
    generation: /** @type {?number} */ (null),   // of the last opening reported
    backSeen: /** @type {?number} */ (null),     // escBackCounter already reported, null: not known yet
    /** @type {Array<function(StateDocument): void>} */
    opened: [],
    /** @type {Array<function(): void>} */
    closed: [],
    /** @type {Array<function(): void>} */
    back: [],
    /** @type {?{stop: function(): void}} */
    watch: null,
};

/** Every list of the client's own event listeners, which need the state followed while any holds one. @type {Array<Array<*>>} */
const eventLists = [];

/**
 * Adds a listener to a list and makes sure the state is followed while there is one (through
 * the stream, or read once a second when polling and nothing on the page watches it faster).
 * @template T @param {T[]} list @param {T} listener @returns {function(): void} removes it
 */
function addEventListenerTo(list, listener) {
    if (eventLists.indexOf(list) < 0) eventLists.push(list);
    list.push(listener);
    if (!menuWatch.watch) menuWatch.watch = watchState(function () { return undefined; }, { intervalMs: MENU_WATCH_MS });
    return function () {
        removeFrom(list, listener);
        const anyLeft = eventLists.some(function (each) { return each.length > 0; });
        if (!anyLeft && menuWatch.watch) {
            menuWatch.watch.stop();
            menuWatch.watch = null;
        }
    };
}

function menuClosed() {
    menuWatch.backSeen = null;
    abortCaptures();
    if (!menuWatch.open) return;
    menuWatch.open = false;
    notify(menuWatch.closed);
}

/**
 * Reports openings, closings and handed ESC presses from a state document read while the page
 * is visible. A new generation is a new opening, even when the closing in between was missed.
 * @param {StateDocument} state
 */
function followMenu(state) {
    if (menuWatch.open && (state.menuGeneration !== menuWatch.generation || !state.menuOpen)) menuClosed();
    if (!menuWatch.open && state.menuOpen && state.menuGeneration !== menuWatch.generation) {
        menuWatch.open = true;
        menuWatch.generation = state.menuGeneration;
        // Each opening starts in the page's main view: no ESC was handed to it yet.
        menuWatch.backSeen = state.escBackCounter;
        notify(menuWatch.opened, state);
    }
    const seen = menuWatch.backSeen;
    menuWatch.backSeen = state.escBackCounter;
    // The first document after the page was hidden (or loaded) only says where the count is.
    if (seen === null || state.escBackCounter <= seen) return;
    for (let press = seen; press < state.escBackCounter; press++) {
        notify(menuWatch.back);
    }
}

/** Calls `listener(state)` once for each opening of the pause menu. @type {typeof TavrinBridge.onMenuOpened} */
function onMenuOpened(listener) {
    return addEventListenerTo(menuWatch.opened, listener);
}

/** Calls `listener()` once when an opening of the menu ends. @type {typeof TavrinBridge.onMenuClosed} */
function onMenuClosed(listener) {
    return addEventListenerTo(menuWatch.closed, listener);
}

/** Calls `listener()` for each ESC press handed to the page in a sub-view. @type {typeof TavrinBridge.onBack} */
function onBack(listener) {
    return addEventListenerTo(menuWatch.back, listener);
}

// ---- What changed between two documents ----

const changes = {
    /** the last document compared, null until one came */
    seen: /** @type {?StateDocument} */ (null),
    /** @type {Array<function(string, (number|boolean)): void>} */
    settings: [],
    /** @type {Array<function(number, number[]): void>} */
    bindings: [],
    /** @type {Array<function(TavrinBridge.Preferences): void>} */
    preferences: [],
};

/** Whether two values of a document are the same (lists and records by their contents). @param {*} a @param {*} b */
function sameValue(a, b) {
    return a === b || (typeof a === "object" && typeof b === "object" && a !== null && b !== null
        && JSON.stringify(a) === JSON.stringify(b));
}

/**
 * Tells the typed listeners what differs from the document before. The first document only
 * says where things are: listeners hear of changes, the current values are in `lastState()`.
 * @param {StateDocument} state
 */
function reportChanges(state) {
    const before = changes.seen;
    changes.seen = state;
    if (!before) return;
    const settings = /** @type {Object<string, *>} */ (state.settings);
    const settingsBefore = /** @type {Object<string, *>} */ (before.settings);
    if (changes.settings.length > 0) {
        Object.keys(settings).forEach(function (name) {
            if (!sameValue(settings[name], settingsBefore[name])) notify(changes.settings, name, settings[name]);
        });
    }
    if (changes.bindings.length > 0) {
        Object.keys(state.bindings).forEach(function (action) {
            if (!sameValue(state.bindings[action], before.bindings[action])) {
                notify(changes.bindings, Number(action), state.bindings[action]);
            }
        });
    }
    if (state.preferences.language !== before.preferences.language || state.preferences.uiScale !== before.preferences.uiScale) {
        notify(changes.preferences, state.preferences);
    }
}

/** Calls `listener(name, value)` for each setting the game changes. @type {typeof TavrinBridge.onSettingChanged} */
function onSettingChanged(listener) {
    return addEventListenerTo(changes.settings, /** @type {function(string, (number|boolean)): void} */ (listener));
}

/** Calls `listener(action, binding)` for each action whose slots change. @type {typeof TavrinBridge.onBindingChanged} */
function onBindingChanged(listener) {
    return addEventListenerTo(changes.bindings, listener);
}

/** Calls `listener(preferences)` when the player's language or UI scale changes. @type {typeof TavrinBridge.onPreferencesChanged} */
function onPreferencesChanged(listener) {
    return addEventListenerTo(changes.preferences, listener);
}

/**
 * Whether this page is a pause page: the plug-in opens `.../pause/index.html` (from the game
 * folder, or the host's own), and so do the tools. Only a pause page has sub-views.
 */
const IS_PAUSE_PAGE = !!global.location && /\/pause\/(index\.html)?$/i.test(global.location.pathname);

/**
 * The last sub-view declaration sent. Each waits for the one before, so that the plug-in gets
 * them in the page's order (two requests at once may arrive either way round). A pause page that
 * (re)loads is in its main view and says so first: the plug-in may still hold the sub-view the page
 * showed before it was reloaded, and would then hand the next ESC to a page that no longer has it.
 * @type {Promise<void>}
 */
let subViewSent = IS_PAUSE_PAGE && !FRAMED_BY_FOREIGN_PAGE && !UNOPENED_COPY
    ? sendAction("back_off").catch(function () { return undefined; })
    : Promise.resolve();

/** Declares (true) or ends (false) a sub-view, where ESC goes back. @type {typeof TavrinBridge.setSubView} */
function setSubView(inSubView) {
    const sent = subViewSent.then(function () { return sendAction(inSubView ? "back_on" : "back_off"); });
    subViewSent = sent.catch(function () { return undefined; });
    return sent;
}

/** The game action with this name, or null. @type {typeof TavrinBridge.actionByName} */
function actionByName(name) {
    return GAME_ACTIONS.find(function (action) { return action.name === name; }) || null;
}

// ---- Sliders ----

/** Ties an `<input type=range>` to a percent setting. @type {typeof TavrinBridge.settingSlider} */
function settingSlider(input, name, options) {
    // What the slider's changes lead to is said at the author's line that made it.
    const site = authorsCallSite();
    const given = options || {};
    const intervalMs = given.intervalMs !== undefined ? Math.max(0, Number(given.intervalMs) || 0) : 100;
    const slider = {
        dragging: false,
        unsent: false,       // the player's latest value has not gone out yet
        value: 0,            // the player's latest value
        sending: 0,          // changes sent whose result has not come
        latest: 0,           // number of the last change sent
        lastSentAt: -Infinity,
        timer: 0,
        shown: /** @type {?number} */ (null),
        stopped: false,
    };
    const holding = function () { return slider.dragging || slider.unsent || slider.sending > 0; };
    /** @param {number} value */
    const show = function (value) {
        if (slider.shown === value && input.value === String(value)) return;
        slider.shown = value;
        input.value = String(value);
        if (given.onChange) callSafely(given.onChange, value);
    };
    const showGame = function () {
        const value = poll.lastState ? poll.lastState.settings[name] : undefined;
        if (typeof value === "number") show(value);
    };
    const send = function () {
        slider.timer = 0;
        if (!slider.unsent || slider.stopped) return;
        slider.unsent = false;
        slider.lastSentAt = performance.now();
        const number = ++slider.latest;
        slider.sending++;
        changeSettingFrom(site, name, slider.value).then(function (value) {
            slider.sending--;
            if (number === slider.latest && !holding()) show(value);
        }, function (error) {
            slider.sending--;
            if (given.onError) callSafely(given.onError, error);
            if (number === slider.latest && !holding()) showGame();
        });
    };
    const onInput = function () {
        const value = Number(input.value);
        slider.value = value;
        slider.unsent = true;
        slider.shown = value;
        if (given.onChange) callSafely(given.onChange, value);
        if (!slider.timer) slider.timer = setTimeout(send, Math.max(0, slider.lastSentAt + intervalMs - performance.now()));
    };
    const onPress = function () { slider.dragging = true; };
    const onRelease = function () {
        if (!slider.dragging) return;
        slider.dragging = false;
        // Released after the game confirmed the last change: what it holds now shows.
        if (!holding()) showGame();
    };
    input.addEventListener("input", onInput);
    input.addEventListener("pointerdown", onPress);
    input.addEventListener("change", onRelease);
    global.addEventListener("pointerup", onRelease);
    return {
        update: function (state) {
            const value = state.settings[name];
            if (!holding() && typeof value === "number") show(value);
        },
        stop: function () {
            slider.stopped = true;
            clearTimeout(slider.timer);
            input.removeEventListener("input", onInput);
            input.removeEventListener("pointerdown", onPress);
            input.removeEventListener("change", onRelease);
            global.removeEventListener("pointerup", onRelease);
        },
    };
}

// ---- Language and UI scale ----

const languages = {
    shown: "en",       // the language the page's texts are in
    wanted: "en",      // the language last asked for (its file may still be loading)
    /** @type {Array<function(string): void>} */
    listeners: [],
    /** @type {?number} the percent applied, null before the first */
    uiScale: null,
    /**
     * The languages whose file the client has asked for (en.js comes with the page). A table that
     * exists says nothing: a page's own texts (register) may be all it holds.
     * @type {Object<string, boolean>}
     */
    files: { en: true },
};

// The language files' table, when the page loaded languages.js before the client.
const LANGUAGE_FILES = typeof TavrinLanguages !== "undefined" ? TavrinLanguages : null;

/** @returns {typeof TavrinLanguages.tables} */
function loadedTables() {
    return LANGUAGE_FILES ? LANGUAGE_FILES.tables : {};
}

const LANGUAGES = LANGUAGE_FILES ? LANGUAGE_FILES.list : Object.freeze([]);

/**
 * The language of the table that shows a tag: the same tag (in any letter case), else the tag with
 * its last subtags taken off one by one ("es-MX" is shown in "es", "zh-Hant-TW" in "zh-Hant" or
 * "zh"), else English.
 * @param {string} tag @returns {string}
 */
function listedLanguage(tag) {
    let wanted = String(tag).toLowerCase();
    for (;;) {
        for (let i = 0; i < LANGUAGES.length; i++) {
            if (LANGUAGES[i].tag.toLowerCase() === wanted) return LANGUAGES[i].tag;
        }
        const cut = wanted.lastIndexOf("-");
        if (cut < 0) return "en";
        // A single character before the last hyphen starts an extension or a private part: it goes too.
        wanted = wanted.slice(0, cut).replace(/-[a-z0-9]$/, "");
    }
}

/** @param {string} key @returns {?{value: TavrinBridge.LanguageText, tag: string}} */
function lookUp(key) {
    const own = loadedTables()[languages.shown];
    if (own && own[key] !== undefined) return { value: own[key], tag: languages.shown };
    const english = loadedTables().en;
    if (english && english[key] !== undefined) return { value: english[key], tag: "en" };
    return null;
}

/** @param {string} template @param {Object<string, *>} [values] @returns {string} */
function fill(template, values) {
    return template.replace(/\{(\w+)\}/g, function (whole, /** @type {string} */ name) {
        return values && values[name] !== undefined ? String(values[name]) : whole;
    });
}

// A text of the page's language with its "{name}" places filled.
/** @overload @param {"loading.tips"} key @returns {ReadonlyArray<string>} */
/** @overload @param {string} key @param {Object<string, *>} [values] @returns {string} */
/** @param {string} key @param {Object<string, *>} [values] @returns {*} */
function text(key, values) {
    const found = lookUp(key);
    if (!found) return key;
    return typeof found.value === "string" ? fill(found.value, values) : found.value;
}

/** The locale whose standard data a language's formats follow (its table's third column). @param {string} tag */
function localeOf(tag) {
    for (let i = 0; i < LANGUAGES.length; i++) if (LANGUAGES[i].tag === tag) return LANGUAGES[i].locale || tag;
    return tag;
}

/** @type {Object<string, ?Intl.NumberFormat>} by locale and grouping */
const numberFormats = {};

/**
 * A number as the locale writes it (decimal sign, digits), whole numbers without grouping unless asked.
 * @param {number} value @param {string} tag @param {boolean} [grouped]
 */
function numberIn(value, tag, grouped) {
    const id = localeOf(tag) + (grouped ? "+" : "");
    if (!(id in numberFormats)) {
        try {
            numberFormats[id] = new Intl.NumberFormat(localeOf(tag), { useGrouping: !!grouped, maximumFractionDigits: 3 });
        } catch (noData) {
            numberFormats[id] = null;
        }
    }
    const format = numberFormats[id];
    return format ? format.format(value) : String(value);
}

/** A number in the page's language. @type {typeof TavrinBridge.formatNumber} */
function formatNumber(value, options) {
    return numberIn(value, languages.shown, !!(options && options.grouped));
}

/** A text that counts something, in the language's form for that number. @type {typeof TavrinBridge.countText} */
function countText(key, count, values) {
    const found = lookUp(key);
    if (!found || typeof found.value !== "object" || Array.isArray(found.value)) return key;
    /** @type {{readonly [form: string]: string}} */
    const forms = /** @type {*} */ (found.value);
    let form;
    try {
        form = new Intl.PluralRules(localeOf(found.tag)).select(count);
    } catch (noRules) {
        form = count === 1 ? "one" : "other";
    }
    const template = forms[form] || forms.other;
    return fill(String(template), Object.assign({ count: numberIn(count, found.tag, true) }, values || {}));
}

/** The tag of the language the page's texts are in. @type {typeof TavrinBridge.language} */
function language() {
    return languages.shown;
}

/** @param {string} tag */
/** @param {string} tag @param {boolean} [again] tell the listeners even when the language is the same (more of its texts came) */
function show(tag, again) {
    if (languages.shown === tag && !again) return;
    languages.shown = tag;
    if (typeof document !== "undefined") document.documentElement.lang = tag;
    notify(languages.listeners, tag);
}

/** Puts the page's texts in this language. @type {typeof TavrinBridge.useLanguage} */
function useLanguage(tag) {
    tag = listedLanguage(tag);
    if (tag === languages.wanted) return;
    languages.wanted = tag;
    if (languages.files[tag] || !LANGUAGE_FOLDER || typeof document === "undefined") {
        show(loadedTables()[tag] ? tag : "en");
        return;
    }
    languages.files[tag] = true;
    const script = document.createElement("script");
    const settle = function () {
        if (languages.wanted === tag) show(loadedTables()[tag] ? tag : "en", true);
    };
    script.onload = settle;
    script.onerror = function () {
        languages.files[tag] = false; // asked for again next time
        settle();
    };
    script.src = LANGUAGE_FOLDER + encodeURIComponent(tag) + ".js";
    document.head.appendChild(script);
}

/** Calls `listener(tag)` whenever the page's texts change language. @type {typeof TavrinBridge.onLanguageChange} */
function onLanguageChange(listener) {
    languages.listeners.push(listener);
    return function () {
        removeFrom(languages.listeners, listener);
    };
}

/** Applies the player's preferences: language and UI scale. @type {typeof TavrinBridge.applyPreferences} */
function applyPreferences(preferences) {
    const wanted = normalizePreferences(preferences);
    if (wanted.uiScale !== languages.uiScale && typeof document !== "undefined") {
        languages.uiScale = wanted.uiScale;
        document.documentElement.style.setProperty("--ui-scale", String(wanted.uiScale / 100));
        document.documentElement.setAttribute("data-ui-scale", String(wanted.uiScale));
    }
    if (wanted.language) useLanguage(wanted.language);
}

/** Follows the player's preferences in every state document from now on. @type {typeof TavrinBridge.followPreferences} */
function followPreferences(options) {
    return watchState(function (state) { applyPreferences(state.preferences); }, options);
}

// ---- Names ----

/** Whether a binding slot's code means "no key". @type {typeof TavrinBridge.isNoKey} */
function isNoKey(code) {
    return NO_KEY_CODES.indexOf(code) >= 0 || typeof code !== "number";
}

/** The name of a game key code, or null for no key. @type {typeof TavrinBridge.keyName} */
function keyName(code) {
    if (isNoKey(code)) return null;
    return KEY_NAMES[code] || text("key.other", { code: code });
}

/** The name of a game mouse code, or null for no button. @type {typeof TavrinBridge.mouseButtonName} */
function mouseButtonName(code) {
    if (isNoKey(code)) return null;
    return MOUSE_NAMES[code] || text("mouse.other", { code: code });
}

/** The name of what a binding slot holds, or null when it is empty. @type {typeof TavrinBridge.bindingName} */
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
    LANGUAGES: LANGUAGES,
    UI_SCALES: UI_SCALES,
    BridgeError: BridgeError,
    framedByForeignPage: framedByForeignPage,
    configure: configure,
    getState: getState,
    watchState: watchState,
    onConnectionChange: onConnectionChange,
    lastState: lastState,
    normalizeState: normalizeState,
    sendAction: sendAction,
    authorMessage: authorMessage,
    changeSetting: changeSetting,
    bindKey: bindKey,
    settingSlider: settingSlider,
    onMenuOpened: onMenuOpened,
    onMenuClosed: onMenuClosed,
    onBack: onBack,
    onSettingChanged: onSettingChanged,
    onBindingChanged: onBindingChanged,
    onPreferencesChanged: onPreferencesChanged,
    setSubView: setSubView,
    actionByName: actionByName,
    setPreference: setPreference,
    text: text,
    countText: countText,
    formatNumber: formatNumber,
    language: language,
    useLanguage: useLanguage,
    onLanguageChange: onLanguageChange,
    applyPreferences: applyPreferences,
    followPreferences: followPreferences,
    captureKeyboardKey: captureKeyboardKey,
    captureMouseButton: captureMouseButton,
    mouseCodeOf: mouseCodeOf,
    isNoKey: isNoKey,
    keyName: keyName,
    mouseButtonName: mouseButtonName,
    bindingName: bindingName,
});
})(this);
