#pragma once
// Whether a pause page declares that it sends the run's secret back: the line
// <meta name="tavrinui-bridge" content="secret"> in its HTML, read as a browser reads HTML (any
// attribute order, quoting or letter case, a self-closing slash). No Windows headers: the
// simulator and the page authors' doctor read pages with this very code.

#include <cstddef>
#include <string>

enum SecretDeclaration {
    SECRET_NOT_DECLARED = 0,
    SECRET_DECLARED = 1,
    // The page names tavrinui-bridge where it cannot be read as the line: it counts as declared,
    // so that a line written another way never leaves the page without the secret's protection.
    SECRET_UNREADABLE = 2,
};

struct SecretLineReading {
    SecretDeclaration declaration = SECRET_NOT_DECLARED;
    std::string unreadable;  // for SECRET_UNREADABLE: the text that could not be read, cut short
    size_t offset = 0;       // where the line, or what could not be read, starts in the text
};

// Reads a page's HTML. Mentions inside comments, scripts, styles and other raw text do not count.
SecretLineReading readSecretDeclaration(const std::string& html);
// A page larger than this is not read whole: it counts as declared.
const size_t PAUSE_PAGE_READ_LIMIT = 256 * 1024;
