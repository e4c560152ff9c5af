#!/usr/bin/env node
// npm run shot -- DIR [--view NAME] [--out FOLDER] [--browser PATH]: pictures of the pause page in DIR
// as players see it: the simulator's game window with the menu open (the HUD beneath it), at
// 800 x 600 and 1920 x 1080, at 100 % and 130 %, in each language the pages have. --view opens a
// sub-view first: the element whose id is NAME, open-NAME, menu-NAME or NAME-button, or that says
// NAME, or a CSS selector (#id, .class, [attribute]). The pictures are PNG files in FOLDER (default
// shots/ where the command was typed), named VIEW-WIDTHxHEIGHT-SCALE-LANGUAGE.png.
//
// The browser: the floor browser (Chromium 72, the oldest the game's host embeds) on Linux x64;
// elsewhere an installed Chrome, Edge or Chromium (or --browser PATH). Exits 0 when every picture was
// taken, 1 when a view could not be opened, 2 when it could not take pictures.
"use strict";
const fs = require("fs");
const path = require("path");
const { startPageTool } = require("../check/page-files");
const { startSimulator } = require("../../sim/server");
const { runClient } = require("../../sim/client");

const USAGE = "usage: npm run shot -- DIR [--view main|NAME] [--out FOLDER] [--browser PATH]";
const SIZES = [[800, 600], [1920, 1080]];
const SCALES = [100, 130];
// Time for the page to follow a change of the player's preferences and to draw an opening.
const SETTLE_MS = 700;
const LIMIT_MS = 15000;

/** Where Chrome, Edge and Chromium are installed by default on Windows, macOS and Linux. */
const INSTALLED_BROWSERS = [
    process.env.PROGRAMFILES && path.join(process.env.PROGRAMFILES, "Google", "Chrome", "Application", "chrome.exe"),
    process.env["PROGRAMFILES(X86)"] && path.join(process.env["PROGRAMFILES(X86)"], "Google", "Chrome", "Application", "chrome.exe"),
    process.env["PROGRAMFILES(X86)"] && path.join(process.env["PROGRAMFILES(X86)"], "Microsoft", "Edge", "Application", "msedge.exe"),
    process.env.PROGRAMFILES && path.join(process.env.PROGRAMFILES, "Microsoft", "Edge", "Application", "msedge.exe"),
    process.env.LOCALAPPDATA && path.join(process.env.LOCALAPPDATA, "Google", "Chrome", "Application", "chrome.exe"),
    "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
    "/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge",
    "/Applications/Chromium.app/Contents/MacOS/Chromium",
    "/usr/bin/google-chrome", "/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/microsoft-edge",
].filter(Boolean);

function parseArguments(args) {
    const options = { dir: null, view: "main", out: null, browser: null };
    for (let i = 0; i < args.length; i++) {
        const arg = args[i];
        if (["--view", "--out", "--browser"].includes(arg)) {
            options[arg.slice(2)] = args[++i];
            if (options[arg.slice(2)] === undefined) throw new Error(`${arg} needs a value\n${USAGE}`);
        } else if (arg === "--help" || arg === "-h") return null;
        else if (arg.startsWith("-") || options.dir !== null) throw new Error(`unknown argument: ${arg}\n${USAGE}`);
        else options.dir = arg;
    }
    if (options.dir === null) throw new Error(USAGE);
    return options;
}

/** The browser to take the pictures with, and what it is. */
async function launchBrowser(given) {
    const floorHere = process.platform === "linux" && process.arch === "x64";
    if (!given && floorHere) {
        const { launchFloorBrowser } = require("../check/floor-browser");
        return { browser: await launchFloorBrowser(), what: "Chromium 72 (the floor browser)" };
    }
    const executablePath = given || INSTALLED_BROWSERS.find((file) => fs.existsSync(file));
    if (!executablePath) {
        throw new Error("no browser to take pictures with: install Google Chrome, Microsoft Edge or Chromium, or give its path with --browser PATH");
    }
    const puppeteer = require("puppeteer-core");
    const browser = await puppeteer.launch({ executablePath, headless: true, args: ["--no-first-run", "--hide-scrollbars"], handleSIGINT: false, handleSIGTERM: false, handleSIGHUP: false });
    return { browser, what: `${await browser.version()} (${executablePath})` };
}

