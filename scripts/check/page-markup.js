// How index.html loads its scripts and whether it declares the bridge secret: classic scripts only
// (a page opened from file:/// cannot load modules), the bridge client before the page's own
// scripts (they use its global), and the secret meta line in the head, read as the plug-in reads it.
"use strict";
const { lineAt, scriptsOf } = require("./page-files");
const { readSecretLine } = require("../../sim/engine");

const CLIENT = /(?:^|\/)tavrin-bridge\.js(?:[?#].*)?$/;
// The language files may come first: the client takes the names of keys and actions from them.
const LANGUAGE_FILE = /(?:^|\/)lang\/[^/]+\.js(?:[?#].*)?$/;
/**
 * What is wrong with the secret meta line of a pause page's index.html, read as the plug-in reads
 * it (the plug-in's own reader, from the simulator's module): the mistake's kind for authorMessage
 * and its line, or null when the page declares the secret in its head.
 * @param {string} html
 * @returns {{kind: "no-secret-line"|"secret-line-misspelt"|"secret-line-outside-head", line: number}|null}
 */
function secretLineProblem(html) {
    const reading = readSecretLine(html);
    if (reading.declaration === "none") return { kind: "no-secret-line", line: 1 };
    if (reading.declaration === "unreadable") return { kind: "secret-line-misspelt", line: lineAt(html, reading.offset) };
    const headEnd = html.search(/<\/head\s*>|<body\b/i);
    if (headEnd >= 0 && reading.offset > headEnd) return { kind: "secret-line-outside-head", line: lineAt(html, reading.offset) };
    return null;
}

/**
 * @param {string} file index.html's path
 * @param {string} html its text
 * @param {function(string, Object=): string} authorMessage the client's words for a mistake
 * @returns {{file: string, line: number, message: string}[]}
 */
function checkPageMarkup(file, html, authorMessage) {
    const findings = [];
    const say = (line, message) => findings.push({ file, line, message });
    const scripts = scriptsOf(html);

    for (const script of scripts) {
        const type = (script.attributes.type || "").trim().toLowerCase();
        if (type === "module") {
            say(script.line, 'a module script (type="module"): players\' games open the page from file:///, where modules do not load; make it a classic script (drop type="module", import and export) and load the files it needs with <script src> tags before it');
        }
    }

    const clientAt = scripts.findIndex((script) => CLIENT.test(script.attributes.src || ""));
    if (clientAt < 0) {
        say(1, 'index.html does not load the bridge client: add <script src="../lib/tavrin-bridge.js"></script> before your own scripts (after the language files)');
    } else {
        const client = scripts[clientAt];
        for (const script of scripts.slice(0, clientAt)) {
            const src = script.attributes.src;
            if (src !== undefined ? LANGUAGE_FILE.test(src) : !script.code.trim()) continue;
            say(script.line, authorMessage("early-scripts", { scripts: [src !== undefined ? src : "an inline script"] }));
        }
        if ("async" in client.attributes || "defer" in client.attributes) {
            say(client.line, "the bridge client is loaded with async or defer, so the scripts after it may run before it: drop the attribute");
        }
    }

    const secret = secretLineProblem(html);
    if (secret) say(secret.line, authorMessage(secret.kind));
    return findings;
}

module.exports = { checkPageMarkup, secretLineProblem };
