// Follows TavrinUI.log as the plug-in writes it, across the plug-in's own rotation: at 8 MB it
// renames the log to TavrinUI.log.1 and starts a new TavrinUI.log. The follower keeps the file it
// reads open, so when the name goes to a new file it reads the rest of the old one (whatever its
// name is now) and then the new one from its start: no line is lost or read twice.
const fs = require("fs");

/** Which file this is, whatever its name: the same file keeps it across a rename. */
function identity(stats) {
    return `${stats.dev}:${stats.ino}`;
}

/**
 * A page polls /state many times a second and each request is a log line: in the transcript a run
 * of the same request is printed once, then counted.
 */
class LogFollower {
    /**
     * @param {string} file the log's path (TavrinUI.log in the game folder)
     * @param {function(string): void} print each line for the transcript (a run of /state requests counted)
     */
    constructor(file, print) {
        this.file = file;
        this.print = print;
        /** Every line, in order. */
        this.lines = [];
        this.following = false;
        this.handle = null;
        this.identity = "";
        this.offset = 0;
        this.partial = Buffer.alloc(0);
        this.pollLine = "";
        this.pollRepeats = 0;
    }

    /** From now on: the plug-in has created the file anew (cef_initialize). */
    start() {
        this.following = true;
        this.poll();
    }

    /** Reads what has been written since the last poll. */
    poll() {
        if (!this.following) return;
        for (;;) {
            // What the name stands for is looked at before the file is read: when it is a new file
            // already, the old one is complete, and all of it is read before the new one.
            let named = null;
            try {
                named = identity(fs.statSync(this.file));
            } catch (notThere) {
                // not created yet, or renamed a moment ago and the new one not there yet
            }
            if (this.handle === null) {
                if (named === null || !this.open()) return;
            }
            this.readToEnd();
            if (named === null || named === this.identity) return;
            this.finish();
        }
    }

    open() {
        try {
            this.handle = fs.openSync(this.file, "r");
        } catch (notThere) {
            return false;
        }
        this.identity = identity(fs.fstatSync(this.handle));
        this.offset = 0;
        return true;
    }

    readToEnd() {
        const size = fs.fstatSync(this.handle).size;
        if (size < this.offset) { // emptied by a new cef_initialize
            this.offset = 0;
            this.partial = Buffer.alloc(0);
        }
        let bytes = Buffer.alloc(size - this.offset);
        const got = bytes.length ? fs.readSync(this.handle, bytes, 0, bytes.length, this.offset) : 0;
        bytes = bytes.subarray(0, got);
        this.offset += got;
        this.partial = Buffer.concat([this.partial, bytes]);
        let end;
        while ((end = this.partial.indexOf(10)) >= 0) {
            this.takeBytes(this.partial.subarray(0, end));
            this.partial = this.partial.subarray(end + 1);
        }
    }

    /** The old file is complete: its last line, even without its line end, and then the next file. */
    finish() {
        if (this.partial.length) this.takeBytes(this.partial);
        this.partial = Buffer.alloc(0);
        fs.closeSync(this.handle);
        this.handle = null;
    }

    /** The game has ended: nothing more comes. */
    stop() {
        if (this.handle !== null) {
            fs.closeSync(this.handle);
            this.handle = null;
        }
        this.following = false;
        this.endPollRun();
    }

    takeBytes(bytes) {
        this.take(bytes.toString("utf8").replace(/\r$/, "").replace(/^\uFEFF/, ""));
    }

    take(line) {
        this.lines.push(line);
        const text = line.replace(/^\[[^\]]*\] /, "");
        if (text.startsWith("[BRIDGE] GET /state ")) {
            if (text === this.pollLine) {
                this.pollRepeats++;
                return;
            }
            this.endPollRun();
            this.pollLine = text;
        } else {
            this.endPollRun();
        }
        this.print(line);
    }

    endPollRun() {
        if (this.pollRepeats > 0) this.print(`  (${this.pollRepeats} more of ${this.pollLine})`);
        this.pollRepeats = 0;
        this.pollLine = "";
    }
}

module.exports = { LogFollower };
