// The bridge client names exactly the key codes the plug-in produces, each as the key it comes from,
// in every language of the pages.
const { execFileSync } = require("child_process");
const path = require("path");
const { test, expect } = require("./support/fixtures");
const { BUILD, ROOT } = require("./support/game");

// Names of keys by their Windows virtual-key code (letters and digits are their own characters).
const NAMES_BY_VK = {
    8: "Backspace", 9: "Tab", 13: "Enter", 16: "Shift", 17: "Left Ctrl", 18: "Left Alt", 19: "Pause",
    20: "Caps Lock", 27: "Esc", 32: "Space", 33: "Page Up", 34: "Page Down", 35: "End", 36: "Home", 37: "Left arrow",
    38: "Up arrow", 39: "Right arrow", 40: "Down arrow", 45: "Insert", 46: "Delete", 91: "Left Windows", 92: "Right Windows",
    93: "Menu", 106: "Num *", 107: "Num +", 109: "Num -", 110: "Num .", 111: "Num /", 144: "Num Lock",
    145: "Scroll Lock", 160: "Left Shift", 161: "Right Shift", 162: "Left Ctrl", 163: "Right Ctrl",
    164: "Left Alt", 165: "Right Alt", 186: ";", 187: "=", 188: ",", 189: "-", 190: ".", 191: "/", 192: "`",
    219: "[", 220: "\\", 221: "]", 222: "'",
};
const EXTENDED_NAMES_BY_VK = { 13: "Num Enter", 17: "Right Ctrl", 18: "Right Alt" };

function expectedName(vk, extended) {
    if (extended && EXTENDED_NAMES_BY_VK[vk]) return EXTENDED_NAMES_BY_VK[vk];
    if ((vk >= 48 && vk <= 57) || (vk >= 65 && vk <= 90)) return String.fromCharCode(vk);
    if (vk >= 96 && vk <= 105) return "Num " + (vk - 96);
    if (vk >= 112 && vk <= 123) return "F" + (vk - 111);
    return NAMES_BY_VK[vk];
}

test("the client's key names and the plug-in's key codes agree for every code", async ({ page }) => {
    const table = execFileSync("wine", [path.join(BUILD, "tests", "pages", "key_code_table.exe")], { encoding: "utf8" })
        .trim().split(/\r?\n/).map((line) => line.trim().split(" ").map(Number));
    expect(table.length).toBeGreaterThan(200);
    for (const file of ["lang/languages.js", "lang/en.js", "lib/tavrin-bridge.js", "lang/ru.js", "lang/pt-BR.js", "lang/es.js"]) {
        await page.addScriptTag({ path: path.join(ROOT, "pages", file) });
    }
    const names = await page.evaluate(() => TavrinBridge.KEY_NAMES);

    const produced = new Set(table.map((row) => row[2]));
    expect(Object.keys(names).map(Number).sort((a, b) => a - b)).toEqual([...produced].sort((a, b) => a - b));
    for (const [vk, extended, code] of table) {
        expect({ vk, extended, name: names[code] }).toEqual({ vk, extended, name: expectedName(vk, extended) });
    }
    const noKeys = await page.evaluate(() => [0, 1056, 4294967295, -1].map((code) => TavrinBridge.keyName(code)));
    expect(noKeys).toEqual([null, null, null, null]);

    // Every language names every one of these codes and every mouse code, each key differently from
    // the others; a code no table has gets the language's "Key N".
    for (const tag of ["ru", "pt-BR", "es"]) {
        const named = await page.evaluate((language) => {
            TavrinBridge.useLanguage(language);
            return { keys: TavrinBridge.KEY_NAMES, mouse: TavrinBridge.MOUSE_NAMES, other: TavrinBridge.keyName(1100), shown: TavrinBridge.language() };
        }, tag);
        expect(named.shown).toBe(tag);
        expect(Object.keys(named.keys)).toEqual(Object.keys(names));
        expect(new Set(Object.values(named.keys)).size).toBe(Object.keys(names).length);
        expect(Object.values(named.mouse).every((name) => name && !name.startsWith("mouse."))).toBe(true);
        expect(named.other).toMatch(/^\S+ 1100$/);
        expect(named.other).not.toBe("Key 1100");
    }
    expect(await page.evaluate(() => TavrinBridge.keyName(32))).toBe("Espacio");
    expect(await page.evaluate(() => { TavrinBridge.useLanguage("ru"); return [TavrinBridge.keyName(32), TavrinBridge.mouseButtonName(1)]; }))
        .toEqual(["Пробел", "ЛКМ"]);
});
