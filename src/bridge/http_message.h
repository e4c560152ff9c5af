#pragma once
// HTTP request parsing and answer building for the bridge. Plain bytes in, plain bytes out:
// no Windows headers, so this builds natively too.

#include <string>

struct HttpRequest {
    std::string method;  // first word of the request line, as sent
    std::string target;  // second word, query included
    std::string origin;  // first "Origin: " value, trailing CR and spaces removed; empty when none
};

HttpRequest parseRequest(const std::string& text);
// Path before the first "?", query after it.
void splitTarget(const std::string& target, std::string* path, std::string* query);

const char* reasonPhrase(int status);
// The whole answer: status line, the nine header lines, body. An empty origin is answered with "*";
// a null content type means "application/json".
std::string buildResponse(int status, const char* contentType, const std::string& body, const std::string& origin);

// Value of the first real header line named `name` (compared without regard to case), leading and
// trailing blanks removed. False when there is no such line. The request line is never a header.
bool findHeader(const std::string& text, const std::string& name, std::string* value);
// True when a real header line's name begins with `prefix` (compared without regard to case).
bool hasHeaderStartingWith(const std::string& text, const std::string& prefix);
