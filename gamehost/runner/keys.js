// The one key vocabulary of the runner: the same names for a real key press through the plug-in's
// keyboard hook (press, hold, release: the host sends it with SendInput) and for a key typed into a
// page (key: the browser side sends it as a DOM key event). Both spellings are taken, the short one
// of the game's world (ESC, UP) and the DOM one (Escape, ArrowUp), letter case aside.

/** @typedef {{name: string, vk: number, extended: boolean, key: string, code: string, text?: string}} Key */

/** @type {Key[]} name: how transcripts and help write it; key/code: the DOM's names. */
const KEYS = [
    { name: "ESC", also: ["Escape"], vk: 27, key: "Escape", code: "Escape" },
    { name: "ENTER", also: ["Return"], vk: 13, key: "Enter", code: "Enter", text: "\r" },
    { name: "SPACE", also: [" "], vk: 32, key: " ", code: "Space", text: " " },
    { name: "TAB", vk: 9, key: "Tab", code: "Tab" },
    { name: "BACKSPACE", vk: 8, key: "Backspace", code: "Backspace" },
    { name: "UP", also: ["ArrowUp"], vk: 38, extended: true, key: "ArrowUp", code: "ArrowUp" },
    { name: "DOWN", also: ["ArrowDown"], vk: 40, extended: true, key: "ArrowDown", code: "ArrowDown" },
    { name: "LEFT", also: ["ArrowLeft"], vk: 37, extended: true, key: "ArrowLeft", code: "ArrowLeft" },
    { name: "RIGHT", also: ["ArrowRight"], vk: 39, extended: true, key: "ArrowRight", code: "ArrowRight" },
    { name: "HOME", vk: 36, extended: true, key: "Home", code: "Home" },
    { name: "END", vk: 35, extended: true, key: "End", code: "End" },
    { name: "PAGEUP", vk: 33, extended: true, key: "PageUp", code: "PageUp" },
    { name: "PAGEDOWN", vk: 34, extended: true, key: "PageDown", code: "PageDown" },
    { name: "INSERT", vk: 45, extended: true, key: "Insert", code: "Insert" },
    { name: "DELETE", vk: 46, extended: true, key: "Delete", code: "Delete" },
    { name: "CAPSLOCK", vk: 20, key: "CapsLock", code: "CapsLock" },
    { name: "LSHIFT", also: ["Shift"], vk: 160, key: "Shift", code: "ShiftLeft" },
    { name: "RSHIFT", vk: 161, key: "Shift", code: "ShiftRight" },
    { name: "LCTRL", also: ["Control"], vk: 162, key: "Control", code: "ControlLeft" },
    { name: "RCTRL", vk: 163, extended: true, key: "Control", code: "ControlRight" },
    { name: "LALT", also: ["Alt"], vk: 164, key: "Alt", code: "AltLeft" },
    { name: "RALT", vk: 165, extended: true, key: "Alt", code: "AltRight" },
    ...Array.from({ length: 12 }, (_, i) => ({ name: `F${i + 1}`, vk: 112 + i, key: `F${i + 1}`, code: `F${i + 1}` })),
    ...Array.from({ length: 26 }, (_, i) => {
        const letter = String.fromCharCode(65 + i);
        return { name: letter, vk: 65 + i, key: letter.toLowerCase(), code: `Key${letter}`, text: letter.toLowerCase() };
    }),
    ...Array.from({ length: 10 }, (_, i) => ({ name: String(i), vk: 48 + i, key: String(i), code: `Digit${i}`, text: String(i) })),
].map((entry) => ({ extended: false, ...entry }));

const BY_NAME = new Map();
for (const entry of KEYS) {
    for (const name of [entry.name, ...(entry.also || [])]) BY_NAME.set(name.toUpperCase(), entry);
}

/** The key a name means (ESC, Escape, escape, UP, ArrowUp, F5, K, ...), or null. */
function keyByName(name) {
    return BY_NAME.get(String(name).toUpperCase()) || null;
}

/** How a transcript names the key with this virtual-key code. */
function keyNameOfVk(vk) {
    const entry = KEYS.find((candidate) => candidate.vk === vk);
    return entry ? entry.name : `VK ${vk}`;
}

/** The key as the host's control channel takes it: its virtual-key code, "e" for an extended key. */
function hostKeyCode(key) {
    return `${key.vk}${key.extended ? "e" : ""}`;
}

/** One line for help: every name, the DOM spellings after the short ones. */
const KEY_NAMES_HELP = "ESC (or Escape), ENTER (Enter), TAB, SPACE, BACKSPACE, UP DOWN LEFT RIGHT (ArrowUp ...), HOME, END, " +
    "PAGEUP, PAGEDOWN, INSERT, DELETE, CAPSLOCK, LSHIFT RSHIFT LCTRL RCTRL LALT RALT, F1-F12, A-Z, 0-9";

module.exports = { keyByName, keyNameOfVk, hostKeyCode, KEY_NAMES_HELP };
