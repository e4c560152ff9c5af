// The live dev loop (./scripts/run.sh dev) on a copy of the pages in a temporary folder, the real
// plug-in under Wine: a saved pause page reloads with the menu still open, a burst of writes is one
// reload, a shared file reloads every page that loaded it, and a page's uncaught error reaches the
// transcript with the page's name and the file and line it comes from. (node --test; CTest e2e_dev_loop)
const assert = require("node:assert/strict");
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { test } = require("node:test");

const ROOT = path.resolve(__dirname, "..", "..");
const BUILD = process.env.TAVRIN_BUILD || path.join(ROOT, "build");

/** run.js dev, its transcript read line by line as it grows. */
function startDevLoop(pages, folder) {
    const child = spawn(process.execPath, [path.join(ROOT, "gamehost", "runner", "run.js"), "--build", BUILD,
        "--folder", folder, "--pages-from", pages, "dev"], { stdio: ["pipe", "pipe", "inherit"] });
    const lines = [];
    let partial = "";
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk) => {
        partial += chunk;
        const complete = partial.split("\n");
        partial = complete.pop();
        lines.push(...complete);
        if (process.env.TAVRIN_SHOW_TRANSCRIPT) for (const line of complete) console.log(line);
    });
    const exited = new Promise((resolve) => child.once("exit", (code) => resolve(code)));
    let cursor = 0;
    return {
        lines,
        exited,
        send: (line) => child.stdin.write(line + "\n"),
        /** The first line after the last one found that matches; fails after `ms`. */
        async next(pattern, ms = 20000) {
            const deadline = Date.now() + ms;
            for (;;) {
                for (let i = cursor; i < lines.length; i++) {
                    const match = pattern.exec(lines[i]);
                    if (match) {
                        cursor = i + 1;
                        return match;
                    }
                }
                if (Date.now() > deadline) throw new Error(`no line matches ${pattern}; the last lines:\n${lines.slice(-25).join("\n")}`);
                await new Promise((resolve) => setTimeout(resolve, 50));
            }
        },
        /** Runs commands; fails when one of them did. */
        async run(...commands) {
            const mark = `step ${lines.length}`;
            for (const command of commands) this.send(command);
            this.send(`note ${mark}`);
            const from = lines.length;
            await this.next(new RegExp(`\\] ${mark}$`), 60000);
            const failed = lines.slice(from).filter((line) => line.startsWith("[ FAIL"));
            assert.deepEqual(failed, [], commands.join("; ") + "\nthe last lines:\n" + lines.slice(-40).join("\n"));
        },
        stop: () => child.kill("SIGINT"),
    };
}

// The addresses that listen on the port, from the kernel's tables ("0100007F" is 127.0.0.1).
function listeners(port) {
    const hexPort = port.toString(16).toUpperCase().padStart(4, "0");
    return ["/proc/net/tcp", "/proc/net/tcp6"].filter((table) => fs.existsSync(table))
        .flatMap((table) => fs.readFileSync(table, "utf8").split("\n").slice(1)).map((row) => row.trim().split(/\s+/))
        .filter((cells) => cells[1] && cells[3] === "0A" && cells[1].endsWith(`:${hexPort}`)).map((cells) => cells[1].split(":")[0]);
}

test("saving pages in the dev loop reloads them in the running game", { timeout: 280000 }, async () => {
    const temp = fs.mkdtempSync(path.join(os.tmpdir(), "tavrin-dev-loop-"));
    const pages = path.join(temp, "pages");
    fs.cpSync(path.join(ROOT, "pages"), pages, { recursive: true });
    const dev = startDevLoop(pages, path.join(temp, "game"));
    try {
        const [, port] = await dev.next(/\[ pages \] pause DevTools: http:\/\/127\.0\.0\.1:(\d+)\/devtools\/inspector\.html\?ws=127\.0\.0\.1:\d+\/devtools\/page\/\w+$/, 180000);
        assert.deepEqual(listeners(Number(port)), ["0100007F"], "the DevTools port listens on 127.0.0.1 only");
        // ESC opens the menu only once the plug-in has its pause browser (a page's DevTools line can come first).
        await dev.run('expect log "[CEF] Tavrin pause browser READY and hidden." within 60000');
        await dev.run("http /action?name=enable_esc", "press ESC", "expect state menuOpen=true within 10000",
            'expect page pause shows "Continue" within 10000');

        // An editor's save: the file written in a few steps, one reload.
        const pausePage = path.join(pages, "pause", "index.html");
        const marked = fs.readFileSync(pausePage, "utf8").replace("<body>", "<body>\n<p>dev loop mark</p>");
        fs.writeFileSync(pausePage, "");
        fs.writeFileSync(pausePage, marked.slice(0, 100));
        fs.writeFileSync(pausePage, marked);
        await dev.next(/\[ dev {3}\] saved pause\/index\.html: pause reloaded, on screen \d+ ms after the save$/);
        await dev.run('expect page pause shows "dev loop mark"', "expect browser pause shown", "expect state menuOpen=true",
            'expect page pause shows "Continue"');
        assert.equal(dev.lines.filter((line) => line.includes("saved pause/index.html")).length, 1, "one reload for one save");

        // A fault in the shared bridge client: every page that loaded it reloads and reports it.
        const client = path.join(pages, "lib", "tavrin-bridge.js");
        const source = fs.readFileSync(client, "utf8");
        const faultLine = source.split("\n").length;
        fs.writeFileSync(client, source.replace(/\n$/, "") + "\nwindow.devLoopFault.boom();\n");
        const [, reloaded] = await dev.next(/\[ dev {3}\] saved lib\/tavrin-bridge\.js: (.*) reloaded, on screen \d+ ms after the save$/);
        assert.ok(reloaded.split(", ").includes("pause") && reloaded.split(", ").includes("hud"), reloaded);
        const fault = `uncaught TypeError: Cannot read properties of undefined (reading 'boom') (lib/tavrin-bridge.js:${faultLine})`;
        for (const page of ["pause", "hud"]) {
            assert.ok(dev.lines.some((line) => line === `[ ${page.padEnd(5)} ] ${fault}`), `${page}: ${fault}`);
        }
        const pageLines = dev.lines.filter((line) => /^\[ (pause|hud|loading) +\] /.test(line));
        assert.ok(!pageLines.some((line) => /tavrinui-secret=[0-9a-f]/i.test(line)), "the pages' lines never carry the bridge secret");
        // The pause page's address is in the transcript (the plug-in's createBrowser, its load) without its secret:
        // no 32 hex digits but the DevTools pages' ids.
        assert.ok(dev.lines.some((line) => line.includes("/cef/pause/index.html#tavrinui-secret=(hidden)")), "the pause page's address, its secret hidden");
        const hex = dev.lines.filter((line) => /[0-9a-f]{32}/i.test(line.replace(/\/devtools\/page\/[0-9A-F]{32}\b/g, "")));
        assert.deepEqual(hex, [], "no bridge secret in the transcript");
    } finally {
        dev.stop();
        const code = await dev.exited;
        fs.rmSync(temp, { recursive: true, force: true });
        assert.equal(code, 0, "Ctrl-C closes the game as the player would");
    }
});
