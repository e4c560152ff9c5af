// How index.html loads its scripts and whether it declares the bridge secret: classic scripts only
// (a page opened from file:/// cannot load modules), the bridge client before the page's own
// scripts (they use its global), and the secret meta line in the head, written as the plug-in
// looks for it.
"use strict";
const { lineAt, scriptsOf } = require("./page-files");

const CLIENT = /(?:^|\/)tavrin-bridge\.js(?:[?#].*)?$/;
// The language files may come first: the client takes the names of keys and actions from them.
const LANGUAGE_FILE = /(?:^|\/)lang\/[^/]+\.js(?:[?#].*)?$/;
// The plug-in reads the file's first 256 KB for exactly this line (letter case aside).
const SECRET_MARKER = /<meta name="tavrinui-bridge" content="secret">/i;
const SECRET_LIMIT = 256 * 1024;
const SECRET_LOOKALIKE = /<meta\b[^>]*tavrinui-bridge[^>]*>/i;

/**
 * What is wrong with the secret meta line of a pause page's index.html, read as the plug-in reads
 * it (the file's first 256 KB, the line in the head, letter case aside): the mistake's kind for
 * authorMessage and its line, or null when the page declares the secret.
 * @param {string} html
 * @returns {{kind: "no-secret-line"|"secret-line-misspelt"|"secret-line-outside-head", line: number}|null}
 */
function secretLineProblem(html) {
    const head = html.slice(0, SECRET_LIMIT);
    const secret = SECRET_MARKER.exec(head);
    const headEnd = head.search(/<\/head\s*>|<body\b/i);
    if (!secret) {
        const lookalike = SECRET_LOOKALIKE.exec(head);
        return lookalike ? { kind: "secret-line-misspelt", line: lineAt(html, lookalike.index) } : { kind: "no-secret-line", line: 1 };
    }
    if (headEnd >= 0 && secret.index > headEnd) return { kind: "secret-line-outside-head", line: lineAt(html, secret.index) };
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
            say(script.line, `${src !== undefined ? src : "an inline script"} runs before the bridge client (line ${client.line}), so TavrinBridge does not exist yet when it runs: move it after the client's <script> tag`);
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