function delay(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

async function until(test, what) {
    const by = Date.now() + LIMIT_MS;
    for (;;) {
        const result = await test();
        if (result) return result;
        if (Date.now() > by) throw new Error(`${what} did not happen within ${LIMIT_MS / 1000} s`);
        await delay(100);
    }
}

/**
 * Clicks the element that opens the view `name` in the pause page's frame, found the first time by
 * its id, its words or a selector, and then by its place among the page's elements (its words
 * change with the language). Resolves with that place, or null when nothing matches.
 */
function openView(frame, name, place) {
    return frame.evaluate((wanted, known) => {
        const all = Array.prototype.slice.call(document.querySelectorAll("*"));
        const shown = (element) => element.getClientRects().length > 0;
        let element = /^[#.[]/.test(wanted) ? document.querySelector(wanted) : null;
        const lower = wanted.toLowerCase();
        const clickable = all.filter((candidate) => candidate.matches("button, a, [role=button], [data-view], [aria-controls]"));
        const ids = [lower, "open-" + lower, "menu-" + lower, lower + "-button", "show-" + lower];
        if (!element) {
            element = clickable.find((candidate) => ids.indexOf(candidate.id.toLowerCase()) >= 0 ||
                [candidate.getAttribute("data-view"), candidate.getAttribute("aria-controls")].some((value) => value && ids.concat(lower + "-view", "view-" + lower).indexOf(value.toLowerCase()) >= 0));
        }
        // By its words in the first language, then by its place (its words change with the language).
        if (!element && known !== null) element = all[known];
        if (!element) element = clickable.find((candidate) => shown(candidate) && candidate.textContent.trim().toLowerCase() === lower);
        if (element && !shown(element)) return -1;
        if (!element) return null;
        element.click();
        return all.indexOf(element);
    }, name, place === undefined ? null : place);
}

/**
 * Opens the view and waits until the element that opens it is gone from sight (the page may
 * still be drawing its opening, which starts in the main view: then it is clicked again).
 */
async function showView(frame, name, place) {
    for (let attempt = 0; attempt < 4; attempt++) {
        const clicked = await openView(frame, name, place);
        if (clicked === null) {
            throw Object.assign(new Error(`the page has nothing that opens the view "${name}": give the id of its button, its words or a selector (--view "#open-options")`), { finding: true });
        }
        if (clicked === -1) {
            await delay(SETTLE_MS); // out of sight: the opening is not drawn yet
            continue;
        }
        place = clicked;
        await delay(SETTLE_MS);
        const stillThere = await frame.evaluate((at) => {
            const element = document.querySelectorAll("*")[at];
            return !!element && element.getClientRects().length > 0;
        }, place);
        if (!stillThere) return place;
    }
    throw Object.assign(new Error(`the view "${name}" did not open: its button stayed in sight after 4 clicks`), { finding: true });
}

async function takePictures(options, pageDir, out, say) {
    const sim = await startSimulator({ pagesFrom: pageDir, pagesPort: 0, watch: false });
    let launched = null;
    try {
        const served = path.join(pageDir, "..", "lang", "languages.js");
        const langDir = fs.existsSync(served) ? path.join(pageDir, "..") : path.join(__dirname, "..", "..", "pages");
        const languages = runClient(langDir).LANGUAGES.map((language) => language.tag);
        // English first: a view is found by its English words, then by its place.
        languages.sort((a, b) => (a === "en" ? -1 : b === "en" ? 1 : 0));
        launched = await launchBrowser(options.browser);
        say(`taking pictures with ${launched.what}`);
        // The player is in the game: the server's login page has replaced the loading screen.
        await sim.control("hide-loading");
        let place;
        const written = [];
        for (const [width, height] of SIZES) {
            const page = await launched.browser.newPage();
            await page.setViewport({ width, height });
            await page.goto(`${sim.origin}/__sim/panel.html?game`, { waitUntil: "load" });
            const pauseFrame = () => page.frames().find((frame) => /\/pause\/(index\.html)?([?#].*)?$/.test(frame.url()));
            await until(() => pauseFrame() && (sim.status().browsers.pause || {}).ready, "the pause page's load");
            for (const scale of SCALES) {
                for (const language of languages) {
                    await sim.control("preference", { name: "language", value: language });
                    await sim.control("preference", { name: "uiScale", value: String(scale) });
                    await sim.control("close-menu");
                    await delay(100);
                    await sim.control("open-menu");
                    // The page has drawn this opening once its client has the opening's document.
                    const { document: opened } = await sim.control("document");
                    await until(() => pauseFrame().evaluate(() => {
                        const state = typeof TavrinBridge !== "undefined" ? TavrinBridge.lastState() : null;
                        return state ? state.menuGeneration : -1;
                    }).then((seen) => seen >= opened.menuGeneration), "the menu's opening in the page");
                    await delay(SETTLE_MS);
                    if (options.view !== "main") place = await showView(pauseFrame(), options.view, place);
                    const name = `${options.view.replace(/[^A-Za-z0-9_-]+/g, "") || "view"}-${width}x${height}-${scale}-${language}.png`;
                    const file = path.join(out, name);
                    await page.screenshot({ path: file });
                    written.push(file);
                }
            }
            await page.close();
        }
        return written;
    } finally {
        if (launched) await launched.browser.close().catch(() => {});
        await sim.close();
    }
}

async function main() {
    const started = startPageTool("shot", parseArguments, USAGE);
    if ("exit" in started) return started.exit;
    const { options, here, pageDir, shown } = started;
    const out = path.resolve(here, options.out || "shots");
    fs.mkdirSync(out, { recursive: true });
    try {
        const written = await takePictures(options, pageDir, out, (line) => console.log(`shot: ${line}`));
        for (const file of written) console.log(shown(file));
        console.log(`shot: ${written.length} pictures in ${shown(out)}`);
        return 0;
    } catch (error) {
        if (error.code === "EADDRINUSE") console.error("shot: the bridge's port 127.0.0.1:47651 is taken (the simulator or the game is running): stop it and take the pictures again");
        else console.error(`shot: ${error.message}`);
        return error.finding ? 1 : 2;
    }
}

main().then((code) => { process.exitCode = code; });
