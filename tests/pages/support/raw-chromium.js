// Debian's Chromium driven through the DevTools protocol alone, for the one thing Playwright
// cannot show: a page that the browser really hides. (Playwright keeps every page it controls
// "visible", so a page driven by it never sees the visibility change a host causes.)
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const WebSocket = require("ws");

class RawChromium {
    static async launch(extraArgs = []) {
        const profile = fs.mkdtempSync(path.join(os.tmpdir(), "tavrin-chromium-"));
        const child = spawn(process.env.TAVRIN_CHROMIUM || "/usr/bin/chromium", [
            "--headless", "--no-sandbox", "--remote-debugging-port=0", `--user-data-dir=${profile}`,
            "--no-first-run", "--disable-background-networking", "--disable-component-update", ...extraArgs,
            "about:blank",
        ], { stdio: ["ignore", "ignore", "pipe"] });
        const endpoint = await new Promise((resolve, reject) => {
            let text = "";
            const timer = setTimeout(() => reject(new Error("Chromium did not open its DevTools port")), 30000);
            child.stderr.on("data", (chunk) => {
                text += chunk.toString();
                const match = /DevTools listening on (ws:\/\/\S+)/.exec(text);
                if (match) {
                    clearTimeout(timer);
                    resolve(match[1]);
                }
            });
            child.on("exit", () => reject(new Error("Chromium ended at start:\n" + text)));
        });
        const socket = new WebSocket(endpoint);
        await new Promise((resolve, reject) => { socket.once("open", resolve); socket.once("error", reject); });
        return new RawChromium(child, socket, profile);
    }

    constructor(child, socket, profile) {
        this.child = child;
        this.socket = socket;
        this.profile = profile;
        this.nextId = 1;
        this.pending = new Map();
        socket.on("message", (data) => {
            const message = JSON.parse(data.toString());
            const waiter = this.pending.get(message.id);
            if (!waiter) return;
            this.pending.delete(message.id);
            if (message.error) waiter.reject(new Error(message.error.message));
            else waiter.resolve(message.result);
        });
    }

    send(method, params = {}) {
        const id = this.nextId++;
        return new Promise((resolve, reject) => {
            this.pending.set(id, { resolve, reject });
            this.socket.send(JSON.stringify({ id, method, params }));
        });
    }

    /** Opens a tab in front (the tab before it is hidden); returns its target id. */
    async openTab(url) {
        const { targetId } = await this.send("Target.createTarget", { url, newWindow: false });
        return targetId;
    }

    /** Brings a tab to the front: it becomes visible, the one in front before is hidden. */
    activate(targetId) {
        return this.send("Target.activateTarget", { targetId });
    }

    async close() {
        try {
            await this.send("Browser.close");
        } catch (gone) {
            // already closed
        }
        this.socket.close();
        await new Promise((resolve) => {
            if (this.child.exitCode !== null) resolve();
            else this.child.once("exit", resolve);
        });
        fs.rmSync(this.profile, { recursive: true, force: true });
    }
}

module.exports = { RawChromium };
