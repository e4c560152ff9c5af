#pragma once
// HTTP request parsing and answer building for the bridge. Plain bytes in, plain bytes out:
// no Windows headers, so this builds natively too.

#include <cstddef>
#include <string>
#include <vector>

struct HttpHeader {
    std::string name;   // as sent
    std::string value;  // blanks around it removed
};

struct HttpRequest {
    std::string method;  // first word of the request line, as sent
    std::string target;  // second word, query included
    std::vector<HttpHeader> headers;  // the header block's fields, in order
    std::string origin;  // the first Origin field's value; empty when none
    int originFields = 0;
    bool malformed = false;  // a header line that is not "name: value" (or holds a bare CR or LF)
};

// How the listener stopped reading a connection's request.
enum RequestEnd {
    REQUEST_COMPLETE = 0,    // the header block arrived whole, blank line included
    REQUEST_OVER_LIMIT = 1,  // the read limit was reached without the blank line
    REQUEST_TIMED_OUT = 2,   // the header deadline passed with the block unfinished
    REQUEST_CUT_SHORT = 3,   // the client closed its side with the block unfinished
};

// The bytes a connection may send before its header block must be complete.
const size_t REQUEST_READ_LIMIT = 8192;

// The offset just past the blank line that ends the header block, or npos while it has not come.
size_t headerBlockEnd(const std::string& text);

// Reads the request line and the header fields up to the blank line (or to the end of the text
// when there is none). Bytes after the blank line are never looked at.
HttpRequest parseRequest(const std::string& text);
// The first field named `name` (compared without regard to case); null when there is none.
const std::string* headerValue(const HttpRequest& request, const char* name);
// Path before the first "?", query after it.
void splitTarget(const std::string& target, std::string* path, std::string* query);

const char* reasonPhrase(int status);
// The whole answer: status line, header lines, body. An empty allowed origin sends no
// Access-Control-Allow-Origin line at all; a null content type means "application/json".
std::string buildResponse(int status, const char* contentType, const std::string& body, const std::string& allowOrigin);

// The head of an event stream's answer: no length, the body runs until the connection closes.
std::string buildStreamHead(const std::string& allowOrigin);
// One server-sent event carrying `data` (each of its lines a "data:" line).
std::string streamEvent(const std::string& data);
// A comment line that keeps an idle stream alive.
const char* const STREAM_KEEP_ALIVE = ": keep-alive\n\n";
