// The game window on a real display (./scripts/run.sh dev --visible): the game itself runs on the
// virtual display, where the host's key presses cannot disturb the desktop; a Chromium app window
// on the real display shows each new picture of the game window as the browser side composes it.
const { spawn } = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const { CHROMIUM } = require("./cdp");
const { trackGroup } = require("../runner/ending");

const VIEWER = `<!doctype html>
<html><head><meta charset="utf-8"><title>GTA: San Andreas (TavrinUI dev)</title>
<style>html,body{margin:0;background:#000;height:100%}img{display:block;width:100%;height:100%;object-fit:contain}</style>
</head><body><img id="game" alt="">
<script>
let shown = 0;
async function next() {
    try {
        const answer = await fetch("/picture?after=" + shown, { cache: "no-store" });
        if (answer.status === 200) {
            shown = Number(answer.headers.get("X-Picture"));
            const old = document.getElementById("game").src;
            document.getElementById("game").src = URL.createObjectURL(await answer.blob());
            if (old) URL.revokeObjectURL(old);
        }
    } catch (gone) {
        await new Promise((done) => setTimeout(done, 1000));
    }
    next();
}
next();
</script></body></html>`;

// How long a viewer's request for the next picture is held open.
const WAIT_MS = 20000;

class LiveWindow {
    /**
     * Opens the window on `display` (an X display such as ":0").
     * @param {{display: string, width: number, height: number}} options
     */
    static async open({ display, width, height }) {
        const window = new LiveWindow();
        await window.serve();
        window.profile = fs.mkdtempSync(path.join(os.tmpdir(), "tavrin-live-window-"));
        // As root Chromium runs only without its sandbox; --test-type keeps the bar that warns of it away.
        const sandbox = process.getuid && process.getuid() === 0 ? ["--no-sandbox", "--test-type"] : [];
        window.child = spawn(CHROMIUM, [...sandbox, `--app=http://127.0.0.1:${window.port}/`, `--user-data-dir=${window.profile}`,
            `--window-size=${width},${height}`, "--no-first-run", "--no-default-browser-check", "--disable-extensions",
            "--disable-sync", "--disable-background-networking", "--disable-component-update"],
        { stdio: ["ignore", "ignore", "pipe"], detached: true, env: { ...process.env, DISPLAY: display } });
        // What Chromium says when it cannot open the window, for the message that says so.
        window.complaint = "";
        window.child.stderr.on("data", (chunk) => { window.complaint = (window.complaint + chunk).slice(-2000); });
        window.exited = new Promise((resolve) => window.child.once("exit", resolve));
        if (window.child.pid) window.child.once("exit", trackGroup(window.child.pid, "the live window"));
        window.child.once("error", () => undefined);
        return window;
    }

    constructor() {
        this.count = 0;
        this.picture = null;
        this.waiting = [];
    }

    serve() {
        this.server = http.createServer((request, response) => {
            const url = new URL(request.url, "http://x");
            if (url.pathname === "/") {
                response.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
                response.end(VIEWER);
            } else if (url.pathname === "/picture") {
                const after = Number(url.searchParams.get("after")) || 0;
                if (this.count > after) this.answer(response);
                else this.hold(response);
            } else {
                response.writeHead(404);
                response.end();
            }
        });
        return new Promise((resolve) => this.server.listen(0, "127.0.0.1", () => {
            this.port = this.server.address().port;
            resolve();
        }));
    }

    hold(response) {
        const waiter = { response, timer: setTimeout(() => this.release(waiter, 204), WAIT_MS) };
        this.waiting.push(waiter);
    }

    release(waiter, status) {
        clearTimeout(waiter.timer);
        this.waiting = this.waiting.filter((other) => other !== waiter);
        if (status === 200) this.answer(waiter.response);
        else {
            waiter.response.writeHead(status);
            waiter.response.end();
        }
    }

    answer(response) {
        response.writeHead(200, { "Content-Type": "image/png", "Cache-Control": "no-store", "X-Picture": String(this.count) });
        response.end(this.picture);
    }

    /** A new picture of the game window (a PNG file). */
    show(file) {
        try {
            this.picture = fs.readFileSync(file);
        } catch (gone) {
            return;
        }
        this.count++;
        for (const waiter of this.waiting.slice()) this.release(waiter, 200);
    }

    async close() {
        for (const waiter of this.waiting.slice()) this.release(waiter, 204);
        try {
            process.kill(-this.child.pid, "SIGTERM");
        } catch (gone) {
            // the window was closed already
        }
        await Promise.race([this.exited, new Promise((resolve) => setTimeout(resolve, 3000))]);
        try {
            process.kill(-this.child.pid, "SIGKILL");
        } catch (gone) {
            // ended
        }
        this.server.close();
        fs.rmSync(this.profile, { recursive: true, force: true });
    }
}

module.exports = { LiveWindow };
