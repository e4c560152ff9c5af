// Saved files in a pages folder, for the simulator's live reload and the runner's dev loop: what
// editors write beside a file while they save it is not a save, and a burst of writes is one save.
"use strict";
const fs = require("fs");
const path = require("path");

// Quiet time after the last write before a save is told: editors write a file in a few steps
// within a few milliseconds.
const SETTLE_MS = 80;

/**
 * Whether a file (a name or a path) is an editor's scratch file rather than a page's file:
 * `sed -i`'s sedXXXXXX, vim's .NAME.swp (.swo, ...), NAME~ and its 4913 probe, emacs' #NAME# and
 * .#NAME, JetBrains' NAME___jb_tmp___ and NAME___jb_old___, Kate's .kate-swp, gedit's
 * .goutputstream-XXXXXX, and *.tmp.
 * @param {string} file
 */
function isEditorScratch(file) {
    const name = path.basename(String(file));
    return /^sed[A-Za-z0-9]{6}$/.test(name) ||
        /^\..+\.sw[a-z]x?$/.test(name) || name.endsWith("~") || name === "4913" ||
        /^#.*#$/.test(name) || name.startsWith(".#") ||
        /___jb_(tmp|old|bak)___$/.test(name) ||
        name.endsWith(".kate-swp") ||
        name.startsWith(".goutputstream") || /\.tmp$/i.test(name);
}

/**
 * Watches a folder and the folders below it (one watch each: Node's recursive watch polls on
 * Linux) and calls onSaved(files) once per burst of writes, with the changed files' paths relative
 * to the folder ("pause/pause.css"), sorted. Editors' scratch files are left out; a file deleted or
 * renamed away is a change too.
 * @param {string} root
 * @param {function(string[]): void} onSaved
 * @returns {{close: function(): void}}
 */
function watchSaves(root, onSaved) {
    const top = path.resolve(root);
    const watchers = new Map();
    const changed = new Set();
    let timer = null;

    function watchFolder(folder) {
        if (watchers.has(folder)) return;
        let watcher;
        try {
            watcher = fs.watch(folder, (kind, name) => onWrite(folder, name));
        } catch (gone) {
            return;
        }
        watcher.on("error", () => {
            watcher.close();
            watchers.delete(folder);
        });
        watchers.set(folder, watcher);
        let entries = [];
        try {
            entries = fs.readdirSync(folder, { withFileTypes: true });
        } catch (gone) {
            // removed as soon as it was made: its watch ends by itself
        }
        for (const entry of entries) {
            // A linked folder (the pages' lib/ beside an author's pause/) is watched as well.
            const full = path.join(folder, entry.name);
            if (entry.isDirectory() || (entry.isSymbolicLink() && isFolder(full))) watchFolder(full);
        }
    }

    function onWrite(folder, name) {
        if (!name) return;
        if (!fs.existsSync(folder)) {
            const watcher = watchers.get(folder);
            if (watcher) watcher.close();
            watchers.delete(folder);
            return;
        }
        const full = path.join(folder, String(name));
        if (isEditorScratch(full)) return;
        if (isFolder(full)) {
            watchFolder(full);
            return;
        }
        changed.add(path.relative(top, full).split(path.sep).join("/"));
        clearTimeout(timer);
        timer = setTimeout(() => {
            const files = [...changed].sort();
            changed.clear();
            onSaved(files);
        }, SETTLE_MS);
    }

    watchFolder(top);
    return {
        close() {
            clearTimeout(timer);
            for (const watcher of watchers.values()) watcher.close();
            watchers.clear();
        },
    };
}

function isFolder(file) {
    try {
        return fs.statSync(file).isDirectory();
    } catch (missing) {
        return false;
    }
}

module.exports = { isEditorScratch, watchSaves, SETTLE_MS };
