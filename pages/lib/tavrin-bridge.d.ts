// Types of the bridge client (tavrin-bridge.js) for editors and for `tsc --noEmit` over the pages.
// The client is a classic script: a page that loads it has the global `TavrinBridge`, whether it is
// opened from a file or served. Nothing here is loaded by a page.

/** The texts of the pages' languages (pages/lang/languages.js and one file per language). */
declare var TavrinLanguages: {
    /** The languages the pages come in, each named in itself, in the order the pause menu offers them. */
    readonly list: ReadonlyArray<{ readonly tag: string; readonly name: string }>;
    /** The texts of each language loaded so far, by tag. */
    readonly tables: { [tag: string]: { readonly [key: string]: TavrinBridge.LanguageText } };
    /** Called by each language file with its texts. */
    register(tag: string, texts: { [key: string]: TavrinBridge.LanguageText }): void;
};

declare namespace TavrinBridge {
    /** A text of a language file: a string, a list of strings, or plural forms by `Intl.PluralRules` category. */
    type LanguageText = string | ReadonlyArray<string> | { readonly [form: string]: string };

    /** A binding slot: two keyboard keys and one mouse button per action. */
    type BindingTypeCode = 0 | 1 | 2;

    /** Why a request failed (`BridgeError.code`). */
    type BridgeErrorCode =
        | "unreachable"     // the bridge did not answer (status 0)
        | "forbidden"       // 403: the bridge does not take requests from this page
        | "bad-request"     // 400 or 404: the request was malformed
        | "unknown-setting" // the result: no such setting
        | "refused"         // the result: the game did not take the change
        | "not-supported"   // the result: this game version's settings and bindings cannot be used
        | "aborted"         // the page was hidden while the request waited for its result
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
        readonly name: string;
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
        /** a `LANGUAGES` tag, null while the plug-in has not said */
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
        setting?: string;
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
     * A slider tied to a percent setting. The page passes every state document to `update` (from
     * its own `watchState`): the slider does not read the state by itself.
     */
    interface SettingSlider {
        /** shows the game's value from a state document, unless the player's change is still on its way */
        update(state: StateDocument): void;
        /** removes the slider's listeners */
        stop(): void;
    }

    /** A request the bridge refused, did not answer, or whose confirmed result says it failed. */
    class BridgeError extends Error {
        constructor(message: string, status: number, body?: unknown, code?: BridgeErrorCode);
        /** HTTP status, 0 when the bridge did not answer, 200 when the result says it failed */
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
    /** Names of the game's key codes in the page's language. */
    const KEY_NAMES: { readonly [code: number]: string };
    /** Short names of the game's mouse codes, in the page's language. */
    const MOUSE_NAMES: { readonly [code: number]: string };
    /** The game's 59 control actions in the game's own order. */
    const GAME_ACTIONS: ReadonlyArray<GameAction>;
    const ACTION_GROUPS: ReadonlyArray<ActionGroup>;
    /** The sixteen settings the plug-in reads and writes. */
    const SETTINGS: ReadonlyArray<SettingInfo>;
    /** The languages the pages come in: tag and the language's name in itself. */
    const LANGUAGES: ReadonlyArray<{ readonly tag: string; readonly name: string }>;
    /** The UI scales (percent) the pause menu offers. */
    const UI_SCALES: ReadonlyArray<number>;

    /** Changes the client's limits for this page (minStateIntervalMs at least 120). */
    function configure(options: { minStateIntervalMs?: number; requestTimeoutMs?: number }): void;
    /** The next state document. Requests share one rate limit and wait while the page is hidden. */
    function getState(): Promise<StateDocument>;
    /** Calls `listener` with every state document from now on, polling while the page is visible. */
    function watchState(listener: (state: StateDocument) => void, options?: { intervalMs?: number }): StateWatch;
    /** Calls `listener(online, error)` whenever the bridge starts or stops answering. */
    function onConnectionChange(listener: (online: boolean, error: BridgeError | null) => void): () => void;
    /** The last state document read, or null. */
    function lastState(): StateDocument | null;
    /** The state document with every member present. */
    function normalizeState(raw: unknown): StateDocument;

