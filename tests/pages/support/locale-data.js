// The standard locale data the language files' formats are checked against: quotation marks from
// the Unicode CLDR's own files (Debian's unicode-cldr-core, which scripts/setup.sh installs), and
// numbers and percentages from Node's Intl (its ICU carries a recent CLDR). Intl has no quotation
// marks, hence the files.
const fs = require("fs");
const path = require("path");

const CLDR = process.env.TAVRIN_CLDR || "/usr/share/unicode/cldr/common";

function cldrFile(...parts) {
    const file = path.join(CLDR, ...parts);
    if (!fs.existsSync(path.join(CLDR, "main", "root.xml"))) {
        throw new Error(`The Unicode CLDR's data is missing (${CLDR}): run scripts/setup.sh (Debian's unicode-cldr-core)`);
    }
    return fs.existsSync(file) ? fs.readFileSync(file, "utf8") : null;
}

let parents = null;
/** The parent of a CLDR locale id ("es_MX" -> "es_419" -> "es" -> "root"). */
function parentOf(id) {
    if (!parents) {
        parents = {};
        const supplemental = cldrFile("supplemental", "supplementalData.xml") || "";
        for (const match of supplemental.matchAll(/<parentLocale parent="([^"]+)" locales="([^"]+)"/g)) {
            for (const child of match[2].split(/\s+/)) parents[child] = match[1];
        }
    }
    if (parents[id]) return parents[id];
    const cut = id.lastIndexOf("_");
    return cut < 0 ? (id === "root" ? null : "root") : id.slice(0, cut);
}

/** One element's text of a locale's main file, inherited from its parents where it has none. */
function inherited(locale, element) {
    for (let id = locale.replace(/-/g, "_"); id; id = parentOf(id)) {
        const source = cldrFile("main", `${id}.xml`);
        const match = source && new RegExp(`<${element}>([^<]*)</${element}>`).exec(source);
        if (match) return match[1];
    }
    return null;
}

/** The locale's quotation marks: { start, end, alternateStart, alternateEnd }. */
function quotationMarks(locale) {
    return {
        start: inherited(locale, "quotationStart"),
        end: inherited(locale, "quotationEnd"),
        alternateStart: inherited(locale, "alternateQuotationStart"),
        alternateEnd: inherited(locale, "alternateQuotationEnd"),
    };
}

/** The locale's percentage of `value` (85 -> "85%", "85 %"), and its way of writing 1.5, by Node's Intl. */
function numberFormats(locale) {
    return {
        percent: (value) => new Intl.NumberFormat(locale, { style: "percent" }).format(value / 100),
        decimal: new Intl.NumberFormat(locale).format(1.5),
    };
}

module.exports = { quotationMarks, numberFormats, CLDR };
