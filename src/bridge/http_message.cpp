#include "bridge/http_message.h"

#include <cstring>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string findOrigin(const std::string& text) {
    if (text.size() < 8) return std::string();
    size_t p = text.find("Origin: ");
    if (p == std::string::npos) p = text.find("origin: ");
    if (p == std::string::npos) return std::string();
    if (text.size() < 2 || p > text.size() - 2) return std::string();
    size_t end = text.find("\r\n", p);
    if (end == std::string::npos) return std::string();
    // "Origin: " is 8 bytes; a match ending at the line break gives an empty value.
    std::string origin = p + 8 <= end ? text.substr(p + 8, end - (p + 8)) : std::string();
    while (!origin.empty() && (origin.back() == '\r' || origin.back() == ' ')) origin.pop_back();
    return origin;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

} // namespace

HttpRequest parseRequest(const std::string& text) {
    HttpRequest request;
    request.origin = findOrigin(text);

    size_t lineEnd = text.find("\r\n");
    std::string line = lineEnd == std::string::npos ? text : text.substr(0, lineEnd);
    size_t pos = 0;
    for (int word = 0; word < 2; ++word) {
        while (pos < line.size() && isSpace(line[pos])) ++pos;
        size_t start = pos;
        while (pos < line.size() && !isSpace(line[pos])) ++pos;
        if (start == pos) break;
        (word == 0 ? request.method : request.target) = line.substr(start, pos - start);
    }
    return request;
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
    if (status == 200) return "OK";
    if (status == 403) return "Forbidden";
    if (status == 404) return "Not Found";
    return "Bad Request";
}

std::string buildResponse(int status, const char* contentType, const std::string& body, const std::string& origin) {
    std::string answer;
    answer.reserve(512 + body.size());
    answer += "HTTP/1.1 ";
    answer += std::to_string(status);
    answer += ' ';
    answer += reasonPhrase(status);
    answer += "\r\nContent-Type: ";
    answer += contentType ? contentType : "application/json";
    answer += "; charset=utf-8\r\nAccess-Control-Allow-Origin: ";
    answer += origin.empty() ? std::string("*") : origin;
    answer +=
        "\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
        "Access-Control-Allow-Headers: Content-Type, Accept, X-Requested-With, Access-Control-Request-Private-Network, "
        "Cache-Control\r\n"
        "Access-Control-Allow-Private-Network: true\r\n"
        "Access-Control-Max-Age: 86400\r\n"
        "Cache-Control: no-store, no-cache, must-revalidate\r\n"
        "Connection: close\r\n"
        "Content-Length: ";
    answer += std::to_string(body.size());
    answer += "\r\n\r\n";
    answer += body;
    return answer;
}

namespace {

// The first real header line whose name is `name` (wholeName) or begins with it, compared without
// regard to case; its value with the blanks around it removed. The request line is never a header.
bool findHeaderLine(const std::string& text, const std::string& name, bool wholeName, std::string* value) {
    size_t lineStart = text.find("\r\n");
    while (lineStart != std::string::npos) {
        lineStart += 2;
        size_t lineEnd = text.find("\r\n", lineStart);
        if (lineEnd == lineStart) return false;  // blank line: end of the header block
        size_t end = lineEnd == std::string::npos ? text.size() : lineEnd;
        size_t colon = wholeName ? lineStart + name.size() : text.find(':', lineStart);
        if (end - lineStart > name.size() && colon < end && text[colon] == ':' && colon - lineStart >= name.size()) {
            bool same = true;
            for (size_t i = 0; i < name.size() && same; ++i)
                same = lowerAscii(text[lineStart + i]) == lowerAscii(name[i]);
            if (same) {
                size_t a = colon + 1, b = end;
                while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
                while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
                if (value) *value = text.substr(a, b - a);
                return true;
            }
        }
        lineStart = lineEnd;
    }
    return false;
}

} // namespace

bool findHeader(const std::string& text, const std::string& name, std::string* value) {
    return findHeaderLine(text, name, true, value);
}

bool hasHeaderStartingWith(const std::string& text, const std::string& prefix) {
    return findHeaderLine(text, prefix, false, nullptr);
}
