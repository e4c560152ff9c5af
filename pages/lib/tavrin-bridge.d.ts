// Types of the bridge client (tavrin-bridge.js) for editors and for `tsc --noEmit` over the pages.
// The client is a classic script: a page that loads it has the global `TavrinBridge`, whether it is
// opened from a file or served. Nothing here is loaded by a page.
//
// The client is the one script through which a page talks to the TavrinUI plug-in inside the game:
// it reads the plug-in's state document, watches it for changes, sends actions, settings and key
// bindings, runs the key-capture protocol, and names the game's key codes and control actions. It
// is a classic script (pages opened from file:/// cannot load modules) and runs in Chromium 72 and
// later. Every page of the plug-in loads it with a relative path (`../lib/tavrin-bridge.js`); a
// server's own pages may load a copy of it.
//
// How it reaches the plug-in: every page holds one WebSocket to it (its channel, `ws://127.0.0.1:47651/channel`)
// from the moment it loads, shown or hidden. Its requests travel on it, each answered on it, and,
// while the page is shown and something on it follows the state (`watchState`, `followPreferences`,
// the menu and change events, a confirmed request or a key capture), the state documents: the whole
// document when it starts following and again each time the document changes, and nothing while it
// does not: an idle page sends nothing. A hidden page stops following and keeps its channel.
// Why a channel: the browser gives WebSockets a pool of their own, apart from the connections of
// ordinary requests, which every page of the game's browser shares (6 per host, 256 in all in
// Chromium 72): another page that holds all of those cannot keep the menu's clicks from the game. A
// request made while the channel opens again waits for it (up to `requestTimeoutMs`), and the page
// hears `onConnectionChange(false)` meanwhile (the shipped menu shows that it is waiting).
// A plug-in without the channel (its handshake fails while /state answers) is reached as before: a
// connection per request, and its event stream (`GET /events`) or, without one, polling, with the
// same calls and the same events.
//
// Rules it keeps so that the game and its log stay quiet:
// - one channel per page, and no documents on it while the page is hidden or nothing follows the state;
// - without the channel, one stream per page at most, and none while the page is hidden;
// - when polling, at most one /state request per `minStateIntervalMs` (120 ms unless configured),
//   shared by every caller and watcher of the page, and none while the page is hidden;
// - when the bridge does not answer, or the channel or stream ends, retries wait 250 ms, doubling up
//   to 2 s, until it answers.
//
// The run's secret: the plug-in gives the pages it creates a secret in their address's fragment
// (`#tavrinui-secret=...`): its own pause page (served by the host, or opened from the game folder
// when that file declares `<meta name="tavrinui-bridge" content="secret">`), and the HUD and the
// loading screen (a secret that only reads). The client takes it from there when it loads and sends
// it with its channel's handshake and as the query field `secret` of every request of its own, so
// that the plug-in can tell its pages from any other: from another site's sandboxed frame, which
// sends "Origin: null" as a file does, and from a copy of its own page that another site opened as a
// page or a popup at the host's origin. Such a copy (no secret in its address) may show the state;
// the client sends none of its changes (they fail as "forbidden", and the console says why).
//
// A page in a frame of another site's page sends nothing (see `framedByForeignPage`).
//
// Texts: the names it gives keys, mouse buttons, actions and their groups, and every text of the
// pages, come from the language files beside it (`../lang/`): a page loads `../lang/languages.js`
// and `../lang/en.js` before this script, and `followPreferences` loads the player's language from
// there once the plug-in names it, and sets the page's `lang` and its UI scale (`--ui-scale`).

