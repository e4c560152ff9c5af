// The page authors' guide (docs/pages.md) against what it describes: its snippets are the example
// page's own lines, and the places it lists for the pause page are the plug-in's, in its order.
const fs = require("fs");
const path = require("path");
const { test, expect } = require("./support/fixtures");
const { EXAMPLE } = require("./support/example-pages");

const ROOT = path.join(__dirname, "..", "..");
const GUIDE = fs.readFileSync(path.join(ROOT, "docs", "pages.md"), "utf8");
/** The lines of a text with their indentation taken off, blank lines left out. */
const linesOf = (text) => text.split("\n").map((line) => line.trim()).filter(Boolean);

test.describe("the page authors' guide", () => {
    test("quotes every HTML and script snippet from the example page", () => {
        const sources = fs.readdirSync(EXAMPLE).map((name) => linesOf(fs.readFileSync(path.join(EXAMPLE, name), "utf8")));
        const snippets = [...GUIDE.matchAll(/```(?:js|html)\n([\s\S]*?)```/g)].map((match) => linesOf(match[1]));
        expect(snippets.length).toBeGreaterThan(0);
        const quoted = (snippet) => sources.some((source) =>
            source.some((_, start) => snippet.every((line, i) => source[start + i] === line)));
        expect(snippets.filter((snippet) => !quoted(snippet)).map((snippet) => snippet.join("\n"))).toEqual([]);
    });

    test("lists the places the plug-in looks for the pause page, in its order, and its fallback", () => {
        const source = fs.readFileSync(path.join(ROOT, "src", "screens", "page_locations.cpp"), "utf8");
        const table = /PAUSE_PAGE_CANDIDATES\[\] = \{([\s\S]*?)\};/.exec(source)[1];
        const candidates = [...table.matchAll(/L"\\\\([^"]+)"/g)].map((match) => match[1].replace(/\\\\/g, "\\"));
        const listed = [...GUIDE.matchAll(/^\d+\. `([^`]+)`$/gm)].map((match) => match[1]);
        expect(listed).toEqual(candidates);
        expect(source).toContain('LOCAL_PAGE_ORIGIN "/pause/index.html"');
        expect(GUIDE).toContain("`http://tavrinui/pause/index.html`");
    });
});
