#!/usr/bin/env node
// npm run check -- DIR [--no-browser]: the page author's doctor. Checks the pause page in DIR (the
// folder with its index.html, or a folder laid out like the game's cef/ with the page in pause/)
// for what would fail in players' games, and says each problem as "file:line: what to do". Exits
// 1 when it found any, 0 when the page is clean, 2 when it could not check.
"use strict";
const fs = require("fs");
const path = require("path");
const { pageFiles, scriptsOf, stylesOf, startPageTool } = require("./page-files");
const { checkPageMarkup } = require("./page-markup");
const { checkRemoteResources } = require("./remote-resources");
const { loadCatalogue } = require("./catalogue");
const { checkKnownNames } = require("./known-names");
const { checkFloorSyntax } = require("./floor-syntax");
const { loadInFloorBrowser } = require("./floor-load");

const USAGE = "usage: npm run check -- DIR [--no-browser]   (DIR: your pause page's folder, with its index.html)";

function parseArguments(args) {
    const options = { dir: null, browser: true };
    for (const arg of args) {
        if (arg === "--no-browser") options.browser = false;
        else if (arg === "--help" || arg === "-h") return null;
        else if (arg.startsWith("-") || options.dir !== null) throw new Error(`unknown argument: ${arg}\n${USAGE}`);
        else options.dir = arg;
    }
    if (options.dir === null) throw new Error(USAGE);
    return options;
}

/** Every check that reads the files, in the order an author fixes things. */
async function checkFiles(pageDir) {
    const files = pageFiles(pageDir);
    const scripts = [];
    const styles = [];
    const findings = [];
    for (const file of files) {
        const text = fs.readFileSync(file, "utf8");
        findings.push(...checkRemoteResources(file, text));
        if (/\.js$/i.test(file)) scripts.push({ file, code: text, firstLine: 1 });
        else if (/\.css$/i.test(file)) styles.push({ file, code: text, firstLine: 1 });
        else {
            for (const script of scriptsOf(text)) if (script.attributes.src === undefined && script.code.trim()) scripts.push({ file, code: script.code, firstLine: script.codeLine });
            for (const style of stylesOf(text)) styles.push({ file, code: style.code, firstLine: style.codeLine });
        }
    }
    const catalogue = loadCatalogue();
    const index = path.join(pageDir, "index.html");
    findings.push(...checkPageMarkup(index, fs.readFileSync(index, "utf8"), catalogue.authorMessage));
    findings.push(...await checkFloorSyntax(pageDir, scripts, styles));
    for (const script of scripts) findings.push(...checkKnownNames(script.file, script.code, catalogue, script.firstLine));
    return findings;
}

async function main() {
    const started = startPageTool("check", parseArguments, USAGE);
    if ("exit" in started) return started.exit;
    const { options, pageDir, shown } = started;

    const findings = await checkFiles(pageDir);
    let skipped = "asked for by --no-browser";
    if (options.browser) {
        const loaded = await loadInFloorBrowser(pageDir, loadCatalogue().authorPrefix, (line) => console.log(`check: ${line}`));
        skipped = loaded.skipped || null;
        // A line the files' checks already reported (a syntax error) is said once.
        const known = new Set(findings.map((finding) => `${finding.file}:${finding.line}`));
        for (const finding of loaded.findings || []) if (!known.has(`${finding.file}:${finding.line}`)) findings.push(finding);
    }

    const lines = [...new Set(findings
        .sort((a, b) => (a.file === b.file ? a.line - b.line : a.file < b.file ? -1 : 1))
        .map((finding) => `${shown(finding.file)}:${finding.line}: ${finding.message}`))];
    for (const line of lines) console.log(line);
    if (skipped) console.log(`check: the load in Chromium 72 was skipped: ${skipped}`);
    const where = shown(pageDir);
    console.log(lines.length ? `check: ${lines.length} problem${lines.length === 1 ? "" : "s"} in ${where}` : `check: ${where}: no problems found`);
    return lines.length ? 1 : 0;
}

if (require.main === module) {
    main().then((code) => {
        process.exitCode = code;
    }, (error) => {
        console.error(`check: could not finish: ${error.stack || error.message}`);
        process.exitCode = 2;
    });
}

module.exports = { checkFiles };
