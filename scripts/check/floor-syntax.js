// An author's scripts and style sheets against the pages' floor, Chromium 72: JavaScript up to
// ES2018 (eslint with the project's page rules and the compat plugin) and CSS that Chromium 72
// knows (stylelint with the project's configuration). The targets are the project's browserslist,
// handed to both plugins: the author's folder may lie anywhere, outside this package.
"use strict";
const path = require("path");
const espree = require("espree");
const { ESLint } = require("eslint");
const stylelint = require("stylelint");
const { pageLintEntry } = require("./page-rules");

const ROOT = path.resolve(__dirname, "..", "..");
const BROWSERS = require(path.join(ROOT, "package.json")).browserslist;

// Players' games may run Chromium 72, which refuses a whole script for one construct it does not
// know; the pages keep to ES2018 even where Chromium 72 happens to know a newer construct.
const STOPS = "players' games may run Chromium 72, which then runs none of this script";
const FLOOR = "newer than ES2018, which the pages keep to for Chromium 72";
/** What came after ES2018, as the newest parser sees it: [test, what it is, how to write it instead]. */
const NEWER_SYNTAX = [
    [(n) => n.type === "ChainExpression", `optional chaining (a?.b) came in Chromium 80: ${STOPS}`, "write a && a.b"],
    [(n) => n.type === "LogicalExpression" && n.operator === "??", `the ?? operator came in Chromium 80: ${STOPS}`, "write (a !== undefined && a !== null ? a : b)"],
    [(n) => n.type === "AssignmentExpression" && ["||=", "&&=", "??="].includes(n.operator), `logical assignment (||=, &&=, ??=) came in Chromium 85: ${STOPS}`, "write a = a || b"],
    [(n) => n.type === "PrivateIdentifier", `private names (#name) came in Chromium 74: ${STOPS}`, "use an ordinary name"],
    [(n) => n.type === "StaticBlock", `static blocks came in Chromium 94: ${STOPS}`, "run that code after the class"],
    [(n) => n.type === "Literal" && typeof n.raw === "string" && /^[0-9.]/.test(n.raw) && n.raw.includes("_"), `numeric separators (1_000) came in Chromium 75: ${STOPS}`, "write the number without _"],
    [(n) => n.type === "Literal" && n.regex && /[dv]/.test(n.regex.flags), `the regular expression flags d and v came in Chromium 90 and 112: ${STOPS}`, "drop the flag"],
    [(n) => n.type === "PropertyDefinition", `class fields are ${FLOOR}`, "set them in the constructor (this.name = ...)"],
    [(n) => n.type === "Literal" && n.bigint !== undefined, `BigInt literals are ${FLOOR}`, "use an ordinary number"],
    [(n) => n.type === "CatchClause" && n.param === null, `catch without a name (catch {) is ${FLOOR}`, "write catch (error) {"],
    [(n) => n.type === "ImportExpression" || (n.type === "MetaProperty" && n.meta.name === "import"), "import() and import.meta are for modules, and a page's scripts are classic scripts", "load the file with a <script src> tag before this one"],
];

/**
 * CSS that Chromium 72 lacks and the browser data behind the CSS lint does not list:
 * [pattern over a declaration, what it is, the Chromium it came in].
 */
