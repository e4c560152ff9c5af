#!/usr/bin/env node
// The runner: runs TavrinUI.dll in the game-shaped process under Wine with the runnable host and,
// in this same process, its browser side (every browser a real page in Chromium), and prints the
// transcript of everything. ./scripts/run.sh, the scenarios in CTest and the package check use it.
//
//   run.js [--build DIR] [--folder DIR] [--as-is] [--pages-from DIR] [SCENARIO | SWITCHES...]
//   run.js [--build DIR] [--folder DIR] [--as-is] [--pages-from DIR] dev [--visible] [SWITCHES...]
//   run.js --help
//
// With a scenario (a name from gamehost/scenarios or a path) it runs the file in a fresh folder
// (BUILD/scenarios/NAME unless --folder) to the end and exits with its result. Without one it starts
// the game in BUILD/run with SWITCHES, runs the commands typed on standard input, and keeps the
// bridge up until Ctrl-C, which closes the game as the player would. --as-is uses the folder as it
// is (a game folder with the release unpacked into it) instead of laying it out from the build;
// --pages-from DIR has http://tavrinui serve DIR instead of pages/, and the game folder's cef/ link
// to it. --help prints the commands.
//
// `dev` (not a scenario: none may be named so) is the interactive run as a page author's live loop:
// saving a file in the pages' folder reloads the pages that use it, each page's DevTools address is
// printed, and --visible shows the game window on the real display (TAVRIN_REAL_DISPLAY, which
// run.sh sets from DISPLAY, since the game itself runs on the virtual display).
const fs = require("fs");
const path = require("path");
const readline = require("readline");
const { Game, prepareFolder, noted, sleep, BUILD, ROOT } = require("./game");
const { Runner, helpLines } = require("./commands");
const { DevLoop } = require("./dev-loop");
const { LiveWindow } = require("../browser/live-window");
const { endOnSignals } = require("./ending");

const DEV = "dev";
// Ctrl-C closes the game as the player would; a game that takes longer is ended.
const CLOSE_GRACE_MS = 5000;
// While an interactive run can close its game as the player would: asks it to, and resolves once it has.
let closeInteractive = null;

const print = (line) => console.log(line);

function parseArguments(argv) {
    const options = { build: BUILD, folder: null, asIs: false, serve: null, scenario: null, switches: [] };
    for (let i = 0; i < argv.length; i++) {
        const argument = argv[i];
        if (argument === "--help") options.help = true;
        else if (argument === "--build") options.build = path.resolve(argv[++i]);
        else if (argument === "--folder") options.folder = path.resolve(argv[++i]);
        else if (argument === "--as-is") options.asIs = true;
        else if (argument === "--pages-from") options.serve = path.resolve(argv[++i]);
        else if (argument === "--visible") options.visible = true;
        else if (!argument.startsWith("--") && !options.scenario && !options.switches.length) options.scenario = argument;
        else options.switches.push(argument);
    }
    return options;
}

/** Starts a game in the folder with a start line's switches; the runner's own are taken out first. */
function starter(folder, options, live, extra = {}) {
    return (switches) => {
        const served = switches.filter((s) => s.startsWith("--pages-from=")).map((s) => path.resolve(ROOT, s.slice(13)));
        const rest = switches.filter((s) => s !== "--no-pages" && !s.startsWith("--pages-from="));
        const serve = served.length ? served[served.length - 1] : options.serve || undefined;
        return Game.start(folder, {
            layout: "as-is",
            build: options.build,
            switches: rest.filter((s) => !s.startsWith("--host-")),
            hostOptions: rest.filter((s) => s.startsWith("--host-")),
            browserSide: switches.includes("--no-pages") ? null : { serve, live, ...extra },
            waitForBridge: false,
            out: print,
        });
    };
}

function scenarioFile(name) {
    const file = fs.existsSync(name) ? name : path.join(ROOT, "gamehost", "scenarios", `${name}.scn`);
    if (path.basename(file, ".scn") === DEV) {
        throw new Error(`${file}: a scenario may not be named ${DEV} ("run.sh ${DEV}" is the live dev loop); rename it`);
    }
    if (!fs.existsSync(file)) throw new Error(`no scenario ${name} (looked for ${file})`);
    return file;
}

