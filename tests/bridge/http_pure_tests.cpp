/*
 * Table-driven checks of the bridge's pure HTTP helpers: query lookup, percent decoding, bounded
 * integer parsing, request and header parsing, target splitting and building answers. Each case
 * feeds rows through one function, and CAPTURE prints the input of a failing row.
 */
#include <doctest.h>

#include <string>

#include "bridge/http_message.h"
#include "bridge/request_fields.h"

// Rows show the name matched exactly and case-sensitively after decoding, the first match winning,
// a missing or empty value giving "", and the value kept whole after its first '='.
TEST_CASE("queryField") {
    struct Row { const char* query; const char* name; const char* result; };
    const Row rows[] = {
        {"name=continue", "name", "continue"},
        {"name=continue", "nam", ""},
        {"name=continue", "Name", ""},
        {"a=1&name=map&name=exit", "name", "map"},
        {"name", "name", ""},
        {"name=", "name", ""},
        {"", "name", ""},
        {"na%6De=x", "name", "x"},
        {"name=a%3Db=c", "name", "a=b=c"},
        {"&&name=x&", "name", "x"},
        {"x=1&name=a=b", "name", "a=b"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.query);
        CAPTURE(r.name);
        CHECK(queryField(r.query, r.name) == r.result);
    }
}

// '+' becomes a space and each %XX is decoded once, so "%2541" gives "%41"; a '%' without two hex
// digits stays as it is, hex is read in either case, and %00 yields a real NUL byte.
TEST_CASE("urlDecode") {
    struct Row { std::string text, result; };
    const Row rows[] = {
        {"x+y%20z", "x y z"}, {"%2B", "+"}, {"%2541", "%41"}, {"%zz", "%zz"}, {"%4", "%4"}, {"100%", "100%"},
        {"%00a", std::string("\0a", 2)}, {"%C3%a9", "\xC3\xA9"}, {"%%41", "%A"}, {"%", "%"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.text);
        CHECK(urlDecode(r.text) == r.result);
    }
}

// Leading blanks and a sign are accepted and parsing stops at the first non-digit, so "0x10" gives
// 0 and "42abc" gives 42; out-of-range values clamp to the int32 bounds, and input with no digits
// gives the fallback.
TEST_CASE("parseIntOr") {
    struct Row { std::string text; int32_t result; };
    const int32_t F = -77;
    const Row rows[] = {
        {"42", 42}, {"+42", 42}, {"   42", 42}, {"42abc", 42}, {"-1", -1}, {"0x10", 0}, {"abc", F}, {"", F},
        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"999999999999999999999999", 2147483647}, {"-", F}, {" +", F},
        {std::string("7\0" "9", 3), 7}, {"true", F},
    };
    for (const Row& r : rows) {
        CAPTURE(r.text);
        CHECK(parseIntOr(r.text, F) == r.result);
    }
}

// originFields counts every Origin field while origin keeps the first; a line that is not "name:
// value" sets malformed.
TEST_CASE("parseRequest: method, target and the Origin field") {
    struct Row { std::string text, method, target, origin; int originFields; bool malformed; };
    const Row rows[] = {
        {"GET /state HTTP/1.1\r\nHost: x\r\n\r\n", "GET", "/state", "", 0, false},
        {"OPTIONS /action HTTP/1.1\r\nOrigin: null\r\n\r\n", "OPTIONS", "/action", "null", 1, false},
        // The name in any letter case, the value trimmed, with or without the space.
        {"GET /a HTTP/1.1\r\norigin: http://tavrinui\r\n\r\n", "GET", "/a", "http://tavrinui", 1, false},
        {"GET /a HTTP/1.1\r\nORIGIN:http://x\r\n\r\n", "GET", "/a", "http://x", 1, false},
        {"GET /a HTTP/1.1\r\nOrigin: \t http://x   \r\n\r\n", "GET", "/a", "http://x", 1, false},
        {"GET /a HTTP/1.1\r\nOrigin: http://a\r\norigin: http://b\r\n\r\n", "GET", "/a", "http://a", 2, false},
        // Only real fields count: not the target, not another field's value, not what follows the block.
        {"GET /a?x=Origin:%20http://evil.example HTTP/1.1\r\n\r\n", "GET", "/a?x=Origin:%20http://evil.example", "", 0, false},
        {"GET /Origin: http://evil.example HTTP/1.1\r\n\r\n", "GET", "/Origin:", "", 0, false},
        {"GET /Origin: HTTP/1.1\r\nX-Note: Origin: http://evil\r\n\r\nOrigin: http://body\r\n", "GET", "/Origin:", "", 0, false},
        {"GET /a HTTP/1.1\r\nOriginal: x\r\n\r\n", "GET", "/a", "", 0, false},
        // Not "name: value": a blank in the name, a folded line, no colon, a bare LF.
        {"GET /a HTTP/1.1\r\nOrigin : x\r\n\r\n", "GET", "/a", "", 0, true},
        {"GET /a HTTP/1.1\r\nX: a\r\n Origin: x\r\n\r\n", "GET", "/a", "", 0, true},
        {"GET /a HTTP/1.1\r\nnonsense\r\n\r\n", "GET", "/a", "", 0, true},
        {"GET /a HTTP/1.1\r\nX: a\nOrigin: x\r\n\r\n", "GET", "/a", "", 0, true},
        // A NUL in a name or a value.
        {std::string("GET /a HTTP/1.1\r\nX-TavrinUI-Client: t\0x\r\n\r\n", 43), "GET", "/a", "", 0, true},
        {std::string("GET /a HTTP/1.1\r\nX-Tav\0: t\r\n\r\n", 30), "GET", "/a", "", 0, true},
        {"GET /a HTTP/1.1\nOrigin: http://x\n\n", "GET", "/a", "", 0, false},
        {"GET    /state     HTTP/1.1\r\n\r\n", "GET", "/state", "", 0, false},
        {"\r\n\r\n", "", "", "", 0, false},
        {"GET\r\n\r\n", "GET", "", "", 0, false},
    };
    for (const Row& r : rows) {
        CAPTURE(r.text);
        HttpRequest request = parseRequest(r.text);
        CHECK(request.method == r.method);
        CHECK(request.target == r.target);
        CHECK(request.origin == r.origin);
        CHECK(request.originFields == r.originFields);
        CHECK(request.malformed == r.malformed);
    }
}