    /**
     * Sends an action. A page sends "continue", "map", "exit" and "reset_controls"; "enable_esc" and
     * "disable_esc" are the host's, "loading_hide" the loading flow's, "capture_*" and "back_*" the
     * client's own (captures, `setSubView`).
     */
    function sendAction(name: ActionName, params?: { [field: string]: string | number }): Promise<void>;
    /**
     * Changes one game setting; resolves with the value the game now holds (booleans as 1 and 0),
     * once a state document carries the result. Rejects with a `BridgeError` (see its `code`).
     */
    function changeSetting(name: string, value: number | boolean): Promise<number>;
    /** Binds a key to a game action by the game's rules (key 0 empties the slot); resolves once the game has done it. */
    function bindKey(action: number, type: BindingTypeCode, key: number): Promise<BindResult>;
    /** Ties an `<input type=range>` to a percent setting (see `SettingSlider`). */
    function settingSlider(input: HTMLInputElement, name: string, options?: SettingSliderOptions): SettingSlider;
    /** Calls `listener(state)` once for each opening of the pause menu. Returns a function that removes it. */
    function onMenuOpened(listener: (state: StateDocument) => void): () => void;
    /** Calls `listener()` once when an opening ends (hidden, closed, or opened anew); running captures end "aborted". */
    function onMenuClosed(listener: () => void): () => void;
    /**
     * Calls `listener()` once for each ESC press handed to the page while it declares a sub-view.
     * The page goes back one level and answers with `setSubView`; until it answers, the next ESC
     * closes the menu.
     */
    function onBack(listener: () => void): () => void;
    /** Declares (true) or ends (false) a sub-view, where ESC goes back instead of closing the menu; also the answer to `onBack`. */
    function setSubView(inSubView: boolean): Promise<void>;
    /** The game action with this name ("PED_JUMPING"), or null. */
    function actionByName(name: string): GameAction | null;
    /** Changes one of the player's preferences ("language" or "uiScale"). */
    function setPreference(name: "language" | "uiScale", value: string | number): Promise<{ name: string; value: string | number }>;

    /** The loading screen's tips: the one text that is a list. */
    function text(key: "loading.tips"): ReadonlyArray<string>;
    /** A text of the page's language with its "{name}" places filled; an unknown key comes back as itself. */
    function text(key: string, values?: { [name: string]: unknown }): string;
    /** A text that counts something, in the form the language uses for that number. */
    function countText(key: string, count: number, values?: { [name: string]: unknown }): string;
    /** The tag of the language the page's texts are in. */
    function language(): string;
    /** Puts the page's texts in this language (English for a tag the pages lack). */
    function useLanguage(tag: string): void;
    /** Calls `listener(tag)` whenever the page's texts change to another language. */
    function onLanguageChange(listener: (tag: string) => void): () => void;
    /** Applies the player's preferences to the page: its language and its UI scale. */
    function applyPreferences(preferences: Preferences): void;
    /** Follows the player's preferences in every state document from now on. */
    function followPreferences(options?: { intervalMs?: number }): { stop(): void };

    /** Captures the next key through the plug-in's keyboard hook; bind it as `KEY_PRIMARY` or `KEY_SECONDARY`. */
    function captureKeyboardKey(options?: CaptureOptions): Promise<CaptureResult>;
    /** Captures the next mouse button or wheel turn on the page; bind it as `MOUSE`. */
    function captureMouseButton(options?: CaptureOptions & { target?: EventTarget }): Promise<CaptureResult>;
    /** The game's mouse code of a mouse or wheel event, or 0. */
    function mouseCodeOf(event: MouseEvent | WheelEvent): number;
    /** Whether a binding slot's code means "no key". */
    function isNoKey(code: number): boolean;
    /** The name of a game key code in the page's language, or null for no key. */
    function keyName(code: number): string | null;
    /** The name of a game mouse code in the page's language, or null for no button. */
    function mouseButtonName(code: number): string | null;
    /** The name of what a binding slot holds, or null when it is empty. */
    function bindingName(type: number, code: number): string | null;
}
