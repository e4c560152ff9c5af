// The minimal pause page for page authors (examples/minimal-pause) laid out as its guide tells an
// author to install it: in a folder shaped like a game folder's cef/, as pause/ beside the
// plug-in's lib/ (the bridge client) and lang/ (the language files), which it loads by relative paths.
const fs = require("fs");
const path = require("path");
const { BUILD, ROOT } = require("./game");

const EXAMPLE = path.join(ROOT, "examples", "minimal-pause");

/**
 * Lays the folder out (anew) and returns it: a game's cef/ or the simulator's --pages-from.
 * @param {string} folder
 * @returns {string}
 */
function examplePages(folder = path.join(BUILD, "pages-tests", "example-pages")) {
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    fs.symlinkSync(path.join(ROOT, "pages", "lib"), path.join(folder, "lib"));
    fs.symlinkSync(path.join(ROOT, "pages", "lang"), path.join(folder, "lang"));
    fs.symlinkSync(EXAMPLE, path.join(folder, "pause"));
    return folder;
}

module.exports = { examplePages, EXAMPLE };