async function runScenario(file, folder, options) {
    const name = path.basename(file);
    const runner = new Runner({ print, start: starter(folder, options, false) });
    runner.say("run", `scenario ${name}`);
    const lines = fs.readFileSync(file, "utf8").split(/\r?\n/);
    try {
        for (const [index, line] of lines.entries()) {
            try {
                await runner.run(line);
                if (runner.game && runner.game.errors.length) throw new Error(runner.game.errors[0]);
            } catch (error) {
                throw new Error(`line ${index + 1}: ${line.trim()}: ${error.message}`, { cause: error });
            }
        }
        if (runner.game) {
            const code = await runner.game.close();
            runner.game = null;
            if (code !== 0) throw new Error(`the game closed with exit code ${code}`);
            runner.say("run", "the game closed with exit code 0");
        }
    } catch (failure) {
        runner.say("FAIL", failure.message);
        if (runner.game) await runner.game.close();
        return 1;
    }
    runner.game = null;
    runner.say("PASS", `scenario ${name}`);
    return 0;
}

/**
 * The game, kept running with what is typed; `dev` adds the live dev loop to it:
 * {browserSide: more of the browser side's options, begin(runner), end()}.
 */
async function runInteractive(folder, options, dev = null) {
    const runner = new Runner({ print, start: starter(folder, options, true, dev ? dev.browserSide : {}) });
    try {
        await runner.startGame(options.switches);
    } catch (failure) {
        runner.say("FAIL", failure.message);
        if (dev) await dev.end();
        return 1;
    }
    runner.say("run", "the bridge is on http://127.0.0.1:47651 - try, from another terminal (a tool names itself in X-TavrinUI-Client):");
    for (const target of ["/state", "/action?name=enable_esc", "/setting?name=brightness&value=80", "/bind?action=1&type=0&key=75"]) {
        runner.say("run", `  curl -s -H 'X-TavrinUI-Client: curl' 'http://127.0.0.1:47651${target}'`);
    }
    runner.say("run", "type commands here, one per line (press ESC, screen, state, announce login, ...; 'help' lists them); Ctrl-C ends");
    if (runner.game.side) {
        runner.say("run", `the real pages: 'screen' writes a picture to ${path.join(folder, "pictures")}; ` +
            "click pause \"Settings\", type, key, drag, reload pause (after editing pages/)");
    }
    if (dev) dev.begin(runner);

    let stop;
    const stopped = new Promise((resolve) => { stop = resolve; });
    let finished;
    const closed = new Promise((resolve) => { finished = resolve; });
    closeInteractive = () => {
        stop();
        return closed;
    };
    // Typed lines run one after another, as the lines of a scenario do.
    let typed = Promise.resolve();
    const input = readline.createInterface({ input: process.stdin });
    input.on("line", (line) => {
        typed = typed.then(() => runner.run(line)).catch((failure) => runner.say("FAIL", `${line.trim()}: ${failure.message}`));
    });

    for (;;) {
        const game = runner.game;
        if (!game) break;
        if (await Promise.race([stopped.then(() => true), game.exited.then(() => false)])) break;
        await typed; // a restart replaces the game
        if (runner.game === game || !runner.game) break;
    }
    input.close();
    const game = runner.game || runner.lastRun;
    if (!game.ended) runner.say("run", "closing the game");
    const code = await game.close(CLOSE_GRACE_MS);
    if (dev) await dev.end();
    runner.say("run", `the game ended with exit code ${code}`);
    finished();
    return code === 0 ? 0 : 1;
}

/** The display of our own virtual screen (the Xvfb the game runs on), as wine-env.sh recorded it. */
function virtualDisplay() {
    const prefix = process.env.WINEPREFIX || path.join(BUILD, "wine32");
    try {
        const number = fs.readFileSync(`${prefix.replace(/\/+$/, "")}.state/display`, "utf8").trim().split(/\s+/)[0];
        return number ? `:${number}` : null;
    } catch (none) {
        return null;
    }
}

