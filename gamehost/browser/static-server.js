// Serves pages as the browser host does: pages/ under the host's own origin (http://tavrinui), and
// stand-ins of a game server's pages under a foreign host name. Chromium reaches both on this
// server through --host-resolver-rules.
const fs = require("fs");
const http = require("http");
const path = require("path");

const TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".woff2": "font/woff2",
};

/**
 * @param {Object<string, string>} roots  host name to the folder served under it
 * @returns {Promise<{port: number, requests: Array<{host: string, path: string}>, close: function(): Promise<void>}>}
 */
function startStaticServer(roots) {
    const requests = [];
    const server = http.createServer((request, response) => {
        const host = String(request.headers.host || "").replace(/:\d+$/, "");
        const urlPath = decodeURIComponent(new URL(request.url, "http://x").pathname);
        requests.push({ host, path: urlPath });
        const root = roots[host];
        const file = root && path.join(root, path.normalize(urlPath).replace(/^([/\\])+/, ""));
        if (!file || !file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            response.writeHead(404, { "Content-Type": "text/plain" });
            response.end("not found");
            return;
        }
        response.writeHead(200, {
            "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
            "Cache-Control": "no-store",
        });
        fs.createReadStream(file).pipe(response);
    });
    return new Promise((resolve) => {
        server.listen(0, "127.0.0.1", () => {
            resolve({
                port: server.address().port,
                requests,
                close: () => new Promise((done) => server.close(() => done())),
            });
        });
    });
}

module.exports = { startStaticServer };
