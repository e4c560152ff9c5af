/*
 * Turns raw request bytes into an HttpRequest and builds raw answer bytes. parseRequest takes
 * method and target from the first CRLF-ended line, then walks the CRLF-separated header lines up
 * to the blank line that headerBlockEnd finds, marking bad lines and keeping the first Origin
 * value. headerValue and splitTarget read from the parsed result. buildResponse, buildStreamHead
 * and streamEvent write answers, each echoing one allowed origin only when it is non-empty.
 */
#include "bridge/http_message.h"

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

// Compares ASCII letters without case, and both strings must end together: "ORIGIN" matches
// "Origin", but "Origins" does not, since the loop stops at 6 while a.size() is 7.
bool sameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return i == a.size() && !b[i];
}

// One "name: value" line. A name holds no blanks (so a folded continuation line is no field),
// and no line holds a bare CR or LF (or a NUL): either would let two parsers read the block differently.
bool parseHeaderLine(const std::string& line, HttpHeader* header) {
    // The explicit length 3 puts the NUL into the search set; a plain literal would end at the NUL
    // and check only CR and LF.
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i)
        if (isSpace(line[i])) return false;
    // Spaces and tabs are trimmed from both ends of the value only, so "Host:  a b \t" gives the
    // value "a b".
    size_t a = colon + 1, b = line.size();
    while (a < b && (line[a] == ' ' || line[a] == '\t')) ++a;
    while (b > a && (line[b - 1] == ' ' || line[b - 1] == '\t')) --b;
    header->name = line.substr(0, colon);
    header->value = line.substr(a, b - a);
    return true;
}

} // namespace

size_t headerBlockEnd(const std::string& text) {
    size_t blank = text.find("\r\n\r\n");
    return blank == std::string::npos ? std::string::npos : blank + 4;
}

HttpRequest parseRequest(const std::string& text) {
    HttpRequest request;
    size_t lineEnd = text.find("\r\n");
    std::string line = lineEnd == std::string::npos ? text : text.substr(0, lineEnd);
    size_t pos = 0;
    for (int word = 0; word < 2; ++word) {
        while (pos < line.size() && isSpace(line[pos])) ++pos;
        size_t start = pos;
        while (pos < line.size() && !isSpace(line[pos])) ++pos;
        // With fewer than two words the missing ones stay empty, and a blank line leaves both
        // method and target empty.
        if (start == pos) break;
        (word == 0 ? request.method : request.target) = line.substr(start, pos - start);
    }
    if (lineEnd == std::string::npos) return request;

    size_t blockEnd = headerBlockEnd(text);
    // The loop stops two bytes before blockEnd, at the CRLF that opens the blank line. For "GET /
    // HTTP/1.1\r\nA: b\r\n\r\n", blockEnd is 24 and stop is 22, so only "A: b" (16 to 20) is read.
    // Without a blank line, the last partial line is read up to the end of the text.
    size_t stop = blockEnd == std::string::npos ? text.size() : blockEnd - 2;
    size_t lineStart = lineEnd + 2;
    while (lineStart < stop) {
        size_t end = text.find("\r\n", lineStart);
        // Clamping to stop keeps a line from running into the blank line or past the text.
        if (end == std::string::npos || end > stop) end = stop;
        HttpHeader header;
        if (!parseHeaderLine(text.substr(lineStart, end - lineStart), &header)) {
            request.malformed = true;
        } else {
            // Every Origin field is counted, but the post-increment stores a value only when the
            // count was still 0, so later duplicates never replace the first one.
            if (sameName(header.name, "Origin") && request.originFields++ == 0) request.origin = header.value;
            request.headers.push_back(header);
        }
        lineStart = end + 2;
    }
    return request;
}

const std::string* headerValue(const HttpRequest& request, const char* name) {
    for (const HttpHeader& header : request.headers)
        if (sameName(header.name, name)) return &header.value;
    return nullptr;
}

void splitTarget(const std::string& target, std::string* path, std::string* query) {
    size_t q = target.find('?');
    if (q == std::string::npos) {
        *path = target;
        query->clear();
        return;
    }
    *path = target.substr(0, q);
    *query = target.substr(q + 1);
}

const char* reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    // Any status not listed here, including 400, falls through to "Bad Request".
    default: return "Bad Request";
    }
}

std::string buildResponse(int status, const char* contentType, const std::string& body, const std::string& allowOrigin) {
    std::string answer;
    answer.reserve(512 + body.size());
    answer += "HTTP/1.1 ";
    answer += std::to_string(status);
    answer += ' ';
    answer += reasonPhrase(status);
    answer += "\r\nContent-Type: ";
    answer += contentType ? contentType : "application/json";
    answer += "; charset=utf-8\r\n";
    if (!allowOrigin.empty()) {
        answer += "Access-Control-Allow-Origin: ";
        answer += allowOrigin;
        answer += "\r\n";
    }
    answer +=
        "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
        "Access-Control-Allow-Headers: Content-Type, Accept, X-Requested-With, Access-Control-Request-Private-Network, "
        "Cache-Control\r\n"
        "Access-Control-Allow-Private-Network: true\r\n"
        "Access-Control-Max-Age: 86400\r\n"
        "Cache-Control: no-store, no-cache, must-revalidate\r\n"
        "Connection: close\r\n"
        "Content-Length: ";
    // Content-Length counts bytes of the body string, not characters.
    answer += std::to_string(body.size());
    answer += "\r\n\r\n";
    answer += body;
    return answer;
}

std::string buildStreamHead(const std::string& allowOrigin) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n";
    if (!allowOrigin.empty()) head += "Access-Control-Allow-Origin: " + allowOrigin + "\r\n";
    head += "Cache-Control: no-store, no-cache, must-revalidate\r\nConnection: close\r\n\r\n";
    return head;
}

std::string streamEvent(const std::string& data) {
    std::string event;
    event.reserve(data.size() + 16);
    size_t start = 0;
    for (;;) {
        // Each newline-separated piece becomes its own "data: " line, so "a\nb" gives "data:
        // a\ndata: b\n\n". A trailing newline adds an empty "data: " line, and the closing '\n'
        // ends the event.
        size_t end = data.find('\n', start);
        event += "data: ";
        event.append(data, start, end == std::string::npos ? std::string::npos : end - start);
        event += '\n';
        if (end == std::string::npos) break;
        start = end + 1;
    }
    event += '\n';
    return event;
}
