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

bool isDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// An attribute's value as the browser sees it: numeric character references ("&#45;", "&#x2d;",
// the semicolon optional) become their ASCII character; any other stays as written, so a name
// spelt with one still mentions the mark where it can.
std::string decoded(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '&' && i + 2 < value.size() && value[i + 1] == '#') {
            bool hex = value[i + 2] == 'x' || value[i + 2] == 'X';
            size_t j = i + (hex ? 3 : 2);
            unsigned long code = 0;
            size_t digits = 0;
            for (; j < value.size() && isDigit(value[j], hex) && digits < 8; ++j, ++digits)
                code = code * (hex ? 16 : 10) + (unsigned long)(value[j] <= '9' ? value[j] - '0' : lowerAscii(value[j]) - 'a' + 10);
            if (digits) {
                out += code > 0 && code < 0x80 ? (char)code : '?';
                i = (j < value.size() && value[j] == ';') ? j : j - 1;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// Where a comment that opens at `open` ("<!--") ends, as a browser ends it: "<!-->" and "<!--->"
// are whole comments, "--!>" closes one as "-->" does, and an unclosed one runs to the end.
size_t commentEnd(const std::string& html, size_t open) {
    size_t body = open + 4;
    if (html.compare(body, 1, ">") == 0) return body + 1;
    if (html.compare(body, 2, "->") == 0) return body + 2;
    size_t plain = html.find("-->", body), bang = html.find("--!>", body);
    if (plain == std::string::npos && bang == std::string::npos) return html.size();
    if (bang == std::string::npos || (plain != std::string::npos && plain < bang)) return plain + 3;
    return bang + 4;
}

// A page saved as UTF-16 (with its byte order mark) is read as the browser reads it: its ASCII
// characters as they are, any other as '?'.
std::string asAscii(const std::string& html) {
    if (html.size() < 2) return html;
    bool little = (unsigned char)html[0] == 0xFF && (unsigned char)html[1] == 0xFE;
    bool big = (unsigned char)html[0] == 0xFE && (unsigned char)html[1] == 0xFF;
    if (!little && !big) return html;
    std::string out;
    out.reserve(html.size() / 2);
    for (size_t i = 2; i + 1 < html.size(); i += 2) {
        unsigned char low = (unsigned char)html[little ? i : i + 1], high = (unsigned char)html[little ? i + 1 : i];
        out += high == 0 && low < 0x80 ? (char)low : '?';
    }
    return out;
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

SecretLineReading readSecretDeclaration(const std::string& page) {
    SecretLineReading reading;
    const std::string html = asAscii(page);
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
            at = commentEnd(html, open);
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
        // "<!x>" and "<?x>" other than a comment end at their first ">", whatever they hold.
        bool bogus = html[nameStart] == '!' || html[nameStart] == '?';
        size_t end = bogus ? html.find('>', nameStart) : readAttributes(html, nameEnd, &name, &content);
        if (bogus && end != std::string::npos) ++end;
        size_t stop = end == std::string::npos ? n : end;
        name = lower(trimmed(decoded(name)));
        if (tag == "meta" && end != std::string::npos && name == MARK && lower(trimmed(decoded(content))) == "secret") {
            reading.declaration = SECRET_DECLARED;
            reading.unreadable.clear();
            reading.offset = open;
            return reading;
        }
        if (mentions(html, open, stop) || mentions(name, 0, name.size())) noteUnreadable(reading, html, open, stop);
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
