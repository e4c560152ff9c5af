#!/usr/bin/env node
// npm run types -- DIR: the pause page's scripts in DIR checked against the bridge client's types
// (lib/tavrin-bridge.d.ts), as an editor with the page's jsconfig.json checks them: TypeScript's own
// check of JavaScript, strict, for Chromium 72's ES2018. Each problem as "file:line: what". Exits
// 1 when it found any, 0 when the scripts are clean, 2 when it could not check.
"use strict";
const fs = require("fs");
const path = require("path");
const { findPageFolder, pageFiles, shownPath } = require("./page-files");

const ROOT = path.resolve(__dirname, "..", "..");
const USAGE = "usage: npm run types -- DIR   (DIR: your pause page's folder, with its index.html)";
const OPTIONS = { target: "ES2018", allowJs: true, checkJs: true, strict: true, noEmit: true, skipLibCheck: true };

/** The client's declarations: beside the page (../lib/) as in the game's cef/, or this copy's own. */
function declarationsFor(pageDir) {
    const beside = path.join(pageDir, "..", "lib", "tavrin-bridge.d.ts");
    return fs.existsSync(beside) ? beside : path.join(ROOT, "pages", "lib", "tavrin-bridge.d.ts");
}

/**
 * @param {string} pageDir
 * @returns {{file: string, line: number, message: string}[]}
 */
function checkTypes(pageDir) {
    const ts = require("typescript");
    const { options, errors } = ts.convertCompilerOptionsFromJson({ ...OPTIONS, lib: ["ES2018", "DOM"] }, pageDir);
    if (errors.length) throw new Error(ts.flattenDiagnosticMessageText(errors[0].messageText, "\n"));
    const scripts = pageFiles(pageDir).filter((file) => /\.js$/i.test(file));
    const program = ts.createProgram([...scripts, declarationsFor(pageDir)], options);
    return ts.getPreEmitDiagnostics(program).map((diagnostic) => {
        const message = ts.flattenDiagnosticMessageText(diagnostic.messageText, " ");
        if (!diagnostic.file) return { file: path.join(pageDir, "index.html"), line: 1, message };
        const { line } = diagnostic.file.getLineAndCharacterOfPosition(diagnostic.start || 0);
        return { file: path.resolve(diagnostic.file.fileName), line: line + 1, message: `${message} (TS${diagnostic.code})` };
    });
}

function main() {
    const args = process.argv.slice(2);
    if (args.includes("--help") || args.includes("-h")) {
        console.log(USAGE);
        return 0;
    }
    if (args.length !== 1 || args[0].startsWith("-")) {
        console.error(USAGE);
        return 2;
    }
    const here = process.env.INIT_CWD || process.cwd();
    const folder = findPageFolder(path.resolve(here, args[0]));
    if (folder.problem) {
        console.error(`types: ${folder.problem}`);
        return 2;
    }
    let findings;
    try {
        findings = checkTypes(folder.pageDir);
    } catch (error) {
        console.error(`types: could not check: ${error.message}`);
        return 2;
    }
    const shown = (file) => shownPath(here, file);
    for (const finding of findings) console.log(`${shown(finding.file)}:${finding.line}: ${finding.message}`);
    const where = shown(folder.pageDir);
    console.log(findings.length ? `types: ${findings.length} problem${findings.length === 1 ? "" : "s"} in ${where}` : `types: ${where}: the scripts agree with the client's types`);
    return findings.length ? 1 : 0;
}

process.exitCode = main();
