#!/usr/bin/env node
// npm run sim [-- --pages-from DIR] [--port N] [--wasm FILE]: the bridge simulator for page authors on any
// desktop. Serves the pages and a control panel on http://127.0.0.1:47650/ and answers the bridge
// on 127.0.0.1:47651 with the plug-in's own code in a simulated game. Host commands on standard
// input, one per line (see COMMANDS). Ctrl-C ends it.
"use strict";
const fs = require("fs");
const path = require("path");
const readline = require("readline");
const { startSimulator } = require("./server");
const { DEFAULT_WASM } = require("./engine");

const USAGE = "usage: npm run sim [-- --pages-from DIR] [--port N] [--wasm FILE]";
const COMMANDS = {
    esc: ["esc"],
    open: ["open-menu"],
    close: ["close-menu"],
    login: ["hide-loading"],
    restart: ["restart"],
    quit: ["quit"],
    connect: ["connect"],
    disconnect: ["disconnect"],
};

function parseArguments(args) {
    const options = {};
    for (let i = 0; i < args.length; i++) {
        const [name, inline] = args[i].split(/=(.*)/s);
        const value = () => (inline !== undefined ? inline : args[++i]);
        if (name === "--pages-from") options.pagesFrom = value();
        else if (name === "--port") options.pagesPort = Number(value());
        else if (name === "--wasm") options.wasmFile = path.resolve(value());
        else if (name === "--help" || name === "-h") return null;
        else throw new Error(`unknown argument: ${args[i]}\n${USAGE}`);
    }
    // Port 0: any free port (the first line says which).
    if (options.pagesPort !== undefined && !(Number.isInteger(options.pagesPort) && options.pagesPort >= 0 && options.pagesPort < 65536)) {
        throw new Error(`--port needs a port number\n${USAGE}`);
    }
    return options;
}

// The module is built from src/ and sim/native/: say so when a source is newer than the build.
function warnIfStale(wasmFile) {
    const root = path.resolve(__dirname, "..");
    // The page-author kit has the module and no sources.
    if (wasmFile || !fs.existsSync(DEFAULT_WASM) || !fs.existsSync(path.join(root, "src"))) return;
    const built = fs.statSync(DEFAULT_WASM).mtimeMs;
    const newer = [];
    const walk = (folder) => {
        for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
            const file = path.join(folder, entry.name);
            if (entry.isDirectory()) walk(file);
            else if (/\.(cpp|h)$/.test(entry.name) && fs.statSync(file).mtimeMs > built) newer.push(path.relative(root, file));
        }
    };
    walk(path.join(root, "src"));
    walk(path.join(root, "sim", "native"));
    if (newer.length) console.log(`sim  note: ${newer[0]}${newer.length > 1 ? ` and ${newer.length - 1} more` : ""} changed since the simulator was built (scripts/build-sim.sh)`);
}

/** The game's values typed at the terminal, sent through the bridge as the control panel sends them. */
const EDITS = { setting: ["name", "value"], bind: ["action", "type", "key"], preference: ["name", "value"] };

/** bridge up | down | slow MS | refuse: how the bridge answers the pages. */
async function bridgeCommand(sim, how, ms) {
    if (how === "slow") {
        await sim.control("bridge-mode", { delay: String(Number(ms) || 0), refuses: "0" });
    } else if (how === "refuse" || how === "up") {
        await sim.control("bridge-mode", { delay: "0", refuses: how === "refuse" ? "1" : "0" });
    } else if (how !== "down") {
        throw new Error("bridge up, down, slow MS or refuse");
    }
    await sim.control("bridge", { up: how === "down" ? "0" : "1" });
}

async function main() {
    let options;
    try {
        options = parseArguments(process.argv.slice(2));
    } catch (error) {
        console.error(error.message);
        process.exit(2);
    }
    if (!options) {
        console.log(USAGE);
        return;
    }
    warnIfStale(options.wasmFile);
    // The pages poll the state several times a second: those requests are counted, not repeated.
    let polls = 0;
    const print = (line) => {
        if (/^log {2}\[BRIDGE\] GET \/state[ ?]/.test(line)) {
            polls++;
            return;
        }
        if (polls) console.log(`log  (${polls} /state requests)`);
        polls = 0;
        console.log(line);
    };
    const sim = await startSimulator({ ...options, log: print });
    console.log(`sim  pages and control panel: ${sim.origin}/`);
    // Opened by hand, a page needs the address the plug-in gives it: its secret is in the fragment.
    const pauseAlone = () => console.log(`sim  the pause page alone, as the plug-in opens it: ${sim.url("pause/index.html")}`);
    pauseAlone();
    console.log(`sim  bridge: http://127.0.0.1:${sim.bridgePort}  (curl -s -H 'X-TavrinUI-Client: curl' http://127.0.0.1:${sim.bridgePort}/state)`);
    console.log("sim  commands: open, close, esc, key NAME, login, gamemenu open|close, bridge down|up|slow MS|refuse,");
    console.log("sim            read-only on|off, unsupported on|off, setting NAME VALUE, bind ACTION TYPE KEY,");
    console.log("sim            preference NAME VALUE, restart, quit, state");
    console.log("sim  a saved file reloads the pages that use it; what the pages say is told here, with file and line");

    const input = readline.createInterface({ input: process.stdin });
    // One command after another, in the order typed (bridge down, then up).
    let typed = Promise.resolve();
    input.on("line", (line) => {
        typed = typed.then(() => runCommand(line));
    });
    const runCommand = async (line) => {
        const words = line.trim().split(/\s+/);
        if (!words[0]) return;
        try {
            if (COMMANDS[words[0]]) {
                await sim.control(...COMMANDS[words[0]]);
                // A new game, a new secret.
                if (words[0] === "restart") pauseAlone();
            }
            else if (words[0] === "key") await sim.control("key", { name: words[1] || "" });
            else if (words[0] === "gamemenu") await sim.control("game-menu", { open: words[1] === "open" ? "1" : "0" });
            else if (words[0] === "bridge") await bridgeCommand(sim, words[1], words[2]);
            else if (words[0] === "unsupported") await sim.control("other-build", { on: words[1] === "off" ? "0" : "1" });
            else if (EDITS[words[0]]) {
                const params = {};
                EDITS[words[0]].forEach((name, i) => { params[name] = words[i + 1] || ""; });
                const { code, answer } = await sim.control(words[0], params);
                console.log(`sim  ${code} ${answer}`);
            }
            else if (words[0] === "read-only") await sim.control("settings-read-only", { on: words[1] === "on" ? "1" : "0" });
            else if (words[0] === "state") console.log(JSON.stringify(sim.status()));
            else console.log(`sim  unknown command: ${words[0]}`);
        } catch (error) {
            console.log(`sim  ${words[0]}: ${error.message}`);
        }
    };
    const stop = async () => {
        await sim.close();
        process.exit(0);
    };
    process.on("SIGINT", stop);
    process.on("SIGTERM", stop);
}

main().catch((error) => {
    console.error(`sim: ${error.message}`);
    process.exit(1);
});
