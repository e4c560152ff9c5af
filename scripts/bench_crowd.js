#!/usr/bin/env node
// The bridge with a crowd of slow clients: a tool's GET /state round trip (p99) while 32 clients
// send their request one byte a second and 48 connect and send nothing, each connecting again as
// soon as its connection is closed, against the same round trip with nothing else open. Both in
// one run of the runnable host with the real plug-in, in alternating rounds, so that machine noise
// hits both. Everything goes to 127.0.0.1, and the run ends by itself: a fixed number of requests,
// rounds bounded in time, and a crowd (a child process) that ends when told, when this process
// goes, or after CROWD_LIMIT_MS at the latest.
//
// Usage: node scripts/bench_crowd.js OUT.json   (scripts/bench.sh runs it; ./scripts/bench.sh --crowd alone)
//   TAVRIN_BUILD          the build folder whose gamehost/ holds the game (scripts/bench.sh: build-release)
//   BENCH_CROWD_REQUESTS  round trips in each round of each kind (default 150; 3 rounds)
"use strict";
const fs = require("fs");
const net = require("net");
const path = require("path");
const { fork } = require("child_process");

const PORT = 47651;
const HOST = "127.0.0.1";
const TOOL_REQUEST = `GET /state HTTP/1.1\r\nHost: ${HOST}:${PORT}\r\nX-TavrinUI-Client: bench\r\n\r\n`;
const TRICKLERS = 32;
const SILENT = 48;
const ROUNDS = 3;
// A crowded round lasts at least this long, so that it spans the bridge's 3 s limit on a request's
// arrival twice over: the crowd's connections are cut and made again while the tool measures.
const CROWDED_ROUND_MS = 7000;
const ROUND_LIMIT_MS = 60000;
const ROUND_TRIP_LIMIT_MS = 10000;
const CROWD_LIMIT_MS = 120000;
// Each crowd member connects at most this many times: a bridge that closes the connections it has
// no room for at once makes the members beyond its room connect about a hundred times a second,
// and the count stays bounded all the same.
const CONNECTIONS_PER_MEMBER = 5000;
const REFUSED_RETRY_MS = 100;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** One tool request on a connection of its own; resolves with its time in ms and the status. */
function roundTrip() {
    return new Promise((resolve, reject) => {
        const started = process.hrtime.bigint();
        const socket = net.connect({ host: HOST, port: PORT });
        let answer = "";
        const timer = setTimeout(() => socket.destroy(new Error("no answer")), ROUND_TRIP_LIMIT_MS);
        socket.setEncoding("latin1");
        socket.on("connect", () => socket.write(TOOL_REQUEST));
        socket.on("data", (chunk) => { answer += chunk; });
        socket.on("error", (error) => { clearTimeout(timer); reject(error); });
        socket.on("close", () => {
            clearTimeout(timer);
            const status = Number((/^HTTP\/1\.[01] (\d{3})/.exec(answer) || [])[1] || 0);
            resolve({ ms: Number(process.hrtime.bigint() - started) / 1e6, status });
        });
    });
}

function stats(times) {
    const sorted = [...times].sort((a, b) => a - b);
    return {
        count: sorted.length,
        median_ms: sorted[Math.floor(sorted.length / 2)],
        p99_ms: sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 99 / 100))],
        max_ms: sorted[sorted.length - 1],
    };
}

/** The crowd, in a process of its own: the tool's timings are not taken in its event loop. */
function runCrowd() {
    const counts = { connections: 0, refused: 0, closedByBridge: 0, answers: {}, membersAtTheirLimit: 0 };
    const members = [];
    let stopping = false;
    const request = Buffer.from(`GET /state HTTP/1.1\r\nHost: ${HOST}:${PORT}\r\nX-TavrinUI-Client: bench-crowd\r\n\r\n`, "latin1");

    function member(trickles) {
        const self = { socket: null, timer: null, made: 0 };
        const connect = () => {
            if (stopping) return;
            if (self.made >= CONNECTIONS_PER_MEMBER) {
                counts.membersAtTheirLimit++;
                return;
            }
            self.made++;
            counts.connections++;
            let sent = 0;
            let answer = "";
            let connected = false;
            const socket = net.connect({ host: HOST, port: PORT });
            self.socket = socket;
            socket.setEncoding("latin1");
            socket.on("connect", () => {
                connected = true;
                if (!trickles) return;
                self.timer = setInterval(() => {
                    if (sent < request.length) socket.write(request.subarray(sent, ++sent));
                }, 1000);
            });
            socket.on("data", (chunk) => { answer += chunk; });
            socket.on("error", () => {});
            socket.on("close", () => {
                clearInterval(self.timer);
                if (!connected) counts.refused++;
                else counts.closedByBridge++;
                const status = (/^HTTP\/1\.[01] (\d{3})/.exec(answer) || [])[1] || "none";
                if (connected) counts.answers[status] = (counts.answers[status] || 0) + 1;
                if (connected) setImmediate(connect);
                else setTimeout(connect, REFUSED_RETRY_MS);
            });
        };
        connect();
        return self;
    }

    const stop = () => {
        if (stopping) return;
        stopping = true;
        for (const one of members) {
            clearInterval(one.timer);
            if (one.socket) one.socket.destroy();
        }
        // Counted before the connections closed here end: only the bridge's closings are in it.
        const report = { ...counts, answers: { ...counts.answers } };
        if (process.send) process.send(report, () => process.exit(0));
        else process.exit(0);
    };
    process.on("message", (message) => { if (message === "stop") stop(); });
    process.on("disconnect", () => process.exit(0));
    setTimeout(stop, CROWD_LIMIT_MS).unref();
    for (let i = 0; i < TRICKLERS; i++) members.push(member(true));
    for (let i = 0; i < SILENT; i++) members.push(member(false));
    process.send("started");
}