/** The texts of the pages' languages (pages/lang/languages.js and one file per language). */
declare var TavrinLanguages: {
    /**
     * The languages the pages come in, each named in itself, in the order the pause menu offers them,
     * with the locale whose standard data its numbers, percentages and quotation marks follow.
     */
    readonly list: ReadonlyArray<{ readonly tag: string; readonly name: string; readonly locale: string }>;
    /** The texts of each language loaded so far, by tag. */
    readonly tables: { [tag: string]: { readonly [key: string]: TavrinBridge.LanguageText } };
    /**
     * Adds texts to a language: called by each language file, and by a page for texts of its own.
     * Keys are merged into what the language holds (a key given again takes the new text), in
     * either order: a page's own texts stay when the client loads that language's file later.
     */
    register(tag: string, texts: { [key: string]: TavrinBridge.LanguageText }): void;
};

declare namespace TavrinBridge {
    /** A text of a language file: a string, a list of strings, or plural forms by `Intl.PluralRules` category. */
    type LanguageText = string | ReadonlyArray<string> | { readonly [form: string]: string };

    /** A binding slot: two keyboard keys and one mouse button per action. */
    type BindingTypeCode = 0 | 1 | 2;

    /**
     * The names of the game settings (`SETTINGS`, the state document's "settings", /setting),
     * exactly as the plug-in knows them: letter case counts. A name outside this list is a type
     * error, and the plug-in refuses it at once ("unknown-setting").
     */
    type SettingName =
        | "mouseSensitivity" | "invertY" | "mouseSteer" | "mouseFly" | "brightness" | "drawDistance"
        | "widescreen" | "frameLimiter" | "hud" | "subtitles" | "radarMode" | "sfxVolume"
        | "musicVolume" | "radioEq" | "radioAuto" | "resolutionMode";

    /**
     * A language tag as BCP 47 writes it ("de", "pt-BR", "zh-Hant-TW"): the plug-in holds any
     * well-formed one, so that a language comes with its file alone. The shipped languages
     * (`LANGUAGES`) are named for the editor's sake; a page shows English for a tag it has no file for.
     */
    type LanguageTag = "en" | "ru" | "pt-BR" | "es" | (string & {});

    /** Each of the player's preferences with the type of its value (see `setPreference`). */
    interface PreferenceValues {
        /** a language tag */
        language: LanguageTag;
        /** percent, 85 to 130 */
        uiScale: number;
    }

    type PreferenceName = keyof PreferenceValues;

    /** Why a request failed (`BridgeError.code`). */
    type BridgeErrorCode =
        | "unreachable"     // the bridge did not answer (status 0)
        | "forbidden"       // 403: the bridge does not take requests from this page (the console says once where a pause page must live); or, status 0, the page sits in another site's frame and sent nothing (see `framedByForeignPage`)
        | "bad-request"     // 400 or 404: the request was malformed
        | "unknown-setting" // 400 from /setting (or the result): no setting has that name; refused at once, with a console warning that names the nearest known name
        | "refused"         // the result: the game did not take the change
        | "not-supported"   // the result: this game version's settings and bindings cannot be used
        | "aborted"         // status 0: the page was hidden (the menu closed) when it asked for a change, which was not sent (the console says so); or the page was hidden while the request waited for its result
        | "timeout";        // no result came

    /** Actions the plug-in takes. A page sends "continue", "map", "exit" and "reset_controls". */
    type ActionName =
        | "continue" | "map" | "exit" | "reset_controls"
        /** the server's pages in the host: whether ESC may open the menu */
        | "enable_esc" | "disable_esc"
        /** the loading flow */
        | "loading_hide"
        /** sent by the client: captureKeyboardKey, captureMouseButton */
        | "capture_on" | "capture_off"
        /** sent by the client: setSubView */
        | "back_on" | "back_off";

    interface ActionGroup {
        /** "onFoot", "vehicle", "camera" or "other" */
        readonly id: string;
        /** in the page's language */
        readonly label: string;
    }

    interface GameAction {
        /** the game's action number, 0 to 58 (the key of "bindings") */
        readonly id: number;
        /** the game's own name of the action ("PED_JUMPING") */
        readonly name: string;
        /** what a player calls it, in the page's language */
        readonly label: string;
        /** an `ActionGroup` id */
        readonly group: string;
    }