const NEWER_CSS = [
    [/^accent-color$/i, "accent-color", 93],
    [/^aspect-ratio$/i, "aspect-ratio", 88],
    [/^color-scheme$/i, "color-scheme", 81],
    [/^text-underline-offset$/i, "text-underline-offset", 87],
    [/^(translate|scale|rotate)$/i, "the translate, scale and rotate properties", 104],
    [/^text-wrap$/i, "text-wrap", 114],
    [/^overflow(-[xy])?:\s*clip\b/i, "overflow: clip", 90],
    [/:.*\bcolor-mix\(/i, "color-mix()", 111],
];

/** Declarations in `css` that NEWER_CSS lists, with their lines (comments left out). */
function newerCss(css) {
    const text = css.replace(/\/\*[\s\S]*?\*\//g, (comment) => comment.replace(/[^\n]/g, " "));
    const found = [];
    const declaration = /(^|[{;\s])([a-z-]+)\s*:\s*([^;{}]*)/gi;
    for (let match; (match = declaration.exec(text));) {
        const [property, value] = [match[2], match[3]];
        for (const [pattern, what, version] of NEWER_CSS) {
            if (!pattern.test(property) && !pattern.test(`${property}: ${value}`)) continue;
            const line = text.slice(0, match.index + match[1].length).split("\n").length;
            found.push({ line, message: `${what} came in Chromium ${version}: players' games may run Chromium 72, which ignores it; give it a fallback that Chromium 72 knows, or do without it` });
        }
    }
    return found;
}

function walk(node, visit) {
    if (!node || typeof node.type !== "string") return;
    visit(node);
    for (const key of Object.keys(node)) {
        if (key === "loc" || key === "range") continue;
        const child = node[key];
        if (Array.isArray(child)) child.forEach((item) => walk(item, visit));
        else if (child && typeof child.type === "string") walk(child, visit);
    }
}

/** Every construct newer than ES2018 in `code`, or the reason it is no script at all. */
function newerSyntax(code) {
    let tree;
    try {
        tree = espree.parse(code, { ecmaVersion: "latest", sourceType: "script", loc: true });
    } catch (error) {
        const message = /'import' and 'export'/.test(error.message)
            ? "import and export are module syntax, which a classic script cannot have: drop them and load the files with <script src> tags in order, each putting what it shares on window"
            : `this is not JavaScript any browser runs (${error.message}): fix the syntax`;
        return [{ line: error.lineNumber || 1, message }];
    }
    const found = [];
    walk(tree, (node) => {
        for (const [test, what, instead] of NEWER_SYNTAX) {
            if (test(node)) found.push({ line: node.loc.start.line, message: `${what}; ${instead}` });
        }
    });
    return found;
}

function makeEslint(pageDir) {
    // The floor the shipped pages keep to, with the client's and the language files' globals.
    const entry = pageLintEntry({ TavrinBridge: "readonly", TavrinLanguages: "readonly" });
    return new ESLint({
        cwd: pageDir,
        ignore: false,
        overrideConfigFile: true,
        overrideConfig: [{
            files: ["**/*.js", "**/*.html"],
            languageOptions: entry.languageOptions,
            plugins: entry.plugins,
            settings: { browsers: BROWSERS, lintAllEsApis: true },
            rules: { "compat/compat": entry.rules["compat/compat"] },
        }],
    });
}

/**
 * @param {string} pageDir
 * @param {{file: string, code: string, firstLine: number}[]} scripts script files (firstLine 1) and inline scripts
 * @param {{file: string, code: string, firstLine: number}[]} styles style sheets and inline styles
 * @returns {Promise<{file: string, line: number, message: string}[]>}
 */
async function checkFloorSyntax(pageDir, scripts, styles) {
    const findings = [];
    const eslint = makeEslint(pageDir);
    for (const script of scripts) {
        const newer = newerSyntax(script.code);
        for (const found of newer) findings.push({ file: script.file, line: found.line + script.firstLine - 1, message: found.message });
        const [result] = await eslint.lintText(script.code, { filePath: script.file });
        for (const message of result.messages) {
            const line = (message.line || 1) + script.firstLine - 1;
            if (message.fatal) {
                // The newest parser said what it is; eslint's floor only adds "Unexpected token".
                if (!newer.length) findings.push({ file: script.file, line, message: `Chromium 72 cannot parse this (${message.message.replace(/^Parsing error: /, "")}): write it in ES2018` });
            } else {
                findings.push({ file: script.file, line, message: `${message.message.replace(/\.$/, "")}: players' games may run Chromium 72; check for it first (if (...)) or do without it` });
            }
        }
    }

    const config = JSON.parse(JSON.stringify(require(path.join(ROOT, "stylelint.config.js"))));
    const rule = config.rules["plugin/no-unsupported-browser-features"];
    rule[1] = { ...rule[1], browsers: BROWSERS };
    for (const style of styles) {
        for (const found of newerCss(style.code)) findings.push({ file: style.file, line: found.line + style.firstLine - 1, message: found.message });
        const { results } = await stylelint.lint({ code: style.code, codeFilename: style.file, config, configBasedir: ROOT });
        for (const warning of results[0].warnings) {
            const text = warning.text.replace(/\s*\(plugin\/no-unsupported-browser-features\)$/, "");
            findings.push({
                file: style.file,
                line: (warning.line || 1) + style.firstLine - 1,
                message: `${text}: players' games may run Chromium 72, which ignores it; give it a fallback that Chromium 72 knows, or do without it`,
            });
        }
    }
    return findings;
}

module.exports = { checkFloorSyntax, newerSyntax, newerCss };
