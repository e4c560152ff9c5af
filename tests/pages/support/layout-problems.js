// What both browsers check of the pause menu's layout, and the backdrop its screenshots are taken over.

// Stands in for the game under the transparent page, so the screenshots show the panel as a player would.
const GAME_BACKDROP = "html { background: linear-gradient(170deg, #3f6384 0%, #d49a5a 48%, #6e5a3e 52%, #2f2a22 100%) !important; }";

// Runs in the page: what is cut off, out of place or on top of something else in the view on screen,
// in the message line under it and in the dialog or key prompt open over it; every place meant
// for one line (marked data-one-line) whose text takes two, is cut off or leaves its box; and every
// text that takes more lines than its place allows (data-max-lines).
// Self-contained: it is sent to the browser as it is.
function layoutProblems(view) {
    const problems = [];
    const fits = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 &&
        inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
    const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
        Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
    const shown = (element) => !!element && element.offsetParent !== null;
    const name = (element) => `${element.className || element.id} "${element.textContent.trim().slice(0, 40)}"`;
    const box = (element) => element.getBoundingClientRect();
    const screen = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    const notOnTop = (group) => {
        const visible = group.filter(shown);
        visible.forEach((a, i) => visible.slice(i + 1).forEach((b) => {
            if (!a.contains(b) && overlap(box(a), box(b))) problems.push(`on top of each other: ${name(a)} and ${name(b)}`);
        }));
    };
    const notCut = (elements) => {
        for (const element of elements) {
            if (shown(element) && element.scrollWidth > element.clientWidth + 1) problems.push(`cut off: ${name(element)}`);
        }
    };
    // The lines a text takes: its pieces' boxes, two pieces on one line where they share most of their height.
    const lineCount = (element) => {
        const rects = [];
        const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            if (!node.textContent.trim()) continue;
            const range = document.createRange();
            range.selectNodeContents(node);
            for (const rect of Array.from(range.getClientRects())) if (rect.width > 0.5) rects.push(rect);
        }
        const lines = [];
        for (const rect of rects) {
            const line = lines.find((other) => Math.min(other.bottom, rect.bottom) - Math.max(other.top, rect.top) >
                0.5 * Math.min(other.bottom - other.top, rect.bottom - rect.top));
            if (line) {
                line.top = Math.min(line.top, rect.top);
                line.bottom = Math.max(line.bottom, rect.bottom);
            } else {
                lines.push({ top: rect.top, bottom: rect.bottom });
            }
        }
        return lines.length;
    };
    // Within its row of a list (which may be scrolled out of sight), or else within the frame.
    const oneLine = (root, frame) => {
        for (const element of root.querySelectorAll("[data-one-line]")) {
            if (!shown(element)) continue;
            const lines = lineCount(element);
            if (lines > 1) problems.push(`${lines} lines where one is meant: ${name(element)}`);
            if (element.scrollWidth > element.clientWidth + 1) problems.push(`cut off: ${name(element)}`);
            const row = element.parentElement.closest(".setting-row, .binding-row, .bindings-head, .settings-group, .bindings-group");
            const rowBox = row ? box(row) : null;
            const outer = rowBox ? { left: rowBox.left, right: rowBox.right, top: rowBox.top, bottom: rowBox.bottom } : frame;
            if (!fits(box(element), outer)) problems.push(`out of its box: ${name(element)}`);
        }
    };

    const panel = document.getElementById("panel");
    const panelBox = box(panel);
    if (!fits(panelBox, screen)) problems.push("the panel leaves the window");
    if (document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth) {
        problems.push("the page scrolls");
    }
    const section = document.getElementById("view-" + view);
    const message = document.getElementById("message-line");
    notCut([document.getElementById("view-title"), message, ...section.querySelectorAll(".menu-item, .note, .setting-label, " +
        ".restart-tag, .choice, .toggle, .slider-value, .action-label, .slot, .slot-head, .group-title, .button, .footnote")]);
    // Side by side in one row, or one above the other: never on top of each other.
    [
        [document.querySelector(".brand"), document.getElementById("view-title")],
        [...section.querySelectorAll(".menu-item"), section.querySelector(".note")],
        ...[...section.querySelectorAll(".setting-row")].map((row) =>
            [row.querySelector(".setting-label"), ...row.querySelectorAll(".slider, .slider-value, .toggle, .choice")]),
        ...[...section.querySelectorAll(".binding-row, .bindings-head")].map((row) => [...row.children]),
        [...section.querySelectorAll(".view-footer > *")],
        [section, message],
    ].forEach(notOnTop);
    if (shown(message) && !fits(box(message), panelBox)) problems.push("outside the panel: the message line");
    if (view === "main") {
        if (panel.scrollHeight > panel.clientHeight + 1) problems.push("the main view overflows its panel");
        for (const item of section.querySelectorAll(".menu-item, .note")) {
            if (shown(item) && !fits(box(item), panelBox)) problems.push(`outside the panel: ${name(item)}`);
        }
    } else {
        for (const fixed of [document.getElementById("view-title"), section.querySelector(".view-footer")]) {
            if (!fits(box(fixed), panelBox)) problems.push(`outside the panel: ${fixed.className}`);
        }
    }
    // A message, a prompt or a question's text takes no more lines than its place has (data-max-lines).
    for (const element of document.querySelectorAll("[data-max-lines]")) {
        const most = Number(element.getAttribute("data-max-lines"));
        const lines = shown(element) ? lineCount(element) : 0;
        if (lines > most) problems.push(`${lines} lines where ${most} at most are meant: ${name(element)}`);
    }
    oneLine(document.querySelector(".panel-header"), panelBox);
    oneLine(section, panelBox);
    // The rows of a list lie within its width.
    for (const row of section.querySelectorAll(".setting-row, .binding-row, .bindings-head")) {
        const list = box(row.closest(".view-body"));
        const rowBox = box(row);
        if (rowBox.left < list.left - 0.5 || rowBox.right > list.right + 0.5) problems.push(`wider than its list: ${name(row)}`);
    }
    if (view === "controls") {
        const heads = section.querySelectorAll(".slot-head");
        const slots = section.querySelector(".binding-row").querySelectorAll(".slot");
        heads.forEach((head, index) => {
            const a = box(head);
            const b = box(slots[index]);
            if (Math.abs((a.left + a.right) / 2 - (b.left + b.right) / 2) > 3) problems.push(`column ${index} head is not over its slots`);
        });
    }
    // A question or a key prompt over the view: inside the window, nothing cut off or on top of another.
    for (const overlay of document.querySelectorAll(".overlay")) {
        if (!shown(overlay.firstElementChild)) continue;
        const dialogBox = overlay.firstElementChild;
        const frame = box(dialogBox);
        if (!fits(frame, screen)) problems.push(`leaves the window: ${dialogBox.className}`);
        const parts = [...dialogBox.children];
        notCut(parts);
        notOnTop(parts);
        notOnTop([...dialogBox.querySelectorAll(".button")]);
        for (const part of parts) if (!fits(box(part), frame)) problems.push(`out of its box: ${name(part)}`);
        oneLine(dialogBox, frame);
    }
    return problems;
}

// Runs in the HUD: its notice inside the window, nothing of it cut off, and clear of the clock.
function hudProblems() {
    const problems = [];
    const notice = document.getElementById("notice");
    const clock = document.getElementById("clock").getBoundingClientRect();
    const box = notice.getBoundingClientRect();
    if (notice.hidden) problems.push("no notice");
    if (box.left < -0.5 || box.top < -0.5 || box.right > innerWidth + 0.5 || box.bottom > innerHeight + 0.5) problems.push("the notice leaves the window");
    if (notice.scrollWidth > notice.clientWidth + 1 || notice.scrollHeight > notice.clientHeight + 1) problems.push("the notice is cut off");
    if (Math.min(box.right, clock.right) > Math.max(box.left, clock.left) && Math.min(box.bottom, clock.bottom) > Math.max(box.top, clock.top)) {
        problems.push("the notice is on top of the clock");
    }
    return problems;
}

module.exports = { layoutProblems, hudProblems, GAME_BACKDROP };