    interface SettingInfo {
        /** the setting's name in "settings" and in /setting */
        readonly name: SettingName;
        readonly kind: "percent" | "toggle" | "choice" | "resolution";
        readonly group: "display" | "audio" | "mouse";
        /** the values of a "choice" */
        readonly choices?: ReadonlyArray<number>;
        /** the game takes the new value only at its next start */
        readonly appliesAfterRestart: boolean;
    }

    interface ResolutionOption {
        /** the game's video mode number (the value to send as "resolutionMode") */
        mode: number;
        width: number;
        height: number;
    }

    /** The game's settings as the state document reports them; empty when the game is not supported. */
    interface GameSettings {
        mouseSensitivity?: number;
        invertY?: boolean;
        mouseSteer?: boolean;
        mouseFly?: boolean;
        brightness?: number;
        drawDistance?: number;
        widescreen?: boolean;
        frameLimiter?: boolean;
        hud?: boolean;
        subtitles?: boolean;
        /** 0 map and blips, 1 blips only, 2 off */
        radarMode?: number;
        sfxVolume?: number;
        musicVolume?: number;
        radioEq?: boolean;
        radioAuto?: boolean;
        resolutionMode?: number;
        /** 0 when the mode is unknown */
        resolutionWidth?: number;
        resolutionHeight?: number;
        resolutionOptions?: ResolutionOption[];
        [name: string]: number | boolean | ResolutionOption[] | undefined;
    }

    /** The player's choices for the pages, held by the plug-in for every page. */
    interface Preferences {
        /** a language tag (BCP 47), null while the plug-in has not said */
        language: string | null;
        /** percent, 85 to 130 (the pause menu offers `UI_SCALES`) */
        uiScale: number;
    }

    /** What the game made of a confirmed /setting or /bind (the state document's "results"). */
    interface RequestResult {
        /** the number the request was answered with */
        request: number;
        ok: boolean;
        /** a setting's name, for /setting */
        setting?: SettingName;
        /** the value the game now holds (web units), when ok */
        value?: number;
        /** the action, for /bind */
        action?: number;
        /** the action's three slots now, when ok */
        binding?: number[];
        /** actions that lost the key, when ok */
        displaced?: number[];
        /** "unknown setting", "refused" or "not supported" */
        error?: string;
    }

    /** One reading of the plug-in's state. Missing members of an early document are filled in. */
    interface StateDocument {
        /** the game's settings and bindings can be used */
        supported: boolean;
        /** the pause menu is shown */
        menuOpen: boolean;
        /** counts pause menu openings; a new value is a new opening */
        menuGeneration: number;
        /** rises when ESC cancels a key capture */
        captureCancelCounter: number;
        /** game key code of the last captured key, -1 for none */
        capturedKey: number;
        /** rises with every captured key */
        capturedKeyCounter: number;
        settings: GameSettings;
        /** action number to its three key codes */
        bindings: { [action: string]: number[] };
        preferences: Preferences;
        /** counts the ESC presses the plug-in handed to the page (see `onBack`) */
        escBackCounter: number;
        /** what the game made of the newest confirmed requests, oldest first */
        results: RequestResult[];
    }

    /** How a key capture ended. */
    interface CaptureResult {
        outcome: "captured" | "cancelled" | "timeout" | "aborted";
        /** the game key or mouse code, when captured */
        key?: number;
    }

    interface CaptureOptions {
        /** 10 s by default */
        timeoutMs?: number;
        /** ends the capture ("aborted") */
        signal?: AbortSignal;
    }

    interface BindResult {
        /** the action bound */
        action: number;
        /** the action's three slots now (two keyboard keys, a mouse code) */
        binding: number[];
        /** the actions that lost the key to it */
        displaced: number[];
    }

    /** What `watchState` returns. */
    interface StateWatch {
        stop(): void;
        /** changes the wanted period; a request that the new period makes due goes out at once */
        setIntervalMs(intervalMs: number): void;
    }

