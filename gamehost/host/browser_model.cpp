// The host's model of every browser over the game, kept from the plug-in's calls of the four-entry
// table and from the server browsers the host announces. All of it lives on the game thread: the
// plug-in calls the table only from its exports, which the host calls from its main loop.
#include "host.h"

std::vector<Browser> browsers;
uint64_t readyDelayMs = 150;
bool readyFromPages = false;

namespace {

bool secondEntryCalled = false;
// The last call for a browser the host does not know (the HUD hidden under the menu before it
// exists): printed once, not on every frame.
std::string lastUnknownCall;

// Says the call unless it repeats the last one and changes nothing.
void sayCall(const Browser* browser, bool repeated, const std::string& call) {
    if (browser) {
        if (!repeated) say("host", call);
        return;
    }
    if (call == lastUnknownCall) return;
    lastUnknownCall = call;
    say("host", call + " (no such browser: no effect)");
}

void modelChange(const Browser& browser, const char* what) {
    say("view", browserName(browser.id) + " " + what);
    repaintGameWindow();
}

// One browser has the input focus at a time.
void giveFocus(Browser& browser) {
    for (Browser& other : browsers)
        if (other.focused && other.id != browser.id) {
            other.focused = false;
            modelChange(other, "lost the focus");
        }
    if (!browser.focused) {
        browser.focused = true;
        modelChange(browser, "has the focus");
    }
}

void __cdecl hostCreateBrowser(uint32_t id, const char* url, int32_t hidden, int32_t focused) {
    std::string address = url ? url : "(null)";
    say("host", "createBrowser(" + browserName(id) + ", " + address + ", hidden=" + std::to_string(hidden) +
                    ", focused=" + std::to_string(focused) + ")");
    Browser* existing = findBrowser(id);
    if (existing) {
        say("FAIL", "a second browser was requested with the id " + hexId(id));
        expectationFailed = true;
        return;
    }
    Browser browser;
    browser.id = id;
    browser.url = address;
    browser.hidden = hidden != 0;
    browser.reportAt = readyFromPages ? 0 : hostMs() + readyDelayMs;
    browsers.push_back(browser);
    modelChange(browsers.back(), browser.hidden ? "requested (hidden)" : "requested (shown)");
    if (focused) giveFocus(browsers.back());
}

void __cdecl hostSecondEntry() {
    secondEntryCalled = true;
    say("FAIL", "the plug-in called the second entry of the host table");
    expectationFailed = true;
}

void __cdecl hostSetHidden(uint32_t id, int32_t hidden) {
    Browser* browser = findBrowser(id);
    // The same call again changing nothing (the loading screen's upkeep, the HUD kept hidden under
    // the menu every frame) is not printed again.
    bool repeated = browser && browser->lastHiddenCall == hidden && browser->hidden == (hidden != 0);
    sayCall(browser, repeated, "setHidden(" + browserName(id) + ", " + std::to_string(hidden) + ")");
    if (!browser) return;
    browser->lastHiddenCall = hidden;
    if (browser->hidden != (hidden != 0)) {
        browser->hidden = hidden != 0;
        modelChange(*browser, browser->hidden ? "hidden" : "shown");
    }
}

void __cdecl hostSetFocus(uint32_t id, int32_t focused) {
    Browser* browser = findBrowser(id);
    bool repeated = browser && browser->lastFocusCall == focused && browser->focused == (focused != 0);
    sayCall(browser, repeated, "setFocus(" + browserName(id) + ", " + std::to_string(focused) + ")");
    if (!browser) return;
    browser->lastFocusCall = focused;
    if (focused) {
        giveFocus(*browser);
    } else if (browser->focused) {
        browser->focused = false;
        modelChange(*browser, "lost the focus");
    }
}

void reportCreated(Browser& browser, int32_t status) {
    browser.ready = true;
    browser.reportAt = 0;
    say("host", "cef_browser_created(" + browserName(browser.id) + ", " + std::to_string(status) + ")");
    modelChange(browser, "ready");
    plugin.browserCreated(browser.id, status);
}

// Painting order: the server's pages, then the plug-in's own layers, the pause menu on top.
int layerOrder(const Browser& browser) {
    switch (browser.id) {
    case AUTH_BROWSER_ID: return 1;
    case MINIMAP_BROWSER_ID: return 2;
    case HUD_BROWSER_ID: return 3;
    case LOADING_BROWSER_ID: return 4;
    case PAUSE_BROWSER_ID: return 5;
    default: return 0;
    }
}

} // namespace

HostApi hostApi = {hostCreateBrowser, reinterpret_cast<void*>(hostSecondEntry), hostSetHidden, hostSetFocus};

bool secondEntryWasCalled() {
    return secondEntryCalled;
}

Browser* findBrowser(uint32_t id) {
    for (Browser& browser : browsers)
        if (browser.id == id) return &browser;
    return nullptr;
}

std::string browserName(uint32_t id) {
    switch (id) {
    case HUD_BROWSER_ID: return "hud";
    case LOADING_BROWSER_ID: return "loading";
    case PAUSE_BROWSER_ID: return "pause";
    case MINIMAP_BROWSER_ID: return "minimap";
    case AUTH_BROWSER_ID: return "login";
    default: return "server " + hexId(id);
    }
}

void announceServerBrowser(uint32_t id, int32_t status) {
    Browser* browser = findBrowser(id);
    if (!browser) {
        Browser created;
        created.id = id;
        created.url = "(server page)";
        created.server = true;
        browsers.push_back(created);
        browser = &browsers.back();
        modelChange(*browser, "created by the server (shown)");
        if (id != MINIMAP_BROWSER_ID) giveFocus(*browser);
    }
    reportCreated(*browser, status);
}

bool reportPageLoaded(const std::string& name, int32_t status) {
    for (Browser& browser : browsers) {
        if (browserName(browser.id) != name) continue;
        if (browser.ready || browser.server) return true;  // reported already (server pages: when announced)
        reportCreated(browser, status);
        return true;
    }
    return false;
}

void fallBackToReadyDelay() {
    readyFromPages = false;
    for (Browser& browser : browsers)
        if (!browser.ready && !browser.server && !browser.reportAt) browser.reportAt = hostMs() + readyDelayMs;
}

void reportDueBrowsers() {
    for (size_t i = 0; i < browsers.size(); i++)
        if (browsers[i].reportAt && hostMs() >= browsers[i].reportAt) reportCreated(browsers[i], 0);
}

std::vector<const Browser*> browsersInLayerOrder() {
    std::vector<const Browser*> layers;
    for (const Browser& browser : browsers) layers.push_back(&browser);
    for (size_t i = 1; i < layers.size(); i++)  // stable insertion sort by layer
        for (size_t j = i; j > 0 && layerOrder(*layers[j]) < layerOrder(*layers[j - 1]); j--)
            std::swap(layers[j], layers[j - 1]);
    return layers;
}

std::vector<std::string> screenModelLines() {
    std::vector<const Browser*> layers = browsersInLayerOrder();
    std::vector<std::string> lines;
    lines.push_back(std::string("game backdrop") + (gameMenuActive() ? " with the game's own menu" : ""));
    for (const Browser* browser : layers) {
        std::string line = browserName(browser->id) + (browser->hidden ? " (hidden)" : "");
        if (!browser->ready) line += " (not ready)";
        if (browser->focused) line += " *focus*";
        line += "  " + browser->url;
        lines.push_back(line);
    }
    return lines;
}
