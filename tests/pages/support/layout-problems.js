// What both browsers check of the pause menu's layout, and the backdrop its screenshots are taken over.

// Stands in for the game under the transparent page, so the screenshots show the panel as a player would.
const GAME_BACKDROP = "html { background: linear-gradient(170deg, #3f6384 0%, #d49a5a 48%, #6e5a3e 52%, #2f2a22 100%) !important; }";

// Runs in the page: what is cut off, out of place or on top of something else in the view on screen.
function layoutProblems(view) {
    const problems = [];
    const fits = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 &&
        inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
    const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
        Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
    const shown = (element) => element && element.offsetParent !== null;
    const name = (element) => `${element.className} "${element.textContent.trim().slice(0, 40)}"`;
    const screen = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    const panel = document.getElementById("panel");
    if (!fits(panel.getBoundingClientRect(), screen)) problems.push("the panel leaves the window");
    if (document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth) {
        problems.push("the page scrolls");
    }
    const section = document.getElementById("view-" + view);
    const texts = section.querySelectorAll(".menu-item, .note, .setting-label, .restart-tag, .choice, .toggle, .slider-value, " +
        ".action-label, .slot, .slot-head, .group-title, .button, .footnote");
    for (const element of [document.getElementById("view-title"), ...texts]) {
        if (!shown(element)) continue;
        if (element.scrollWidth > element.clientWidth + 1) problems.push(`cut off: ${name(element)}`);
    }
    // Side by side in one row, or one above the other: never on top of each other.
    const groups = [
        [document.querySelector(".brand"), document.getElementById("view-title")],
        [...section.querySelectorAll(".menu-item")],
        ...[...section.querySelectorAll(".setting-row")].map((row) =>
            [row.querySelector(".setting-label"), ...row.querySelectorAll(".slider, .slider-value, .toggle, .choice")]),
        ...[...section.querySelectorAll(".binding-row, .bindings-head")].map((row) => [...row.children]),
        [...section.querySelectorAll(".view-footer > *")],
    ];
    for (const group of groups) {
        const visible = group.filter(shown);
        visible.forEach((a, i) => visible.slice(i + 1).forEach((b) => {
            if (!a.contains(b) && overlap(a.getBoundingClientRect(), b.getBoundingClientRect())) problems.push(`on top of each other: ${name(a)} and ${name(b)}`);
        }));
    }
    if (view === "main") {
        if (panel.scrollHeight > panel.clientHeight + 1) problems.push("the main view overflows its panel");
        for (const item of section.querySelectorAll(".menu-item")) {
            if (!fits(item.getBoundingClientRect(), panel.getBoundingClientRect())) problems.push(`outside the panel: ${item.textContent}`);
        }
    } else {
        for (const fixed of [document.getElementById("view-title"), section.querySelector(".view-footer")]) {
            if (!fits(fixed.getBoundingClientRect(), panel.getBoundingClientRect())) problems.push(`outside the panel: ${fixed.className}`);
        }
    }
    if (view === "controls") {
        const heads = section.querySelectorAll(".slot-head");
        const slots = section.querySelector(".binding-row").querySelectorAll(".slot");
        heads.forEach((head, index) => {
            const a = head.getBoundingClientRect();
            const b = slots[index].getBoundingClientRect();
            if (Math.abs((a.left + a.right) / 2 - (b.left + b.right) / 2) > 3) problems.push(`column ${index} head is not over its slots`);
        });
    }
    return problems;
}

module.exports = { layoutProblems, GAME_BACKDROP };