    interface SettingSliderOptions {
        /** the least time between two changes sent while the player drags (100 ms) */
        intervalMs?: number;
        /** the value the slider shows changed (the player's or the game's): for the page to show the number */
        onChange?: (value: number) => void;
        /** a change failed; the slider then shows what the game holds again */
        onError?: (error: BridgeError) => void;
    }

    /**
     * A slider tied to a percent setting. While the player drags it, at most one change goes out per
     * `intervalMs`, and the last value always does; the slider keeps the player's value while
     * dragging and until the game has confirmed the last change, then shows the value the game
     * holds. The page passes every state document to `update` (from its own `watchState`): the
     * slider does not read the state by itself.
     */
    interface SettingSlider {
        /** shows the game's value from a state document, unless the player's change is still on its way */
        update(state: StateDocument): void;
        /** removes the slider's listeners */
        stop(): void;
    }

    /** A request the bridge refused, did not answer, or whose confirmed result says it failed. */
    class BridgeError extends Error {
        /** `code` comes from `status` when not given (0 "unreachable", 403 "forbidden", others "bad-request"). */
        constructor(message: string, status: number, body?: unknown, code?: BridgeErrorCode);
        /** HTTP status, 0 when the bridge did not answer or nothing was sent, 200 when the result says it failed */
        readonly status: number;
        /** the parsed answer or result, or null */
        readonly body: unknown;
        readonly code: BridgeErrorCode;
    }

    /** Where the plug-in's bridge listens. */
    const BRIDGE_ORIGIN: string;
    /**
     * Binding types of the game: two keyboard slots and one mouse slot per action. (The plug-in's
     * capture types differ; the capture functions hide them.)
     */
    const BindingType: { readonly KEY_PRIMARY: 0; readonly KEY_SECONDARY: 1; readonly MOUSE: 2 };
    /**
     * Names of the game's key codes in the page's language ("Space" is "Пробел" in Russian). The
     * plug-in produces exactly these codes for captured keys. Letters, digits and punctuation keys
     * are their characters' codes and named as those characters; Space is 32, the other keys 1000 up.
     */
    const KEY_NAMES: { readonly [code: number]: string };
    /** Short names of the game's mouse codes (binding type 2), in the page's language. */
    const MOUSE_NAMES: { readonly [code: number]: string };
    /** The game's control actions in the game's own order. */
    const GAME_ACTIONS: ReadonlyArray<GameAction>;
    const ACTION_GROUPS: ReadonlyArray<ActionGroup>;
    /** The settings the plug-in reads and writes. */
    const SETTINGS: ReadonlyArray<SettingInfo>;
    /** The languages the pages come in: tag, the language's name in itself, the locale of its formats. */
    const LANGUAGES: ReadonlyArray<{ readonly tag: string; readonly name: string; readonly locale: string }>;
    /** The UI scales (percent) the pause menu offers; the plug-in takes any whole number between the ends. */
    const UI_SCALES: ReadonlyArray<number>;