TEST_CASE("headerValue and the end of the header block") {
    // The "Host: body" after the blank line belongs to the body and must not be found.
    HttpRequest request = parseRequest("GET /state HTTP/1.1\r\nhOsT:  127.0.0.1:47651 \r\nX-TavrinUI-Client: \r\n\r\nHost: body\r\n");
    REQUIRE(headerValue(request, "Host"));
    CHECK(*headerValue(request, "Host") == "127.0.0.1:47651");
    REQUIRE(headerValue(request, "x-tavrinui-client"));
    // A field that is present with an empty value gives an empty string, not null.
    CHECK(headerValue(request, "x-tavrinui-client")->empty());
    CHECK_FALSE(headerValue(request, "Referer"));

    // The index just past the blank line: the 14-character request line plus the four line-end
    // bytes gives 18.
    CHECK(headerBlockEnd("GET / HTTP/1.1\r\n\r\nbody") == 18);
    // No blank line yet gives npos.
    CHECK(headerBlockEnd("GET / HTTP/1.1\r\nHost: x\r\n") == std::string::npos);
    CHECK(headerBlockEnd("\r\n\r\n") == 4);
}

// The split is at the first '?'; '#' gets no special treatment.
TEST_CASE("splitTarget") {
    struct Row { const char *target, *path, *query; };
    const Row rows[] = {
        {"/action?name=continue", "/action", "name=continue"},
        {"/state?", "/state", ""},
        {"/setting?a?b", "/setting", "a?b"},
        {"/state", "/state", ""},
        {"/x#y?z", "/x#y", "z"},
        {"", "", ""},
    };
    for (const Row& r : rows) {
        // Preset to "junk" so the checks prove both outputs are overwritten, even when they come
        // back empty.
        std::string path = "junk", query = "junk";
        splitTarget(r.target, &path, &query);
        CHECK(path == r.path);
        CHECK(query == r.query);
    }
}

// The answer holds the status line, Content-Type with charset, Access-Control-Allow-Origin only
// for a non-empty origin, the fixed header lines, then Content-Length and the body.
TEST_CASE("answers carry the status line, the header lines in order and the body; a tool gets no allowed origin") {
    const std::string headers =
        "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
        "Access-Control-Allow-Headers: Content-Type, Accept, X-Requested-With, Access-Control-Request-Private-Network, "
        "Cache-Control\r\n"
        "Access-Control-Allow-Private-Network: true\r\n"
        "Access-Control-Max-Age: 86400\r\n"
        "Cache-Control: no-store, no-cache, must-revalidate\r\n"
        "Connection: close\r\n";
    CHECK(buildResponse(200, "text/plain", "OK", "") ==
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n" + headers +
              "Content-Length: 2\r\n\r\nOK");
    // A null content type gives application/json; 12 is the byte length of {"ok":false}.
    CHECK(buildResponse(400, nullptr, "{\"ok\":false}", "null") ==
          "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json; charset=utf-8\r\nAccess-Control-Allow-Origin: "
          "null\r\n" + headers + "Content-Length: 12\r\n\r\n{\"ok\":false}");
    // 32 is the byte length of the not-found body.
    CHECK(buildResponse(404, "application/json", "{\"ok\":false,\"error\":\"not found\"}", "http://tavrinui") ==
          "HTTP/1.1 404 Not Found\r\nContent-Type: application/json; charset=utf-8\r\nAccess-Control-Allow-Origin: "
          "http://tavrinui\r\n" + headers + "Content-Length: 32\r\n\r\n{\"ok\":false,\"error\":\"not found\"}");
    struct Phrase { int status; const char* phrase; };
    const Phrase phrases[] = {{403, "Forbidden"}, {408, "Request Timeout"}, {414, "URI Too Long"},
                              {431, "Request Header Fields Too Large"}, {500, "Bad Request"}};
    for (const Phrase& p : phrases) CHECK(std::string(reasonPhrase(p.status)) == p.phrase);
}
