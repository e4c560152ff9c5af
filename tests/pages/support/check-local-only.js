// Fails when a page would load anything from the network other than the plug-in's bridge: every
// script, style, font and image of the pages must come from a relative path.
const fs = require("fs");
const path = require("path");

// The bridge, by a connection per request or by the pages' channel, and the host's own origin,
// which serves the plug-in's pages in the game (the client compares its page's origin with it).
const ALLOWED = ["http://127.0.0.1:47651", "ws://127.0.0.1:47651", "http://tavrinui"];
const ABSOLUTE = /\b(?:https?|wss?|ftp):\/\/[^\s"'`()<>]+/g;
const PROTOCOL_RELATIVE = /(?:\b(?:src|href)\s*=\s*["']?|url\(\s*["']?|@import\s+["'])\/\//g;

function filesUnder(folder) {
    return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
        const full = path.join(folder, entry.name);
        return entry.isDirectory() ? filesUnder(full) : [full];
    });
}

const root = path.resolve(process.argv[2] || "pages");
const problems = [];
for (const file of filesUnder(root).filter((name) => /\.(html|css|js)$/.test(name))) {
    const text = fs.readFileSync(file, "utf8");
    for (const match of text.match(ABSOLUTE) || []) {
        if (!ALLOWED.some((allowed) => match === allowed || match.startsWith(allowed + "/"))) {
            problems.push(`${path.relative(root, file)}: loads from the network: ${match}`);
        }
    }
    for (const match of text.match(PROTOCOL_RELATIVE) || []) {
        problems.push(`${path.relative(root, file)}: protocol-relative address: ${match}`);
    }
}
if (problems.length) {
    console.error(problems.join("\n"));
    process.exit(1);
}
console.log(`${root}: every page loads only local files and the bridge`);
