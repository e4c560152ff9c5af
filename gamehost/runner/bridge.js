// The bridge seen from outside the game, as a tool such as curl sees it: 127.0.0.1:47651 on this
// side of Wine, no Origin unless one is given, and the header by which a tool names itself.
const http = require("http");
const net = require("net");

const BRIDGE_PORT = 47651;
/** A request without an Origin is served only when it names its tool in this header. */
const CLIENT_HEADER = "X-TavrinUI-Client";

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
 * The headers a request goes with: a request without an Origin names its tool (`client`) unless
 * the caller named one; a header given as null is left out (a request as a browser sends it).
 */
function toolHeaders(headers, client) {
    const names = Object.keys(headers).map((name) => name.toLowerCase());
    const sent = names.includes("origin") || names.includes(CLIENT_HEADER.toLowerCase()) ? {} : { [CLIENT_HEADER]: client };
    for (const [name, value] of Object.entries(headers)) if (value !== null && value !== undefined) sent[name] = value;
    return sent;
}

/**
 * GET from the bridge, as the tool `client` (X-TavrinUI-Client) unless `headers` has an Origin.
 * @returns {Promise<{status: number, body: string, headers: object}>}
 */
function bridgeGet(pathAndQuery, timeoutMs = 5000, headers = {}, client = "runner") {
    return new Promise((resolve, reject) => {
        const options = { host: "127.0.0.1", port: BRIDGE_PORT, path: pathAndQuery, timeout: timeoutMs, headers: toolHeaders(headers, client) };
        const request = http.get(options, (answer) => {
            let body = "";
            answer.setEncoding("utf8");
            answer.on("data", (chunk) => { body += chunk; });
            answer.on("end", () => resolve({ status: answer.statusCode, body, headers: answer.headers }));
        });
        request.on("timeout", () => request.destroy(new Error("the bridge did not answer in time")));
        request.on("error", reject);
    });
}

module.exports = { BRIDGE_PORT, CLIENT_HEADER, bridgeGet, portTaken, sleep };
