// The files of an author's pause page folder that the checks read: its HTML, style sheets and
// scripts, and the scripts and styles written inside its HTML (each with the line it starts on, so
// that what is found inside points at the HTML file's own line).
"use strict";
const fs = require("fs");
const path = require("path");

const SKIPPED_FOLDERS = new Set(["node_modules"]);

/**
 * The folder that holds the pause page: DIR itself when it has an index.html, or DIR/pause when DIR
 * is laid out like the game's cef/ folder (pause/ beside lib/ and lang/).
 * @returns {{pageDir: string}|{problem: string}}
 */
function findPageFolder(dir) {
    if (!fs.existsSync(dir) || !fs.statSync(dir).isDirectory()) return { problem: `${dir} is not a folder: give the folder of your pause page (the one with its index.html)` };
    if (fs.existsSync(path.join(dir, "index.html"))) return { pageDir: dir };
    if (fs.existsSync(path.join(dir, "pause", "index.html"))) return { pageDir: path.join(dir, "pause") };
    return { problem: `${dir} has no index.html (nor pause/index.html): give the folder of your pause page` };
}

/** Every .html, .css and .js file under `folder`, dot-folders and node_modules left out. */
function pageFiles(folder) {
    const found = [];
    const walk = (at) => {
        for (const entry of fs.readdirSync(at, { withFileTypes: true })) {
            if (entry.name.startsWith(".") || SKIPPED_FOLDERS.has(entry.name)) continue;
            const full = path.join(at, entry.name);
            if (entry.isDirectory()) walk(full);
            else if (/\.(html?|css|js)$/i.test(entry.name)) found.push(full);
        }
    };
    walk(folder);
    return found.sort();
}

/** The 1-based line of `offset` in `text`. */
function lineAt(text, offset) {
    let line = 1;
    for (let i = text.indexOf("\n"); i !== -1 && i < offset; i = text.indexOf("\n", i + 1)) line++;
    return line;
}

/**
 * The `<script>` elements of an HTML text in document order: their attributes (lower-case names),
 * their inline code and the lines where the tag and the code start.
 */
function scriptsOf(html) {
    const scripts = [];
    const pattern = /<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi;
    for (let match; (match = pattern.exec(html));) {
        const codeOffset = match.index + match[0].indexOf(">") + 1;
        scripts.push({ attributes: attributesOf(match[1]), code: match[2], line: lineAt(html, match.index), codeLine: lineAt(html, codeOffset) });
    }
    return scripts;
}

/** The `<style>` elements of an HTML text: their CSS and the line it starts on. */
function stylesOf(html) {
    const styles = [];
    const pattern = /<style\b[^>]*>([\s\S]*?)<\/style\s*>/gi;
    for (let match; (match = pattern.exec(html));) {
        styles.push({ code: match[1], codeLine: lineAt(html, match.index + match[0].indexOf(">") + 1) });
    }
    return styles;
}

/** A tag's attributes by lower-case name ("" for a bare one). */
function attributesOf(text) {
    const attributes = {};
    const pattern = /([^\s=/"'>]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/g;
    for (let match; (match = pattern.exec(text));) {
        attributes[match[1].toLowerCase()] = match[2] !== undefined ? match[2] : match[3] !== undefined ? match[3] : match[4] !== undefined ? match[4] : "";
    }
    return attributes;
}

/** A path as the author would type it from `here`; an address, or a path elsewhere, whole. */
function shownPath(here, file) {
    if (/^[a-z]+:\/\//i.test(file)) return file;
    const relative = path.relative(here, file);
    return relative.startsWith("..") || path.isAbsolute(relative) ? file : relative || ".";
}

/**
 * The opening every page-author tool shares: its arguments read (the usage printed when none is
 * asked for) and the page folder DIR found where the author typed it (npm runs scripts in the
 * package's folder). Either what the tool needs, or the exit code it ends with at once.
 * @param {string} tool its name, for the problem's line
 * @param {function(string[]): ?{dir: string}} parseArguments null for the usage
 * @param {string} usage
 * @returns {{exit: number} | {options: *, here: string, pageDir: string, shown: function(string): string}}
 */
function startPageTool(tool, parseArguments, usage) {
    let options;
    try {
        options = parseArguments(process.argv.slice(2));
    } catch (error) {
        console.error(error.message);
        return { exit: 2 };
    }
    if (!options) {
        console.log(usage);
        return { exit: 0 };
    }
    const here = process.env.INIT_CWD || process.cwd();
    const folder = findPageFolder(path.resolve(here, options.dir));
    if (folder.problem) {
        console.error(`${tool}: ${folder.problem}`);
        return { exit: 2 };
    }
    // Paths as the author would type them from where they are; the absolute path from elsewhere.
    return { options, here, pageDir: folder.pageDir, shown: (file) => shownPath(here, file) };
}

module.exports = { findPageFolder, pageFiles, lineAt, scriptsOf, stylesOf, attributesOf, shownPath, startPageTool };
