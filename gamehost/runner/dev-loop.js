// The live dev loop of ./scripts/run.sh dev: it watches the pages' folder, and when files are saved
// it reloads the pages that use them in the running game (the game, the plug-in and the menu's state
// stay as they are) and waits until the game window shows them. A burst of writes (an editor saves
// a file in several steps, a tool writes many files) is one change.
const fs = require("fs");
const path = require("path");
const { isEditorScratch } = require("../../sim/saved-files");

// Quiet time after the last write before the pages reload: editors write a file in a few steps
// within a few milliseconds; 1 s from save to screen is the goal.
const SETTLE_MS = 80;

class DevLoop {
    /**
     * @param {{pages: string, folder: string, game: function(): object|null, say: function(string): void}} options
     *   pages: the folder watched (what http://tavrinui serves and the game folder's cef/ holds);
     *   folder: the game folder; game: the game that runs now (a restart replaces it); say: a line
     *   for the transcript.
     */
    constructor(options) {
        this.options = options;
        this.pages = path.resolve(options.pages);
        this.changed = new Set();
        this.firstWriteAt = 0;
        this.timer = null;
        this.working = Promise.resolve();
        this.listeners = [];
        // One watch per folder (inotify on Linux): Node's recursive watch polls the files there,
        // which would cost a save its second.
        this.watchers = new Map();
        this.watchFolder(this.pages);
    }

    watchFolder(folder) {
        if (this.watchers.has(folder)) return;
        let watcher;
        try {
            watcher = fs.watch(folder, (kind, name) => this.onWrite(folder, name));
        } catch (gone) {
            return;
        }
        watcher.on("error", () => {
            watcher.close();
            this.watchers.delete(folder);
        });
        this.watchers.set(folder, watcher);
        let entries = [];
        try {
            entries = fs.readdirSync(folder, { withFileTypes: true });
        } catch (gone) {
            // removed as soon as it was made: its watch ends by itself
        }
        for (const entry of entries) {
            if (entry.isDirectory()) this.watchFolder(path.join(folder, entry.name));
        }
    }

    /** Calls `listener({files, pages, savedAt, shownAt})` after each change has been handled. */
    onReloaded(listener) {
        this.listeners.push(listener);
    }

    close() {
        for (const watcher of this.watchers.values()) watcher.close();
        this.watchers.clear();
        clearTimeout(this.timer);
    }

    onWrite(folder, name) {
        if (!name) return;
        if (!fs.existsSync(folder)) { // the folder itself was removed: its watch says so, no file of it
            const watcher = this.watchers.get(folder);
            if (watcher) watcher.close();
            this.watchers.delete(folder);
            return;
        }
        const full = path.join(folder, String(name));
        const file = path.relative(this.pages, full).split(path.sep).join("/");
        if (isEditorScratch(file)) return;
        let stat = null;
        try {
            stat = fs.statSync(full);
        } catch (removed) {
            // a file deleted or renamed away is a change too
        }
        if (stat && stat.isDirectory()) {
            this.watchFolder(full);
            return;
        }
        if (!this.changed.size) this.firstWriteAt = Date.now();
        this.changed.add(file);
        clearTimeout(this.timer);
        this.timer = setTimeout(() => {
            const files = [...this.changed].sort();
            const savedAt = this.firstWriteAt;
            this.changed.clear();
            // One change after another: a save during a reload reloads again once that one is done.
            this.working = this.working.then(() => this.handle(files, savedAt)).catch((error) => this.options.say(`reload: ${error.message}`));
        }, SETTLE_MS);
    }

    async handle(files, savedAt) {
        const named = files.join(", ");
        this.mirror(files);
        const game = this.options.game();
        const side = game && !game.ended ? game.side : null;
        if (!side || side.gone) {
            this.options.say(`saved ${named}; no page to reload (${side ? "the browser side has ended" : "no game with pages runs"})`);
            return;
        }
        const pages = await side.pagesUsing(files);
        if (!pages.length) {
            this.options.say(`saved ${named}; no page uses it`);
        } else {
            await side.reloadPages(pages);
            this.options.say(`saved ${named}: ${pages.join(", ")} reloaded, on screen ${Date.now() - savedAt} ms after the save`);
        }
        const report = { files, pages, savedAt, shownAt: Date.now() };
        for (const listener of this.listeners) listener(report);
    }

    // A game folder whose cef/ is a copy of the pages (a release unpacked into it) gets each saved
    // file copied there before the reload; one whose cef/ is a link to the pages has them already.
    mirror(files) {
        const cef = path.join(this.options.folder, "cef");
        let copy;
        try {
            copy = fs.realpathSync(cef) !== fs.realpathSync(this.pages);
        } catch (noCef) {
            return;
        }
        if (!copy) return;
        for (const file of files) {
            const from = path.join(this.pages, file);
            const to = path.join(cef, file);
            if (fs.existsSync(from)) {
                fs.mkdirSync(path.dirname(to), { recursive: true });
                fs.copyFileSync(from, to);
            } else {
                fs.rmSync(to, { force: true });
            }
        }
    }
}

module.exports = { DevLoop, isEditorScratch, SETTLE_MS };
