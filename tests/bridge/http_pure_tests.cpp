#include <doctest.h>

#include <string>

#include "bridge/http_message.h"
#include "bridge/request_fields.h"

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

TEST_CASE("parseRequest: method, target and origin") {
    struct Row { std::string text, method, target, origin; };
    const Row rows[] = {
        {"GET /state HTTP/1.1\r\nHost: x\r\n\r\n", "GET", "/state", ""},
        {"OPTIONS /action HTTP/1.1\r\nOrigin: null\r\n\r\n", "OPTIONS", "/action", "null"},
        {"GET /a HTTP/1.1\r\norigin: http://tavrinui\r\n\r\n", "GET", "/a", "http://tavrinui"},
        {"GET /a HTTP/1.1\r\nORIGIN: http://x\r\n\r\n", "GET", "/a", ""},
        {"GET /a HTTP/1.1\r\nOrigin:http://x\r\n\r\n", "GET", "/a", ""},
        {"GET /a HTTP/1.1\r\nOrigin: http://x   \r\n\r\n", "GET", "/a", "http://x"},
        {"GET /a HTTP/1.1\r\nOrigin:   http://x\r\n\r\n", "GET", "/a", "  http://x"},
        {"GET /a HTTP/1.1\r\nOrigin: http://cut", "GET", "/a", ""},
        {"GET /a HTTP/1.1\nOrigin: http://x\n\n", "GET", "/a", ""},
        {"GET    /state     HTTP/1.1\r\n\r\n", "GET", "/state", ""},
        {"\r\n\r\n", "", "", ""},
        {"GET\r\n\r\n", "GET", "", ""},
        {"X-A: origin: http://low\r\nOrigin: http://cap\r\n", "X-A:", "origin:", "http://cap"},
        {"Origin: ", "Origin:", "", ""},
    };
    for (const Row& r : rows) {
        CAPTURE(r.text);
        HttpRequest request = parseRequest(r.text);
        CHECK(request.method == r.method);
        CHECK(request.target == r.target);
        CHECK(request.origin == r.origin);
    }
}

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
        std::string path = "junk", query = "junk";
        splitTarget(r.target, &path, &query);
        CHECK(path == r.path);
        CHECK(query == r.query);
    }
}

TEST_CASE("answers carry the status line, the nine header lines in order and the body") {
    const std::string headers =
        "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
        "Access-Control-Allow-Headers: Content-Type, Accept, X-Requested-With, Access-Control-Request-Private-Network, "
        "Cache-Control\r\n"
        "Access-Control-Allow-Private-Network: true\r\n"
        "Access-Control-Max-Age: 86400\r\n"
        "Cache-Control: no-store, no-cache, must-revalidate\r\n"
        "Connection: close\r\n";
    CHECK(buildResponse(200, "text/plain", "OK", "") ==
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nAccess-Control-Allow-Origin: *\r\n" + headers +
              "Content-Length: 2\r\n\r\nOK");
    CHECK(buildResponse(400, nullptr, "{\"ok\":false}", "null") ==
          "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json; charset=utf-8\r\nAccess-Control-Allow-Origin: "
          "null\r\n" + headers + "Content-Length: 12\r\n\r\n{\"ok\":false}");
    CHECK(buildResponse(404, "application/json", "{\"ok\":false,\"error\":\"not found\"}", "http://tavrinui") ==
          "HTTP/1.1 404 Not Found\r\nContent-Type: application/json; charset=utf-8\r\nAccess-Control-Allow-Origin: "
          "http://tavrinui\r\n" + headers + "Content-Length: 32\r\n\r\n{\"ok\":false,\"error\":\"not found\"}");
    CHECK(std::string(reasonPhrase(500)) == "Bad Request");
}

TEST_CASE("findHeader reads real header lines only") {
    const std::string text =
        "GET /state HTTP/1.1\r\nX-Note: Origin: http://evil\r\nhOsT:  127.0.0.1:47651 \r\nSec-Fetch-Site: cross-site\r\n\r\n"
        "Origin: http://body\r\n";
    std::string value;
    CHECK_FALSE(findHeader(text, "Origin", &value));
    REQUIRE(findHeader(text, "Host", &value));
    CHECK(value == "127.0.0.1:47651");
    REQUIRE(findHeader(text, "sec-fetch-site", &value));
    CHECK(value == "cross-site");
    CHECK_FALSE(findHeader("Origin: x\r\n\r\n", "Origin", &value));  // the request line is not a header
    CHECK_FALSE(findHeader("GET / HTTP/1.1\r\nOriginal: x\r\n", "Origin", &value));
}
