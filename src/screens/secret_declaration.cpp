#include "screens/secret_declaration.h"

#include <algorithm>

namespace {

const char* const MARK = "tavrinui-bridge";
const size_t UNREADABLE_EXCERPT_CHARS = 120;

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

std::string lower(std::string text) {
    for (char& c : text) c = lowerAscii(c);
    return text;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool startsAt(const std::string& text, size_t at, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (at + i >= text.size() || lowerAscii(text[at + i]) != prefix[i]) return false;
    return true;
}

size_t findIgnoringCase(const std::string& text, const char* needle, size_t from, size_t to) {
    for (size_t at = from; at < to; ++at)
        if (startsAt(text, at, needle)) return at;
    return std::string::npos;
}

bool mentions(const std::string& text, size_t from, size_t to) {
    return findIgnoringCase(text, MARK, from, to) != std::string::npos;
}

struct Attribute {
    std::string name;   // in lower case
    std::string value;  // as written, quotes taken off
};

// Reads a start tag's attributes from `at` (just past its name) up to its ">". The end: the offset
// just past the ">", or npos when the text ends first.
size_t readAttributes(const std::string& html, size_t at, std::string* meta, std::string* content) {
    size_t n = html.size();
    bool sawName = false, sawContent = false;
    while (at < n) {
        while (at < n && (isBlank(html[at]) || html[at] == '/')) ++at;
        if (at >= n) break;
        if (html[at] == '>') return at + 1;
        Attribute attribute;
        while (at < n && !isBlank(html[at]) && html[at] != '/' && html[at] != '>' && html[at] != '=') attribute.name += lowerAscii(html[at++]);
        while (at < n && isBlank(html[at])) ++at;
        if (at < n && html[at] == '=') {
            ++at;
            while (at < n && isBlank(html[at])) ++at;
            if (at < n && (html[at] == '"' || html[at] == '\'')) {
                char quote = html[at++];
                size_t close = html.find(quote, at);
                if (close == std::string::npos) return std::string::npos;
                attribute.value = html.substr(at, close - at);
                at = close + 1;
            } else {
                while (at < n && !isBlank(html[at]) && html[at] != '>') attribute.value += html[at++];
            }
        }
        // The first of each counts, as in a browser.
        if (attribute.name == "name" && !sawName) *meta = attribute.value, sawName = true;
        else if (attribute.name == "content" && !sawContent) *content = attribute.value, sawContent = true;
    }
    return std::string::npos;
}

std::string trimmed(const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && isBlank(text[a])) ++a;
    while (b > a && isBlank(text[b - 1])) --b;
    return text.substr(a, b - a);
}

void noteUnreadable(SecretLineReading& reading, const std::string& html, size_t from, size_t to) {
    if (reading.declaration != SECRET_NOT_DECLARED) return;
    reading.declaration = SECRET_UNREADABLE;
    std::string excerpt = html.substr(from, to - from);
    for (char& c : excerpt)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    if (excerpt.size() > UNREADABLE_EXCERPT_CHARS) excerpt = excerpt.substr(0, UNREADABLE_EXCERPT_CHARS) + "...";
    reading.unreadable = excerpt;
    reading.offset = from;
}

} // namespace

SecretLineReading readSecretDeclaration(const std::string& html) {
    SecretLineReading reading;
    size_t n = html.size();
    size_t at = 0;
    while (at < n) {
        size_t open = html.find('<', at);
        size_t textEnd = open == std::string::npos ? n : open;
        // Text between tags that names the mark is a line written some other way.
        if (mentions(html, at, textEnd)) {
            size_t mark = findIgnoringCase(html, MARK, at, textEnd);
            size_t lineStart = html.rfind('\n', mark);
            noteUnreadable(reading, html, lineStart == std::string::npos ? at : std::max(at, lineStart + 1), std::min(textEnd, mark + 60));
        }
        if (open == std::string::npos) break;
        if (startsAt(html, open, "<!--")) {
            size_t close = html.find("-->", open + 4);
            at = close == std::string::npos ? n : close + 3;
            continue;
        }
        size_t nameStart = open + 1;
        if (nameStart >= n || !(isLetter(html[nameStart]) || html[nameStart] == '/' || html[nameStart] == '!' || html[nameStart] == '?')) {
            at = open + 1;
            continue;
        }
        size_t nameEnd = nameStart;
        while (nameEnd < n && !isBlank(html[nameEnd]) && html[nameEnd] != '>' && html[nameEnd] != '/') ++nameEnd;
        if (nameEnd == nameStart) ++nameEnd;  // "</" and the like
        std::string tag = lower(html.substr(nameStart, nameEnd - nameStart));
        std::string name, content;
        size_t end = readAttributes(html, nameEnd, &name, &content);
        size_t stop = end == std::string::npos ? n : end;
        if (tag == "meta" && end != std::string::npos && lower(trimmed(name)) == MARK && lower(trimmed(content)) == "secret") {
            reading.declaration = SECRET_DECLARED;
            reading.unreadable.clear();
            reading.offset = open;
            return reading;
        }
        if (mentions(html, open, stop)) noteUnreadable(reading, html, open, stop);
        at = stop;
        // The text of these elements is not markup: a mention inside a script's string is no line.
        for (const char* raw : {"script", "style", "textarea", "title", "xmp"}) {
            if (tag != raw) continue;
            std::string closing = std::string("</") + raw;
            size_t close = findIgnoringCase(html, closing.c_str(), at, n);
            at = close == std::string::npos ? n : close;
            break;
        }
    }
    return reading;
}