// Where --visible shows the game window: the person's own display, not the virtual one.
async function openLiveWindow(say) {
    const real = process.env.TAVRIN_REAL_DISPLAY !== undefined ? process.env.TAVRIN_REAL_DISPLAY : process.env.DISPLAY || "";
    const screen = (display) => display.replace(/\.\d+$/, "");
    if (!real || screen(real) === screen(virtualDisplay() || "") || screen(real) === screen(process.env.DISPLAY || "-")) {
        say(real ? `--visible: ${real} is the virtual display the game runs on, not yours; going on headless`
            : "--visible: no display to show the game window on (DISPLAY is not set); going on headless");
        return null;
    }
    const window = await LiveWindow.open({ display: real, width: 800, height: 600 });
    const gone = await Promise.race([window.exited.then(() => true), sleep(1500).then(() => false)]);
    if (gone) {
        await window.close();
        const reason = window.complaint.split("\n").find((line) => /ERROR|Missing X server|cannot open display/i.test(line)) || "";
        say(`--visible: Chromium could not open a window on ${real}${reason ? ` (${reason.trim()})` : ""}; going on headless`);
        return null;
    }
    say(`--visible: the game window is shown on ${real}`);
    return window;
}

async function runDev(folder, options) {
    const pages = options.serve || path.join(ROOT, "pages");
    if (!fs.existsSync(pages) || !fs.statSync(pages).isDirectory()) throw new Error(`no pages' folder ${pages}`);
    const say = (text) => print(noted(DEV, text));
    const stray = path.join(ROOT, "gamehost", "scenarios", `${DEV}.scn`);
    if (fs.existsSync(stray)) say(`${path.relative(ROOT, stray)} never runs: a scenario may not be named ${DEV}; rename it`);
    const window = options.visible ? await openLiveWindow(say) : null;
    let loop = null;
    return runInteractive(folder, options, {
        browserSide: { devtools: true, onLive: window ? (file) => window.show(file) : undefined },
        begin: (runner) => {
            loop = new DevLoop({ pages, folder, game: () => runner.game, say: (text) => runner.say(DEV, text) });
            runner.say(DEV, `watching ${pages}: a saved file reloads the pages that use it; ` +
                "the menu and the game stay as they are");
            runner.say(DEV, "each page's DevTools address is printed once it has loaded ('devtools' prints them again): " +
                "open it in a desktop Chromium on this machine; the port listens on 127.0.0.1 only");
        },
        end: async () => {
            if (loop) loop.close();
            if (window) await window.close();
        },
    });
}

async function main() {
    // Ended from outside, a scenario ends its game and browsers at once; the interactive run first
    // closes the game as the player would.
    endOnSignals({
        gracefully: () => (closeInteractive ? closeInteractive() : Promise.reject(new Error("not interactive"))),
        graceMs: CLOSE_GRACE_MS,
        say: (text) => print(noted("run", text)),
    });
    const options = parseArguments(process.argv.slice(2));
    if (options.help) {
        for (const line of helpLines()) print(line);
        return 0;
    }
    const dev = options.scenario === DEV;
    if (options.visible && !dev) {
        print(noted("FAIL", `--visible belongs to the live dev loop: run.sh ${DEV} --visible`));
        return 2;
    }
    if (options.scenario && !dev) {
        const file = scenarioFile(options.scenario);
        const folder = options.folder || path.join(options.build, "scenarios", path.basename(file, ".scn"));
        if (!options.asIs) prepareFolder(folder, { build: options.build });
        return runScenario(file, folder, options);
    }
    const folder = options.folder || path.join(options.build, "run");
    if (!options.asIs) prepareFolder(folder, { build: options.build, fresh: false, pagesFrom: options.serve || undefined });
    return dev ? runDev(folder, options) : runInteractive(folder, options);
}

main().then((code) => process.exit(code), (error) => {
    print(noted("FAIL", error.message));
    process.exit(1);
});
