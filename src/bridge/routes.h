#pragma once
// What the bridge does with one request, decided from the request bytes alone (no Windows headers):
// the lines to log, the effect on the plug-in, and the answer.

#include <string>

#include "bridge/http_message.h"
#include "core/command_queue.h"
#include "core/page_secret.h"
#include "core/preferences.h"

enum RouteEffect {
    EFFECT_NONE,
    EFFECT_SERVE_STATE,   // answer with the published state document
    EFFECT_CLOSE_MENU,    // menuOpen := 0, then queue the command
    EFFECT_QUEUE,         // queue the command
    EFFECT_ENABLE_ESC,
    EFFECT_DISABLE_ESC,
    EFFECT_PREFERENCE,    // the preference in `command` (name, value) takes effect, then the save is queued
    EFFECT_BACK_ON,       // the page shows a sub-view: ESC is handed to it
    EFFECT_BACK_OFF,      // the page shows its main view: ESC closes the menu
    EFFECT_OPEN_STREAM,   // the connection stays open as an event stream of the state document
    EFFECT_OPEN_CHANNEL,  // the connection becomes the page's WebSocket channel (body: the accept key)
};

struct RouteDecision {
    std::string requestLine;  // logged first; for a refusal the one line, logged unless folded
    RouteEffect effect = EFFECT_NONE;
    std::string effectLine;   // logged after the effect, before the command is queued; may be empty
    BridgeCommand command;    // for EFFECT_CLOSE_MENU and EFFECT_QUEUE
    Preferences preference;   // for EFFECT_PREFERENCE: the checked choice (the member `command.name` names)
    int status = 400;
    const char* contentType = "application/json";
    std::string body;         // replaced by the state document for EFFECT_SERVE_STATE
    std::string allowOrigin;  // echoed in Access-Control-Allow-Origin; "" sends no such line
    bool confirm = false;     // the page asked for a request number ("confirm=1"): the answer carries it
    std::string refusal;      // why the request was refused, with no effect; empty when it was not
    std::string origin;       // the request's Origin field, for folding its refusals
    bool mayChange = false;   // the caller may change the game (not only read)
    bool ours = false;        // the caller showed a secret of this run, or is a tool: its stream or
                              // channel keeps its place when others crowd in
};

const int BRIDGE_PORT = 47651;

// Only the plug-in's own pages and local tools may call the bridge. Null when the request is
// allowed, else why it is refused (a few words, for the log and the answer). Accepted: the host's
// own origin; a file:/// page with the run's secret where one is needed; and a request with no
// Origin that either says it is a tool (X-TavrinUI-Client) or carries the secret. A browser cannot
// send that header from a foreign page without a preflight, which the bridge refuses.
const char* refusalReason(const HttpRequest& request, const BridgeAccess& access);

// What an accepted caller may do. A page of the host's origin that shows no secret of this run is
// one the plug-in did not create: another site opened it as a page or a popup of its own. It runs
// our page's code at our origin, so it may read the state and follow it, but change nothing.
struct CallerRights {
    bool mayChange = false;
    bool ours = false;
};
CallerRights callerRights(const HttpRequest& request, const BridgeAccess& access);
// The reason such a page's request that would change something is refused with.
const char* const READ_ONLY_REFUSAL = "host page without this run's secret";
bool requestAllowed(const std::string& requestText, const BridgeAccess& access);

// The target as logged: every secret field taken out of its query.
std::string targetForLog(const std::string& target);

// The whole decision. A request whose header block did not arrive whole (`end`) is refused with
// 414, 431, 408 or 400 before anything in it is looked at but its request line.
RouteDecision decideRoute(const std::string& requestText, const BridgeAccess& access, RequestEnd end = REQUEST_COMPLETE);