    /**
     * Whether this page sits in a frame of a page from another origin: a frame above it is of
     * another origin, or cannot be read from here (`window.top !== window.self` and the frames up
     * to the top are not all of the page's own origin). Such a page may be another site's bait:
     * ours made nearly transparent under a button of theirs, so that the player's click lands on
     * Exit. The client then sends no request at all: every call that would send one rejects with a
     * `BridgeError` whose `code` is "forbidden" and `status` 0. A page in a frame of a page of its
     * own origin works as usual. The plug-in's pages hide themselves at start-up when this is true
     * (nothing shows, nothing takes a click); a page of yours should do the same.
     */
    function framedByForeignPage(): boolean;
    /**
     * Changes the client's limits for this page: `minStateIntervalMs`, the least time between two
     * /state requests (at least 120), and `requestTimeoutMs`, how long a request may wait for its
     * answer (3 s by default, at least 100 ms).
     */
    function configure(options: { minStateIntervalMs?: number; requestTimeoutMs?: number }): void;
    /**
     * The current state document: at once from the open stream, or else the next one read (requests
     * share one rate limit and wait while the page is hidden). Rejects with a `BridgeError` when
     * that request fails.
     */
    function getState(): Promise<StateDocument>;
    /**
     * Calls `listener` with every new state document from now on (and at once with the last one, if
     * any), while the page is visible. Through the stream that is each document the plug-in makes, as
     * it comes, and `intervalMs` changes nothing; when the client polls, `intervalMs` is the wanted
     * polling period (at least the configured minimum, 120 ms by default), and the listener is
     * called after each read, changed or not.
     */
    function watchState(listener: (state: StateDocument) => void, options?: { intervalMs?: number }): StateWatch;
    /** Calls `listener(online, error)` whenever the bridge starts or stops answering. Returns a function that removes it. */
    function onConnectionChange(listener: (online: boolean, error: BridgeError | null) => void): () => void;
    /** The last state document read, or null. */
    function lastState(): StateDocument | null;
    /** The state document with every member present. */
    function normalizeState(raw: unknown): StateDocument;

    /**
     * Sends an action. A page sends "continue" (closes the menu), "map" (the game's own map), "exit"
     * (ends the game; ask the player first) and "reset_controls" (the game's default keys; like
     * every change, refused while the page is hidden, see `changeSetting`). The
     * others belong elsewhere: "enable_esc" and "disable_esc" to the server's pages in the host
     * (whether ESC may open the menu), "loading_hide" to the loading flow, "capture_on"/"capture_off"
     * to `captureKeyboardKey` and `captureMouseButton`, and "back_on"/"back_off" to `setSubView`.
     * `params` are further query fields.
     */
    function sendAction(name: ActionName, params?: { [field: string]: string | number }): Promise<void>;

    /** A page author's mistake, as `authorMessage` says it. */
    type AuthorMistake =
        | "unknown-name" | "unknown-member" | "refused-origin" | "refused-file-page" | "unopened-copy" | "refused" | "refusal"
        | "early-scripts" | "hidden-change" | "no-secret-line" | "secret-line-misspelt" | "secret-line-outside-head";

