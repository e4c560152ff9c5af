// The names a page's scripts give the client as written string literals: settings, actions, the
// game's control actions, preferences and languages, and the client's own functions. A wrong one
// passes the browser without a word and fails only in the game. Each is said in the client's own
// words (its authorMessage), as its console says it when the page runs.
"use strict";
const espree = require("espree");

/** Which argument of which client function is a name: [argument, catalogue list, what it names]. */
const NAME_ARGUMENTS = {
    changeSetting: [[0, "settings", "setting"]],
    setSetting: [[0, "settings", "setting"]],
    settingSlider: [[1, "settings", "setting"]],
    sendAction: [[0, "actions", "action"]],
    actionByName: [[0, "gameActions", "game action"]],
    setPreference: [[0, "preferences", "preference"]],
};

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
    const unknownName = (what, name, known) => catalogue.authorMessage("unknown-name", { what, name, known });
    const say = (node, message) => findings.push({ file, line: node.loc.start.line + firstLine - 1, message });
    walk(tree, (node) => {
        if (node.type === "CallExpression") {
            const name = calleeName(node.callee);
            for (const [index, list, what] of NAME_ARGUMENTS[name] || []) {
                const value = literal(node.arguments[index]);
                if (value !== null && !catalogue[list].includes(value)) say(node.arguments[index], unknownName(what, value, catalogue[list]));
            }
            if (name === "setPreference" && literal(node.arguments[0]) === "language") {
                const tag = literal(node.arguments[1]);
                if (tag !== null && !catalogue.languages.includes(tag)) say(node.arguments[1], unknownName("language", tag, catalogue.languages));
            }
        }
        if (node.type === "MemberExpression" && node.object.type === "Identifier" && node.object.name === "TavrinBridge" && !node.computed) {
            const member = node.property.name;
            if (!catalogue.members.includes(member)) say(node.property, catalogue.authorMessage("unknown-member", { name: member, known: catalogue.members }));
        }
        // state.settings.Brightness reads undefined without a word. Other objects may have a
        // "settings" of their own: only a near miss of a setting's name is taken for one.
        if (node.type === "MemberExpression" && node.object.type === "MemberExpression" && !node.object.computed &&
            node.object.property.type === "Identifier" && node.object.property.name === "settings") {
            const key = node.computed ? literal(node.property) : node.property.name;
            if (key !== null && !catalogue.settingReads.includes(key) && catalogue.authorMessage("unknown-name", { name: key, known: catalogue.settingReads }).includes("(did you mean")) {
                say(node.property, unknownName("setting read", key, catalogue.settingReads));
            }
        }
    });
    return findings;
}

module.exports = { checkKnownNames };
