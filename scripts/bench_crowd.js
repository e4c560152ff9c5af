#!/usr/bin/env node
// The bridge with a crowd of clients: a tool's GET /state round trip (p99) with a crowd open,
// against the same round trip with nothing else open. Three crowds, one after the other, each
// member connecting again as soon as its connection is closed:
//   slow:   32 clients send their request one byte a second, 48 connect and send nothing;
//   idle:   200 clients connect and send nothing;
//   bodies: 16 clients post a 50 MB body as fast as the bridge takes it.
// Each in one run of the runnable host with the real plug-in, quiet and crowded rounds
// alternating, so that machine noise hits both. Everything goes to 127.0.0.1, and the run ends by
// itself: a fixed number of requests, rounds bounded in time, and a crowd (a child process) that
// ends when told, when this process goes, or after CROWD_LIMIT_MS at the latest.
//
// Usage: node scripts/bench_crowd.js OUT.json   (scripts/bench.sh runs it; ./scripts/bench.sh --crowd alone)
//   TAVRIN_BUILD          the build folder whose gamehost/ holds the game (scripts/bench.sh: build-release)
//   BENCH_CROWD_REQUESTS  round trips in each round of each kind (default 150; 3 rounds)
//   BENCH_CROWDS          which crowds, by name, comma-separated (default slow,idle,bodies)
"use strict";
const fs = require("fs");
const net = require("net");
const path = require("path");
const { fork } = require("child_process");

const PORT = 47651;
const HOST = "127.0.0.1";
const TOOL_REQUEST = `GET /state HTTP/1.1\r\nHost: ${HOST}:${PORT}\r\nX-TavrinUI-Client: bench\r\n\r\n`;
const CROWDS = {
    slow: { row: "bridge /state, 80 slow clients open", tricklers: 32, silent: 48, posters: 0 },
    idle: { row: "bridge /state, 200 idle clients open", tricklers: 0, silent: 200, posters: 0 },
    bodies: { row: "bridge /state, 16 clients posting 50 MB", tricklers: 0, silent: 0, posters: 16 },
};
const BODY_BYTES = 50 * 1024 * 1024;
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
function runCrowd(kind) {
    const counts = { connections: 0, refused: 0, closedByBridge: 0, answers: {}, membersAtTheirLimit: 0 };
    const members = [];
    let stopping = false;
    const request = Buffer.from(`GET /state HTTP/1.1\r\nHost: ${HOST}:${PORT}\r\nX-TavrinUI-Client: bench-crowd\r\n\r\n`, "latin1");
    const post = Buffer.from(`POST /state HTTP/1.1\r\nHost: ${HOST}:${PORT}\r\nX-TavrinUI-Client: bench-crowd\r\n` +
        `Content-Length: ${BODY_BYTES}\r\n\r\n`, "latin1");
    const bodyPiece = Buffer.alloc(1024 * 1024, "b");

    /** Writes the request and its whole body, as fast as the socket takes it. */
    function postBody(socket) {
        let left = BODY_BYTES;
        socket.write(post);
        const more = () => {
            while (left > 0 && !socket.destroyed) {
                const piece = left >= bodyPiece.length ? bodyPiece : bodyPiece.subarray(0, left);
                left -= piece.length;
                if (!socket.write(piece)) {
                    socket.once("drain", more);
                    return;
                }
            }
        };
        more();
    }

    function member(trickles, posts) {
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
                if (posts) postBody(socket);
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
    for (let i = 0; i < kind.tricklers; i++) members.push(member(true, false));
    for (let i = 0; i < kind.silent; i++) members.push(member(false, false));
    for (let i = 0; i < kind.posters; i++) members.push(member(false, true));
    process.send("started");
}

/** Starts the crowd; resolves with a function that stops it and resolves with its counts. */
function startCrowd(name) {
    return new Promise((resolve, reject) => {
        const child = fork(__filename, ["--crowd", name], { stdio: ["ignore", "inherit", "inherit", "ipc"] });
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

/** One crowd's quiet and crowded rounds, alternating. */
async function measureCrowd(name, perRound) {
    const kind = CROWDS[name];
    const quiet = [];
    const crowded = [];
    const failures = { quiet: {}, crowded: {} };
    const crowds = [];
    for (let round = 0; round < ROUNDS; round++) {
        await measure(perRound, 0, quiet, failures.quiet);
        const stop = await startCrowd(name);
        try {
            await sleep(3500); // past the bridge's first cuts: the crowd is in its steady churn
            await measure(perRound, CROWDED_ROUND_MS, crowded, failures.crowded);
        } finally {
            crowds.push(await stop());
        }
        await sleep(1500); // what the bridge still holds of the crowd goes before the quiet round
    }
    const alone = stats(quiet);
    const busy = stats(crowded);
    return {
        name, row: kind.row, alone, crowded: busy, ratio_p99: busy.p99_ms / alone.p99_ms, failures,
        crowd: { tricklers: kind.tricklers, silent: kind.silent, posters: kind.posters, rounds: crowds },
    };
}

async function main(outFile) {
    const { Game, BUILD, portTaken } = require("../tests/pages/support/game");
    const perRound = Number(process.env.BENCH_CROWD_REQUESTS || 150);
    const names = (process.env.BENCH_CROWDS || Object.keys(CROWDS).join(",")).split(",").filter(Boolean);
    let game = null;
    let result;
    try {
        for (const name of names) if (!CROWDS[name]) throw new Error(`no crowd named ${name}`);
        if (await portTaken(PORT)) throw new Error(`127.0.0.1:${PORT} is taken`);
        game = await Game.start(path.join(BUILD, "bench", "crowd-game"));
        for (let i = 0; i < 20; i++) await roundTrip(); // warm-up
        const scenarios = [];
        for (const name of names) scenarios.push(await measureCrowd(name, perRound));
        // The first crowd's figures stand at the top as well, where older reports read them.
        result = { ...scenarios[0], scenarios, game_running: !game.ended };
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
    for (const one of result.scenarios) {
        console.error(`bench_crowd: ${one.name}: /state p99 ${one.alone.p99_ms.toFixed(2)} ms alone, ${one.crowded.p99_ms.toFixed(2)} ms ` +
            `with the crowd (x${one.ratio_p99.toFixed(2)}); median ${one.alone.median_ms.toFixed(2)} / ${one.crowded.median_ms.toFixed(2)} ms`);
    }
    return 0;
}

if (process.argv[2] === "--crowd") {
    runCrowd(CROWDS[process.argv[3]]);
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