    /**
     * For tools, not pages: a page author's mistake in the words the client says it on the
     * console, with its prefix ("TavrinUI: "). The bridge simulator and the page author's doctor
     * say the same mistakes in the same words by running this function. `facts`: `name` and
     * `known` (the nearest known name is named), `what` ("setting", "action", "game action",
     * "preference", "language" or "setting read") and the bridge's `reason` for "unknown-name";
     * `origin` for "refused-origin"; `reason` for "refused"; the bridge's `reason` and the page's
     * `origin` for "refusal" (the words of the mistake behind that reason); `scripts` for "early-scripts"; `what`
     * (the change) for "hidden-change". Any other text is said as it is, after the prefix.
     */
    function authorMessage(kind: AuthorMistake, facts?: {
        name?: string; known?: ReadonlyArray<string>; what?: string; reason?: string; origin?: string; scripts?: string[];
    }): string;
    /**
     * Changes one game setting (a `SETTINGS` name) and resolves with the value the game now holds,
     * once a state document carries the result. It may differ from the one sent: the game rounds
     * (brightness 33 becomes 32) and clamps (150 becomes 100). Booleans are sent, and come back, as
     * 1 and 0. Rejects with a `BridgeError` whose `code` is "unknown-setting", "refused",
     * "not-supported", "aborted", "timeout", "unreachable", "forbidden" or "bad-request". A change
     * asked for while the page is hidden (the pause menu is closed) is not sent: it rejects at once
     * with "aborted" (status 0) and a console warning, and nothing is applied. A name the
     * plug-in does not know is refused as soon as it answers ("unknown-setting", status 400, nothing
     * changed), and the console says once per name which known name is nearest ("brightness" for
     * "Brightness").
     */
    function changeSetting(name: SettingName, value: number | boolean): Promise<number>;
    /**
     * Binds a key to a game action by the game's rules: the key leaves any other action that holds
     * it in a slot of the same kind. `action` is 0 to 58 (see `actionByName`), `key` a game key code,
     * or a mouse code for `BindingType.MOUSE`; key 0 empties the slot. Resolves once the game has
     * done it; rejects as `changeSetting` does.
     */
    function bindKey(action: number, type: BindingTypeCode, key: number): Promise<BindResult>;
    /** Ties an `<input type=range>` to a percent setting (a `SETTINGS` name of kind "percent"; see `SettingSlider`). */
    function settingSlider(input: HTMLInputElement, name: SettingName, options?: SettingSliderOptions): SettingSlider;
    /**
     * Calls `listener(state)` once for each opening of the pause menu, with the first state document
     * of that opening (read while the page is visible). Returns a function that removes it.
     */
    function onMenuOpened(listener: (state: StateDocument) => void): () => void;
    /**
     * Calls `listener()` once when an opening of the menu ends: the page was hidden, or a state
     * document says the menu is closed or was opened anew. Captures still running end ("aborted").
     * Returns a function that removes it.
     */
    function onMenuClosed(listener: () => void): () => void;
    /**
     * Calls `listener()` once for each ESC press that the plug-in handed to the page because it
     * declared a sub-view (`setSubView(true)`). The page goes back one level and then answers with
     * `setSubView`: true while it still shows a sub-view, false in its main view. Until it answers,
     * the next ESC closes the menu (so that a page that hangs never keeps the player in). Returns a
     * function that removes it.
     */
    function onBack(listener: () => void): () => void;
    /**
     * Calls `listener(name, value)` for each setting whose value the game changes (a page's own
     * change, another page's, or the game's rounding), once the state document says so. The document
     * in which the client first sees a setting is not a change: the current values are in
     * `lastState()` and `watchState`. Returns a function that removes it.
     */
    function onSettingChanged(listener: (name: SettingName, value: number | boolean) => void): () => void;
    /**
     * Calls `listener(action, binding)` for each action whose slots change (two keyboard keys, a
     * mouse code), including an action that lost its key to another. Returns a function that removes it.
     */
    function onBindingChanged(listener: (action: number, binding: number[]) => void): () => void;
    /** Calls `listener(preferences)` when the player's language or UI scale changes. Returns a function that removes it. */
    function onPreferencesChanged(listener: (preferences: Preferences) => void): () => void;
    /**
     * Declares (true) or ends (false) a sub-view, where ESC goes back (reported through `onBack`)
     * instead of closing the menu. Send it when the page enters or leaves a sub-view and as the
     * answer to each `onBack`, even when nothing changed. Every opening of the menu starts in the
     * main view (false), and so does every load of a pause page (`.../pause/index.html`): the client
     * declares it as it loads, so that a page reloaded in a sub-view does not leave the plug-in
     * handing ESC to a view it no longer shows. Declarations reach the plug-in in the page's order.
     */
    function setSubView(inSubView: boolean): Promise<void>;
    /** The game action with this name ("PED_JUMPING"), or null. */
    function actionByName(name: string): GameAction | null;
    /**
     * Changes one of the player's preferences, "language" (a BCP 47 tag) or "uiScale" (percent),
     * which the plug-in keeps for every page and the next start of the game; resolves with the value
     * as the plug-in now holds it. Pages that follow the preferences show it with the next state
     * document. Rejects with a `BridgeError` whose body's "error" says why ("malformed language tag",
     * "scale out of range", ...), or, like `changeSetting`, with "aborted" while the page is hidden.
     */
    function setPreference<N extends PreferenceName>(name: N, value: PreferenceValues[N]): Promise<{ name: N; value: PreferenceValues[N] }>;

