// Asks the host for the plug-in's three browsers, once each, and reacts to its reports that a browser exists.

#include "screens/screens.h"

#include "core/page_secret.h"
#include "core/plugin_state.h"
#include "log/log_file.h"

namespace {

const char* const LOADING_PAGE_URL = LOCAL_PAGE_ORIGIN "/loading/index.html";
const char* const HUD_PAGE_URL = LOCAL_PAGE_ORIGIN "/hud/index.html";

// The flag goes up before the host is called, so a browser is requested at most once.
bool claimOnce(AtomicFlag& requested) {
    int32_t expected = 0;
    return requested.compare_exchange_strong(expected, 1);
}

void setHidden(uint32_t id, int32_t hidden) {
    if (lifecycle.apiSetHidden) lifecycle.apiSetHidden(id, hidden);
}

void setFocus(uint32_t id, int32_t focused) {
    if (lifecycle.apiSetFocus) lifecycle.apiSetFocus(id, focused);
}

// The address a browser is created with: the page's own, and the secret that says it is ours in
// the fragment, which reaches the page and never the network. The log names the page without it.
std::string withSecret(const std::string& url, const std::string& secret) {
    return secret.empty() ? url : url + PAGE_SECRET_FRAGMENT + secret;
}

} // namespace

void createLoadingBrowser() {
    if (!lifecycle.apiCreateBrowser) return;
    // A loading screen that is already to be hidden is never created.
    if (screens.loadingHideRequested.load() == 1) return;
    if (!claimOnce(screens.loadingCreateRequested)) return;
    logLine("[LOADING] Creating LOCAL Tavrin loading browser.");
    logLine(std::string("[LOADING] URL=") + LOADING_PAGE_URL);
    // The loading screen only reads: it gets the secret that changes nothing.
    lifecycle.apiCreateBrowser(LOADING_BROWSER_ID, withSecret(LOADING_PAGE_URL, viewSecret()).c_str(), 0, 1);
    logLine("[LOADING] Create request returned.");
}

void createPauseBrowser() {
    if (!lifecycle.apiCreateBrowser) return;
    if (!claimOnce(screens.localUiCreateRequested)) return;
    PausePageLocation page = locatePausePage();
    takeFilePageAccessFrom(page, false);
    // The secret goes to the host's own page, and to a file page that declares it (one that does
    // not is taken without it, as pages written before the secret expect).
    std::string address = page.url;
    if (!page.isFile || page.declaresSecret) address = withSecret(page.url, pageSecret());
    logLine("[UI] Creating ONE LocalUI browser.");
    logLine("[UI] URL=" + page.url);
    lifecycle.apiCreateBrowser(PAUSE_BROWSER_ID, address.c_str(), 1, 0);
    logLine("[UI] Create request returned.");
}

void createHudBrowser() {
    if (!lifecycle.apiCreateBrowser) return;
    if (!claimOnce(screens.hudCreateRequested)) return;
    logLine("[HUD] Creating Tavrin HUD browser.");
    logLine(std::string("[HUD] URL=") + HUD_PAGE_URL);
    lifecycle.apiCreateBrowser(HUD_BROWSER_ID, withSecret(HUD_PAGE_URL, viewSecret()).c_str(), 0, 0);
    logLine("[HUD] Create request returned.");
}

void handleBrowserCreated(uint32_t id, int32_t status) {
    // Every report counts as ready, whatever its status.
    logLine("[CEF] Browser callback ID=" + std::to_string(id) + " status=" + std::to_string(status));

    switch (id) {
    case AUTH_BROWSER_ID:
        requestLoadingHide();
        menu.escEnabled.exchange(0);
        logLine("[CEF] Auth browser created (0x12365). Local loading hidden, ESC disabled for auth.");
        break;

    case PAUSE_BROWSER_ID:
        screens.pauseBrowserReady.exchange(1);
        menu.menuOpen.exchange(0);
        setFocus(PAUSE_BROWSER_ID, 0);
        setHidden(PAUSE_BROWSER_ID, 1);
        menu.escEnabled.exchange(0);
        logLine("[CEF] Tavrin pause browser READY and hidden.");
        break;

    case HUD_BROWSER_ID:
        logLine("[CEF] Tavrin HUD browser READY.");
        if (menu.menuOpen.load() == 1 && lifecycle.apiSetHidden) {
            lifecycle.apiSetHidden(HUD_BROWSER_ID, 1);
            logLine("[CEF] HUD ready while pause menu is open -> hidden immediately.");
        }
        break;

    case LOADING_BROWSER_ID:
        screens.loadingReady.exchange(1);
        logLine("[CEF] Tavrin LOCAL loading browser READY.");
        if (screens.loadingHideRequested.load() == 1) {
            setFocus(LOADING_BROWSER_ID, 0);
            setHidden(LOADING_BROWSER_ID, 1);
            logLine("[LOADING] READY after hide request -> hidden immediately.");
        } else {
            setHidden(LOADING_BROWSER_ID, 0);
            setFocus(LOADING_BROWSER_ID, 1);
            logLine("[LOADING] READY and visible.");
        }
        break;

    case MINIMAP_BROWSER_ID:
        // The server's minimap stays visible; it only must not take the input.
        screens.minimapReady.exchange(1);
        logLine("[CEF] Local minimap browser READY.");
        setFocus(MINIMAP_BROWSER_ID, 0);
        break;

    default:
        // Any other browser is the server's: its pages take over from the loading screen.
        logLine("[CEF] External/Server browser created ID=" + std::to_string(id) +
                " -> auto-hiding local loading screen.");
        requestLoadingHide();
        break;
    }
}
