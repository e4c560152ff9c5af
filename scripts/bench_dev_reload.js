#!/usr/bin/env node
// Benchmark of the live dev loop (run.sh dev): from a saved page to the reloaded page on the game
// window. The real plug-in runs in the game-shaped process with the browser side, the pause menu
// open; the pause page's style sheet in a copy of the pages is saved SAVES times, each time the
// clock runs from just before the write until the game window shows the reloaded page.
//
// Usage: bench_dev_reload.js BUILD RESULT.json [SAVES]   (scripts/bench.sh runs it)
const fs = require("fs");
const os = require("os");
const path = require("path");
const { Game, sleep, ROOT } = require("../gamehost/runner/game");
const { DevLoop } = require("../gamehost/runner/dev-loop");
const { endOnSignals } = require("../gamehost/runner/ending");

const SAVE_TIMEOUT_MS = 20000;
const BETWEEN_SAVES_MS = 400;

function median(sorted) {
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function percentile(sorted, fraction) {
    return sorted[Math.min(sorted.length - 1, Math.ceil(fraction * sorted.length) - 1)];
}

async function main() {
    const [build, resultFile, savesArgument] = process.argv.slice(2);
    if (!build || !resultFile) throw new Error("usage: bench_dev_reload.js BUILD RESULT.json [SAVES]");
    const saves = Number(savesArgument) || 10;
    const temp = fs.mkdtempSync(path.join(os.tmpdir(), "tavrin-bench-dev-"));
    const pages = path.join(temp, "pages");
    fs.cpSync(path.join(ROOT, "pages"), pages, { recursive: true });
    const folder = path.join(path.resolve(build), "bench", "dev-reload");
    const game = await Game.start(folder, { build: path.resolve(build), pagesFrom: pages, switches: ["--fresh"],
        browserSide: { serve: pages, live: true } });
    const samples = [];
    let loop = null;
    try {
        let reloaded = () => undefined;
        loop = new DevLoop({ pages, folder, game: () => game, say: () => undefined });
        loop.onReloaded((report) => reloaded(report));
        // In game with the menu open: the loading screen has gone (its time-out), the HUD is under the menu.
        for (const line of ["clock +61000", "expect browser loading hidden within 10000",
            "http /action?name=enable_esc", "press ESC", "expect state menuOpen=true within 10000",
            'expect page pause shows "Continue" within 10000']) {
            await game.send(line);
        }
        const styles = path.join(pages, "pause", "pause.css");
        const original = fs.readFileSync(styles, "utf8");
        for (let save = 1; save <= saves; save++) {
            const shown = new Promise((resolve, reject) => {
                reloaded = resolve;
                setTimeout(() => reject(new Error(`save ${save}: the page was not reloaded within ${SAVE_TIMEOUT_MS} ms`)), SAVE_TIMEOUT_MS);
            });
            const savedAt = Date.now();
            fs.writeFileSync(styles, `${original}\n/* save ${save} */\n`);
            const report = await shown;
            if (!report.pages.includes("pause")) throw new Error(`save ${save} reloaded ${report.pages.join(", ") || "nothing"}`);
            samples.push(report.shownAt - savedAt);
            await sleep(BETWEEN_SAVES_MS);
        }
        await game.send("expect state menuOpen=true");
    } finally {
        if (loop) loop.close();
        await game.close();
        fs.rmSync(temp, { recursive: true, force: true });
    }
    const sorted = [...samples].sort((a, b) => a - b);
    const result = { saves, samples_ms: samples, median_ms: median(sorted), p99_ms: percentile(sorted, 0.99) };
    fs.writeFileSync(resultFile, JSON.stringify(result, null, 1));
    console.log(JSON.stringify(result));
}

// Ended from outside, the game and its browser side end with the benchmark.
endOnSignals();
main().then(() => process.exit(0), (error) => {
    console.error(`bench_dev_reload: ${error.message}`);
    process.exit(1);
});
