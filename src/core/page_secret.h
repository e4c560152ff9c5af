#pragma once
// The run's secrets. The Origin alone cannot tell our pages from others: a file:/// page and a
// foreign page's sandboxed frame both send "Origin: null", and any page may open the host's own
// pages (http://tavrinui/pause/...) as a page or a popup of its own, where they run with the host's
// origin. A secret can: only the browsers the plug-in creates are told it, in their address's
// fragment (a fragment reaches the page and never the network). A page sends it back as a query
// field. The pause page gets the secret that may change the game; the HUD and the loading screen,
// which only read, get a second one that marks them as ours and changes nothing.
// This header takes no Windows headers: the bridge's pure route code uses it.

#include <cstddef>
#include <string>

// How requests that come from file:/// pages (Origin "null" or "file://") are taken.
enum FilePageAccess {
    FILE_PAGES_NEED_SECRET = 0,  // only with this run's secret
    FILE_PAGES_OPEN = 1,         // the pause page knows no secret: accepted without one
};

struct BridgeAccess {
    FilePageAccess filePages = FILE_PAGES_NEED_SECRET;
    std::string secret;      // the pause page's; empty: no request can show it
    std::string viewSecret;  // the HUD's and the loading screen's; empty: none
};

const size_t PAGE_SECRET_BYTES = 16;  // 32 hexadecimal digits
// The query field a page sends the secret in, and what goes before it in the pause page's address.
const char* const PAGE_SECRET_FIELD = "secret";
const char* const PAGE_SECRET_FRAGMENT = "#tavrinui-secret=";

// True when `candidate` is the (non-empty) secret. The time taken does not depend on where the two
// first differ.
inline bool secretMatches(const std::string& secret, const std::string& candidate) {
    if (secret.empty() || candidate.size() != secret.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < secret.size(); ++i) difference |= (unsigned char)(secret[i] ^ candidate[i]);
    return difference == 0;
}

// Makes the secrets from the system's random source, once per process: the browsers are created
// once, so their addresses keep working across a second initialisation. A failure is logged and
// leaves no secret, so requests that need one are refused.
void ensurePageSecret();
const std::string& pageSecret();
const std::string& viewSecret();
// Read by the bridge thread for each request.
BridgeAccess currentBridgeAccess();
void setFilePageAccess(FilePageAccess access);
