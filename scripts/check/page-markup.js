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
const SECRET_LINE = '<meta name="tavrinui-bridge" content="secret">';
const SECRET_MARKER = /<meta name="tavrinui-bridge" content="secret">/i;
const SECRET_LIMIT = 256 * 1024;
const SECRET_LOOKALIKE = /<meta\b[^>]*tavrinui-bridge[^>]*>/i;

/**
 * @param {string} file index.html's path
 * @param {string} html its text
 * @returns {{file: string, line: number, message: string}[]}
 */
function checkPageMarkup(file, html) {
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

    const head = html.slice(0, SECRET_LIMIT);
    const secret = SECRET_MARKER.exec(head);
    const headEnd = head.search(/<\/head\s*>|<body\b/i);
    if (!secret) {
        const lookalike = SECRET_LOOKALIKE.exec(head);
        if (lookalike) say(lineAt(html, lookalike.index), `the secret meta line is not written as the plug-in reads it: write it exactly ${SECRET_LINE}`);
        else say(1, `the secret meta line is missing: put ${SECRET_LINE} in the <head> of index.html, so that only your page may use the bridge (docs/pages.md, section 2)`);
    } else if (headEnd >= 0 && secret.index > headEnd) {
        say(lineAt(html, secret.index), "the secret meta line is outside the <head>: move it into the <head> of index.html");
    }
    return findings;
}

module.exports = { checkPageMarkup };
