// The names a page's scripts give the client as written string literals: settings, actions, the
// game's control actions, preferences and languages, and the client's own functions. A wrong one
// passes the browser without a word and fails only in the game.
"use strict";
const espree = require("espree");

const REFUSED = "the plug-in refuses it, and the player sees nothing change";
/** Which argument of which client function is a name: [argument, catalogue list, what it names, what a wrong one does]. */
const NAME_ARGUMENTS = {
    changeSetting: [[0, "settings", "setting", REFUSED]],
    setSetting: [[0, "settings", "setting", REFUSED]],
    settingSlider: [[1, "settings", "setting", REFUSED]],
    sendAction: [[0, "actions", "action", REFUSED]],
    actionByName: [[0, "gameActions", "game action", "actionByName gives null for it"]],
    setPreference: [[0, "preferences", "preference", REFUSED]],
};

/** The edit distance between two strings, letter case aside. */
function distance(a, b) {
    a = a.toLowerCase();
    b = b.toLowerCase();
    let previous = Array.from({ length: b.length + 1 }, (_, i) => i);
    for (let i = 1; i <= a.length; i++) {
        const current = [i];
        for (let j = 1; j <= b.length; j++) {
            current[j] = Math.min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
        }
        previous = current;
    }
    return previous[b.length];
}

/** The known name nearest to `name`, when it is near enough to be what was meant. */
function nearest(name, known) {
    let best = null;
    let bestDistance = Infinity;
    for (const candidate of known) {
        const d = distance(name, candidate);
        if (d < bestDistance) [best, bestDistance] = [candidate, d];
    }
    if (bestDistance <= Math.max(1, Math.floor(name.length / 3))) return best;
    // A name cut short ("PED_JUMP" for "PED_JUMPING").
    const lower = name.toLowerCase();
    return name.length >= 3 && known.find((candidate) => candidate.toLowerCase().startsWith(lower)) || null;
}

function unknownName(what, name, known, consequence = REFUSED) {
    const near = nearest(name, known);
    const list = known.length > 20 ? `${known.slice(0, 20).join(", ")}, ...` : known.join(", ");
    return `"${name}" is not ${/^[aeiou]/.test(what) ? "an" : "a"} ${what} name${near ? ` (did you mean "${near}"?)` : ""}: ${consequence}. Known: ${list}`;
}

/** The name of the function a call calls: `f(...)` and `anything.f(...)`. */
function calleeName(callee) {
    if (callee.type === "Identifier") return callee.name;
    if (callee.type === "MemberExpression" && !callee.computed && callee.property.type === "Identifier") return callee.property.name;
    return null;
}

/** A string literal's value (a template without placeholders counts), or null. */
function literal(node) {
    if (!node) return null;
    if (node.type === "Literal" && typeof node.value === "string") return node.value;
    if (node.type === "TemplateLiteral" && node.expressions.length === 0) return node.quasis[0].value.cooked;
    return null;
}

/** Every node of the tree, parents before children. */
function walk(node, visit) {
    if (!node || typeof node.type !== "string") return;
    visit(node);
    for (const key of Object.keys(node)) {
        if (key === "parent" || key === "loc" || key === "range") continue;
        const child = node[key];
        if (Array.isArray(child)) child.forEach((item) => walk(item, visit));
        else if (child && typeof child.type === "string") walk(child, visit);
    }
}

/**
 * @param {string} file
 * @param {string} code a script's text
 * @param {ReturnType<import("./catalogue").loadCatalogue>} catalogue
 * @param {number} [firstLine] the line the script starts on in `file` (inline scripts)
 * @returns {{file: string, line: number, message: string}[]}
 */
function checkKnownNames(file, code, catalogue, firstLine = 1) {
    let tree;
    try {
        // Any syntax at all: what the floor does not parse is the syntax check's to say.
        tree = espree.parse(code, { ecmaVersion: "latest", sourceType: "script", loc: true });
    } catch (error) {
        return [];
    }
    const findings = [];
    const say = (node, message) => findings.push({ file, line: node.loc.start.line + firstLine - 1, message });
    walk(tree, (node) => {
        if (node.type === "CallExpression") {
            const name = calleeName(node.callee);
            for (const [index, list, what, consequence] of NAME_ARGUMENTS[name] || []) {
                const value = literal(node.arguments[index]);
                if (value !== null && !catalogue[list].includes(value)) say(node.arguments[index], unknownName(what, value, catalogue[list], consequence));
            }
            if (name === "setPreference" && literal(node.arguments[0]) === "language") {
                const tag = literal(node.arguments[1]);
                if (tag !== null && !catalogue.languages.includes(tag)) say(node.arguments[1], unknownName("language", tag, catalogue.languages));
            }
        }
        if (node.type === "MemberExpression" && node.object.type === "Identifier" && node.object.name === "TavrinBridge" && !node.computed) {
            const member = node.property.name;
            if (!catalogue.members.includes(member)) {
                const near = nearest(member, catalogue.members);
                say(node.property, `TavrinBridge has no "${member}"${near ? ` (did you mean "${near}"?)` : ""}: see lib/tavrin-bridge.d.ts for what the client offers`);
            }
        }
        // state.settings.Brightness reads undefined without a word. Other objects may have a
        // "settings" of their own: only a near miss of a setting's name is taken for one.
        if (node.type === "MemberExpression" && node.object.type === "MemberExpression" && !node.object.computed &&
            node.object.property.type === "Identifier" && node.object.property.name === "settings") {
            const key = node.computed ? literal(node.property) : node.property.name;
            if (key !== null && !catalogue.settingReads.includes(key) && nearest(key, catalogue.settingReads)) {
                say(node.property, unknownName("setting", key, catalogue.settingReads, "the state document has no such setting, so this reads undefined"));
            }
        }
    });
    return findings;
}

module.exports = { checkKnownNames, nearest };
