// Debian's Chromium driven through the DevTools protocol alone: the runnable host's browser side
// and the page tests that need a page the browser really hides. (Playwright keeps every page it
// drives "visible", so such a page would never see the visibility change that a host causes.)
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const WebSocket = require("ws");
const { trackGroup } = require("../runner/ending");

const CHROMIUM = process.env.TAVRIN_CHROMIUM || "/usr/bin/chromium";

class Cdp {
    /**
     * Starts Chromium (headless unless told otherwise) and connects to it. Its DevTools port
     * listens on 127.0.0.1 only: a desktop Chromium on this machine may inspect its pages.
     * @param {{args?: string[], headless?: boolean, executable?: string}} [options]
     *   executable: another Chromium than CHROMIUM (the floor browser's, for a benchmark)
     */
    static async launch(options = {}) {
        const profile = fs.mkdtempSync(path.join(os.tmpdir(), "tavrin-chromium-"));
        const args = [
            "--no-sandbox", "--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1", `--user-data-dir=${profile}`, "--no-first-run",
            "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-extensions", "--hide-scrollbars", "--mute-audio", ...(options.args || []),
            "about:blank",
        ];
        if (options.headless !== false) args.unshift("--headless");
        // Its own process group, so that it ends as a whole, renderers and all, when it is killed.
        const child = spawn(options.executable || CHROMIUM, args, { stdio: ["ignore", "ignore", "pipe"], detached: true });
        if (child.pid) child.once("exit", trackGroup(child.pid, "Chromium"));
        const endpoint = await new Promise((resolve, reject) => {
            let text = "";
            const timer = setTimeout(() => reject(new Error("Chromium did not open its DevTools port:\n" + text)), 30000);
            child.stderr.on("data", (chunk) => {
                text += chunk.toString();
                const match = /DevTools listening on (ws:\/\/\S+)/.exec(text);
                if (match) {
                    clearTimeout(timer);
                    resolve(match[1]);
                }
            });
            child.once("exit", () => {
                clearTimeout(timer);
                reject(new Error("Chromium ended at start:\n" + text));
            });
        });
        const socket = new WebSocket(endpoint, { perMessageDeflate: false, maxPayload: 256 * 1024 * 1024 });
        await new Promise((resolve, reject) => { socket.once("open", resolve); socket.once("error", reject); });
        return new Cdp(child, socket, profile, Number(new URL(endpoint).port));
    }

    constructor(child, socket, profile, port) {
        this.child = child;
        /** The DevTools port on 127.0.0.1. */
        this.port = port;
        this.socket = socket;
        this.profile = profile;
        this.nextId = 1;
        this.pending = new Map();
        this.listeners = [];
        this.closed = false;
        this.exited = new Promise((resolve) => {
            if (child.exitCode !== null) resolve(child.exitCode);
            else child.once("exit", (code) => resolve(code));
        });
        socket.on("message", (data) => this.onMessage(JSON.parse(data.toString())));
        socket.on("close", () => {
            this.closed = true;
            for (const waiter of this.pending.values()) waiter.reject(new Error("the browser connection closed"));
            this.pending.clear();
        });
    }

    onMessage(message) {
        if (message.id !== undefined) {
            const waiter = this.pending.get(message.id);
            if (!waiter) return;
            this.pending.delete(message.id);
            if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
            else waiter.resolve(message.result);
            return;
        }
        for (const listener of this.listeners.slice()) {
            if (listener.method === message.method && (listener.sessionId === undefined || listener.sessionId === message.sessionId)) {
                listener.handler(message.params, message.sessionId);
            }
        }
    }

    /** Sends a command, to the browser or (with a session id) to one page. */
    send(method, params = {}, sessionId = undefined) {
        if (this.closed) return Promise.reject(new Error("the browser connection is closed"));
        const id = this.nextId++;
        const message = { id, method, params };
        if (sessionId) message.sessionId = sessionId;
        return new Promise((resolve, reject) => {
            this.pending.set(id, { resolve, reject, method });
            this.socket.send(JSON.stringify(message));
        });
    }

    /** Calls `handler(params, sessionId)` for every event `method` (of one session, if given). Returns a remover. */
    on(method, handler, sessionId = undefined) {
        const listener = { method, handler, sessionId };
        this.listeners.push(listener);
        return () => {
            const index = this.listeners.indexOf(listener);
            if (index >= 0) this.listeners.splice(index, 1);
        };
    }

    /**
     * Opens a page in a window of its own (or a tab of the first window) and attaches to it.
     * @returns {Promise<{targetId: string, sessionId: string}>}
     */
    async openPage(url, { newWindow = true, width, height, background = false } = {}) {
        const params = { url, newWindow, background };
        if (width) Object.assign(params, { width, height });
        const { targetId } = await this.send("Target.createTarget", params);
        const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
        return { targetId, sessionId };
    }

    /** Evaluates an expression in a page; returns its value (which must be JSON). */
    async evaluate(sessionId, expression) {
        const result = await this.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true }, sessionId);
        if (result.exceptionDetails) {
            const text = result.exceptionDetails.exception ? result.exceptionDetails.exception.description : result.exceptionDetails.text;
            throw new Error(`in the page: ${text}`);
        }
        return result.result.value;
    }

    /** Ends Chromium at once, as a crash would. */
    kill() {
        try {
            process.kill(-this.child.pid, "SIGKILL");
        } catch (gone) {
            // it has ended already
        }
        this.socket.terminate();
        this.exited.then(() => fs.rmSync(this.profile, { recursive: true, force: true }));
    }

    async close() {
        if (!this.closed) {
            try {
                await Promise.race([this.send("Browser.close"), new Promise((resolve) => setTimeout(resolve, 3000))]);
            } catch (gone) {
                // already closing
            }
            this.socket.close();
        }
        const ended = await Promise.race([this.exited, new Promise((resolve) => setTimeout(() => resolve("timeout"), 5000))]);
        if (ended === "timeout") this.kill();
        fs.rmSync(this.profile, { recursive: true, force: true });
    }
}

module.exports = { Cdp, CHROMIUM };