    /** The loading screen's tips: the one text that is a list. */
    function text(key: "loading.tips"): ReadonlyArray<string>;
    /**
     * A text of the page's language (English when that language lacks it) with its "{name}" places
     * filled from `values`. A list (such as "loading.tips") comes back as the list. An unknown key
     * comes back as itself.
     */
    function text(key: string, values?: { [name: string]: unknown }): string;
    /**
     * A text that counts something, in the form the language uses for that number ("1 second",
     * "5 секунд", "1,5 секунды"); `{count}` is the number as the language's locale writes it.
     */
    function countText(key: string, count: number, values?: { [name: string]: unknown }): string;
    /**
     * A number as the page's language writes it (its decimal sign and digits, by its locale's
     * standard data): "1,5" in Russian. Whole numbers are not grouped unless `grouped` ("1920", or
     * "1 920" in Russian with it).
     */
    function formatNumber(value: number, options?: { grouped?: boolean }): string;
    /** The tag of the language the page's texts are in ("en" until the plug-in names another). */
    function language(): string;
    /**
     * Puts the page's texts in this language, loading its file first when needed (English stays
     * meanwhile, and for each text the file lacks or when it cannot be loaded). A tag this copy of
     * the pages does not list is shown in the nearest one it does, by taking subtags off its end
     * ("es-MX" in "es"), or else in English.
     */
    function useLanguage(tag: string): void;
    /** Calls `listener(tag)` whenever the page's texts change to another language. Returns a function that removes it. */
    function onLanguageChange(listener: (tag: string) => void): () => void;
    /**
     * Applies the player's preferences to the page: its language (see `useLanguage`) and its UI
     * scale, as the factor `--ui-scale` on the root element (1 at 100 %), which the pages' style
     * sheets multiply their sizes by, and as its attribute `data-ui-scale` (the percent).
     */
    function applyPreferences(preferences: Preferences): void;
    /**
     * Follows the player's preferences in every state document from now on (polling as `watchState`
     * does, with the same options), so that a choice made in the pause menu reaches this page.
     */
    function followPreferences(options?: { intervalMs?: number }): { stop(): void };

    /**
     * Captures the next key the player presses, through the plug-in's keyboard hook (the page itself
     * never sees the key). ESC cancels. The capture is always ended before this resolves, and ends as
     * "aborted" by itself when the page is hidden. Bind the key it gives with
     * `bindKey(action, BindingType.KEY_PRIMARY or KEY_SECONDARY, key)`: the plug-in's own capture
     * types (1 keyboard, 2 mouse) are not binding types, and the client sends the right one. Rejects
     * with a `BridgeError` when the capture cannot start.
     */
    function captureKeyboardKey(options?: CaptureOptions): Promise<CaptureResult>;
    /**
     * Captures the next mouse button or wheel turn on the page (`target`, the whole window by
     * default). The plug-in is told (mouse capture) so that the keyboard stays with the game and ESC
     * cancels. The click that is taken never reaches the page. The capture is always ended before
     * this resolves, and ends as "aborted" by itself when the page is hidden. Bind the code it gives
     * with `BindingType.MOUSE`. Rejects with a `BridgeError` when the capture cannot start.
     */
    function captureMouseButton(options?: CaptureOptions & { target?: EventTarget }): Promise<CaptureResult>;
    /** The game's mouse code of a mouse or wheel event, or 0. */
    function mouseCodeOf(event: MouseEvent | WheelEvent): number;
    /** Whether a binding slot's code means "no key". */
    function isNoKey(code: number): boolean;
    /** The name of a game key code in the page's language ("K", "F5", "Left Shift"), or null for no key. */
    function keyName(code: number): string | null;
    /** The name of a game mouse code in the page's language ("Right mouse"), or null for no button. */
    function mouseButtonName(code: number): string | null;
    /** The name of what a binding slot holds (`type` a `BindingType`), or null when it is empty. */
    function bindingName(type: number, code: number): string | null;
}
