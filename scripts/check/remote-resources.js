// Addresses on the network in a page's files. Players' games load a pause page from their own disk
// and must not depend on any server: every script, style, font and image comes from the page's
// folder; the only address a page may use is the bridge's.
"use strict";
const { lineAt } = require("./page-files");

const BRIDGE = "http://127.0.0.1:47651";
// An address with a scheme (http, https, ws, wss) or protocol-relative (//host), where a page would
// load it: an HTML attribute that loads, a style sheet's url() and @import, and a string in a script
// that starts with an address (fetch("https://..."), element.src = "//...").
const ADDRESS = String.raw`((?:https?:|wss?:)?\/\/[A-Za-z0-9\[][^\s"'\`)<>]*)`;
const WHERE = [
    new RegExp(String.raw`\b(?:src|href|srcset|poster|action|data)\s*=\s*["']?\s*` + ADDRESS, "gi"),
    new RegExp(String.raw`\burl\(\s*["']?` + ADDRESS, "gi"),
    new RegExp(String.raw`@import\s+["']` + ADDRESS, "gi"),
    new RegExp(String.raw`["'\`]` + ADDRESS, "g"),
];

/** Whether `address` is the bridge's own (the client's requests; tools may name it too). */
function isBridge(address) {
    return address === BRIDGE || (address.startsWith(BRIDGE) && /^[/?#]/.test(address.slice(BRIDGE.length)));
}

/**
 * @param {string} file
 * @param {string} text the file's text
 * @returns {{file: string, line: number, message: string}[]}
 */
function checkRemoteResources(file, text) {
    const findings = [];
    const seen = new Set();
    for (const pattern of WHERE) {
        pattern.lastIndex = 0;
        for (let match; (match = pattern.exec(text));) {
            const address = match[1];
            if (isBridge(address)) continue;
            const line = lineAt(text, match.index + match[0].indexOf(address));
            if (seen.has(`${line} ${address}`)) continue;
            seen.add(`${line} ${address}`);
            findings.push({
                file,
                line,
                message: `loads ${address} from the network: players' games load a pause page only from their own disk (the page may only talk to the bridge, ${BRIDGE}); put the file in your folder and load it by a relative path`,
            });
        }
    }
    return findings;
}

module.exports = { checkRemoteResources };