/** Starts the crowd; resolves with a function that stops it and resolves with its counts. */
function startCrowd() {
    return new Promise((resolve, reject) => {
        const child = fork(__filename, ["--crowd"], { stdio: ["ignore", "inherit", "inherit", "ipc"] });
        let report = null;
        child.on("message", (message) => {
            if (message === "started") {
                resolve(() => new Promise((done) => {
                    child.once("exit", () => done(report));
                    child.send("stop");
                }));
            } else {
                report = message;
            }
        });
        child.once("error", reject);
    });
}

/** Tool round trips until `count` are done and `minMs` has passed (bounded by ROUND_LIMIT_MS). */
async function measure(count, minMs, into, failures) {
    const started = Date.now();
    let done = 0;
    while ((done < count || Date.now() - started < minMs) && Date.now() - started < ROUND_LIMIT_MS) {
        try {
            const { ms, status } = await roundTrip();
            if (status === 200) into.push(ms);
            else failures[status] = (failures[status] || 0) + 1;
        } catch (error) {
            failures[error.message] = (failures[error.message] || 0) + 1;
        }
        done++;
    }
}

async function main(outFile) {
    const { Game, BUILD, portTaken } = require("../tests/pages/support/game");
    const perRound = Number(process.env.BENCH_CROWD_REQUESTS || 150);
    const quiet = [];
    const crowded = [];
    const failures = { quiet: {}, crowded: {} };
    const crowds = [];
    let game = null;
    let result;
    try {
        if (await portTaken(PORT)) throw new Error(`127.0.0.1:${PORT} is taken`);
        game = await Game.start(path.join(BUILD, "bench", "crowd-game"));
        for (let i = 0; i < 20; i++) await roundTrip(); // warm-up
        for (let round = 0; round < ROUNDS; round++) {
            await measure(perRound, 0, quiet, failures.quiet);
            const stop = await startCrowd();
            try {
                await sleep(3500); // past the bridge's first cuts: the crowd is in its steady churn
                await measure(perRound, CROWDED_ROUND_MS, crowded, failures.crowded);
            } finally {
                crowds.push(await stop());
            }
        }
        const alone = stats(quiet);
        const busy = stats(crowded);
        result = {
            alone, crowded: busy, ratio_p99: busy.p99_ms / alone.p99_ms, failures,
            crowd: { tricklers: TRICKLERS, silent: SILENT, rounds: crowds },
            game_running: !game.ended,
        };
    } catch (error) {
        result = { error: error.message };
    } finally {
        if (game) await game.close();
    }
    fs.writeFileSync(outFile, JSON.stringify(result, null, 1));
    if (result.error) {
        console.error(`bench_crowd: ${result.error}`);
        return 1;
    }
    console.error(`bench_crowd: /state p99 ${result.alone.p99_ms.toFixed(2)} ms alone, ${result.crowded.p99_ms.toFixed(2)} ms ` +
        `with the crowd (x${result.ratio_p99.toFixed(2)})`);
    return 0;
}

if (process.argv[2] === "--crowd") {
    runCrowd();
} else if (require.main === module) {
    if (!process.argv[2]) {
        console.error("usage: node scripts/bench_crowd.js OUT.json");
        process.exit(2);
    }
    // Ended from outside, the game ends with the benchmark (the crowd's members go with their parent).
    require("../gamehost/runner/ending").endOnSignals();
    main(process.argv[2]).then((code) => process.exit(code), (error) => {
        console.error(error);
        process.exit(1);
    });
}
