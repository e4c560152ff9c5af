// libFuzzer target over the bridge's request handling (parse, split, fields and route decision), the
// frames a page's channel reads and the pause page's secret line, built natively with clang. Run by
// scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/http_message.h"
#include "bridge/request_fields.h"
#include "bridge/routes.h"
#include "bridge/websocket.h"
#include "screens/secret_declaration.h"

namespace {

// Logged text is printable ASCII only: no byte can break a line or draw one in a UTF-8 viewer.
bool printableAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Only a page that may be ours reads a refusal.
bool mayReadRefusal(const std::string& origin) {
    if (origin == "null" || origin == "file://" || origin == "http://tavrinui") return true;
    for (const char* host : {"http://127.0.0.1", "http://localhost", "http://[::1]"})
        if (origin.compare(0, std::string(host).size(), host) == 0) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // The same bytes as a channel's frames: each frame taken is no longer than the limit, and the
    // buffer only ever shrinks by what was taken.
    std::string frames = text;
    WebSocketFrame frame;
    for (;;) {
        size_t before = frames.size();
        FrameRead read = takeClientFrame(frames, 4096, &frame);
        if (read != FRAME_READY) break;
        if (frame.payload.size() > 4096 || frames.size() >= before) __builtin_trap();
    }
    // And as a pause page: whatever it holds, the reading ends, and what it says could not be read is short.
    SecretLineReading secretLine = readSecretDeclaration(text);
    if (secretLine.unreadable.size() > 200 || secretLine.offset > text.size()) __builtin_trap();
    HttpRequest request = parseRequest(text);
    std::string path, query;
    splitTarget(request.target, &path, &query);
    queryField(query, "name");
    urlDecode(query);
    parseIntOr(query, -1);
    BridgeAccess open;
    open.filePages = FILE_PAGES_OPEN;
    BridgeAccess closed;
    closed.secret = "0123456789abcdef0123456789abcdef";
    RouteDecision d = decideRoute(text, open);
    RouteDecision withSecret = decideRoute(text, closed);
    if (withSecret.requestLine.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    std::string answer = buildResponse(d.status, d.contentType, d.body, d.allowOrigin);
    if (d.allowOrigin.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    // Logged text never carries a line break, nor any byte past printable ASCII.
    if (!printableAscii(d.requestLine) || !printableAscii(d.effectLine)) __builtin_trap();
    if (!printableAscii(withSecret.requestLine) || !printableAscii(withSecret.effectLine)) __builtin_trap();
    for (const RouteDecision* refused : {&d, &withSecret})
        if (!refused->refusal.empty() && !refused->allowOrigin.empty() && !mayReadRefusal(refused->allowOrigin)) __builtin_trap();
    if (answer.compare(0, 9, "HTTP/1.1 ") != 0) __builtin_trap();
    // An unfinished request is refused, whatever it holds, and never names an allowed origin.
    for (RequestEnd end : {REQUEST_OVER_LIMIT, REQUEST_TIMED_OUT, REQUEST_CUT_SHORT}) {
        RouteDecision cut = decideRoute(text, closed, end);
        if (cut.refusal.empty() || cut.effect != EFFECT_NONE || !cut.allowOrigin.empty()) __builtin_trap();
        if (cut.requestLine.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    }
    // No answer allows every origin, and no echoed value breaks its line.
    if (answer.find("\r\nAccess-Control-Allow-Origin: *\r\n") != std::string::npos && d.allowOrigin != "*") __builtin_trap();
    return 0;
}
