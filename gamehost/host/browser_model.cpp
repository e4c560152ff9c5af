// The host's model of every browser over the game, kept from the plug-in's calls of the four-entry
// table and from the server browsers the host announces. All of it lives on the game thread: the
// plug-in calls the table only from its exports, which the host calls from its main loop. Every
// call and every change of the model is an event; the runner keeps its copy of the model from them.
#include "host.h"

#include <cstdio>
#include <cstdlib>

std::vector<Browser> browsers;
uint64_t readyDelayMs = 150;
bool readyFromPages = false;

namespace {

bool secondEntryCalled = false;

// The host's own time inside the plug-in's calls of its table (its events, the window's repaint),
// so that a benchmark can tell the plug-in's part of a tick from the host's.
long long callStartedAt = 0;
struct HostTime {
    HostTime() { callStartedAt = wallMicros(); }
    ~HostTime() {
        tableCallMicros += wallMicros() - callStartedAt;
        callStartedAt = 0;
    }
};

// The last call for a browser the host does not know (the HUD hidden under the menu before it
// exists): reported once, not on every frame.
std::string lastUnknownCall;

std::string hexId(uint32_t id) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", id);
    return text;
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

// Painting order: the server's pages, then the plug-in's own layers, the pause menu on top.
int layerOrder(uint32_t id) {
    switch (id) {
    case AUTH_BROWSER_ID: return 1;
    case MINIMAP_BROWSER_ID: return 2;
    case HUD_BROWSER_ID: return 3;
    case LOADING_BROWSER_ID: return 4;
    case PAUSE_BROWSER_ID: return 5;
    default: return 0;
    }
}

Browser* findBrowser(uint32_t id) {
    for (Browser& browser : browsers)
        if (browser.id == id) return &browser;
    return nullptr;
}

// A setHidden or setFocus call, unless it repeats the last one and changes nothing (the loading
// screen's upkeep, the HUD kept hidden under the menu every frame): those would flood the output.
void reportTableCall(const Browser* browser, bool repeated, const char* call, uint32_t id, int32_t value) {
    if (repeated) return;
    std::string signature = std::string(call) + " " + hexId(id) + " " + std::to_string(value);
    if (!browser) {
        if (signature == lastUnknownCall) return;
        lastUnknownCall = signature;
    }
    sendEvent("table", JsonObject().text("call", call).text("browser", browserName(id)).number("value", value)
                           .flag("known", browser != nullptr));
}

std::string browserJson(const Browser& browser) {
    return JsonObject()
        .number("id", browser.id)
        .text("name", browserName(browser.id))
        .text("url", browser.url)
        .flag("server", browser.server)
        .flag("ready", browser.ready)
        .flag("hidden", browser.hidden)
        .flag("focused", browser.focused)
        .number("layer", layerOrder(browser.id))
        .finish();
}

// change: requested, server (a server page appeared), ready, hidden, shown, focus, blur. With the
// moment of the change, the frame and when that frame's tick began (benchmarks time ESC by them).
void modelChange(const Browser& browser, const char* change) {
    long long now = wallMicros();
    sendEvent("view", JsonObject().text("change", change).json("browser", browserJson(browser))
                          .number("atUs", now).number("frame", (long long)frameNumber).number("tickAtUs", tickStartedAt)
                          .number("hostInTickUs", tableCallMicros + (callStartedAt ? now - callStartedAt : 0)));
    repaintGameWindow();
}

// One browser has the input focus at a time.
void giveFocus(Browser& browser) {
    for (Browser& other : browsers)
        if (other.focused && other.id != browser.id) {
            other.focused = false;
            modelChange(other, "blur");
        }
    if (!browser.focused) {
        browser.focused = true;
        modelChange(browser, "focus");
    }
}

void __cdecl hostCreateBrowser(uint32_t id, const char* url, int32_t hidden, int32_t focused) {
    HostTime timed;
    std::string address = url ? url : "(null)";
    sendEvent("table", JsonObject().text("call", "createBrowser").text("browser", browserName(id)).text("url", address)
                           .number("hidden", hidden).number("focused", focused));
    if (findBrowser(id)) {
        reportError("a second browser was requested with the id " + hexId(id));
        return;
    }
    Browser browser;
    browser.id = id;
    browser.url = address;
    browser.hidden = hidden != 0;
    browser.reportAt = readyFromPages ? 0 : hostMs() + readyDelayMs;
    browsers.push_back(browser);
    modelChange(browsers.back(), "requested");
    if (focused) giveFocus(browsers.back());
}

void __cdecl hostSecondEntry() {
    secondEntryCalled = true;
    reportError("the plug-in called the second entry of the host table");
}

void __cdecl hostSetHidden(uint32_t id, int32_t hidden) {
    HostTime timed;
    Browser* browser = findBrowser(id);
    bool repeated = browser && browser->lastHiddenCall == hidden && browser->hidden == (hidden != 0);
    reportTableCall(browser, repeated, "setHidden", id, hidden);
    if (!browser) return;
    browser->lastHiddenCall = hidden;
    if (browser->hidden != (hidden != 0)) {
        browser->hidden = hidden != 0;
        modelChange(*browser, browser->hidden ? "hidden" : "shown");
    }
}

void __cdecl hostSetFocus(uint32_t id, int32_t focused) {
    HostTime timed;
    Browser* browser = findBrowser(id);
    bool repeated = browser && browser->lastFocusCall == focused && browser->focused == (focused != 0);
    reportTableCall(browser, repeated, "setFocus", id, focused);
    if (!browser) return;
    browser->lastFocusCall = focused;
    if (focused) {
        giveFocus(*browser);
    } else if (browser->focused) {
        browser->focused = false;
        modelChange(*browser, "blur");
    }
}

void reportCreated(Browser& browser, int32_t status) {
    browser.ready = true;
    browser.reportAt = 0;
    sendEvent("plugin", JsonObject().text("call", "cef_browser_created").text("browser", browserName(browser.id))
                            .number("status", status));
    modelChange(browser, "ready");
    plugin.browserCreated(browser.id, status);
}

} // namespace

long long tableCallMicros = 0;

HostApi hostApi = {hostCreateBrowser, reinterpret_cast<void*>(hostSecondEntry), hostSetHidden, hostSetFocus};

bool secondEntryWasCalled() {
    return secondEntryCalled;
}

bool browserIdByName(const std::string& name, uint32_t* id) {
    for (uint32_t known : {HUD_BROWSER_ID, LOADING_BROWSER_ID, PAUSE_BROWSER_ID, MINIMAP_BROWSER_ID, AUTH_BROWSER_ID})
        if (name == browserName(known)) {
            *id = known;
            return true;
        }
    char* end = nullptr;
    unsigned long value = strtoul(name.c_str(), &end, 0);
    if (name.empty() || *end) return false;
    *id = static_cast<uint32_t>(value);
    return true;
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
        modelChange(*browser, "server");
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
        for (size_t j = i; j > 0 && layerOrder(layers[j]->id) < layerOrder(layers[j - 1]->id); j--)
            std::swap(layers[j], layers[j - 1]);
    return layers;
}
