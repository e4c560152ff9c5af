// The bridge seen from outside the game, as a tool such as curl sees it: 127.0.0.1:47651 on this
// side of Wine, no Origin unless one is given.
const http = require("http");
const net = require("net");

const BRIDGE_PORT = 47651;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Whether something answers on the port (another game, or any other program). */
function portTaken(port = BRIDGE_PORT) {
    return new Promise((resolve) => {
        const socket = net.connect({ host: "127.0.0.1", port });
        socket.once("connect", () => { socket.destroy(); resolve(true); });
        socket.once("error", () => resolve(false));
    });
}

/**
 * GET from the bridge.
 * @returns {Promise<{status: number, body: string}>}
 */
function bridgeGet(pathAndQuery, timeoutMs = 5000, headers = {}) {
    return new Promise((resolve, reject) => {
        const request = http.get({ host: "127.0.0.1", port: BRIDGE_PORT, path: pathAndQuery, timeout: timeoutMs, headers }, (answer) => {
            let body = "";
            answer.setEncoding("utf8");
            answer.on("data", (chunk) => { body += chunk; });
            answer.on("end", () => resolve({ status: answer.statusCode, body }));
        });
        request.on("timeout", () => request.destroy(new Error("the bridge did not answer in time")));
        request.on("error", reject);
    });
}

module.exports = { BRIDGE_PORT, bridgeGet, portTaken, sleep };
