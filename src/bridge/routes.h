#pragma once
// What the bridge does with one request, decided from the request bytes alone (no Windows headers):
// the lines to log, the effect on the plug-in, and the answer.

#include <string>

#include "core/command_queue.h"
#include "core/page_secret.h"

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
};

struct RouteDecision {
    std::string requestLine;  // always logged first
    RouteEffect effect = EFFECT_NONE;
    std::string effectLine;   // logged after the effect, before the command is queued; may be empty
    BridgeCommand command;    // for EFFECT_CLOSE_MENU and EFFECT_QUEUE
    int status = 400;
    const char* contentType = "application/json";
    std::string body;         // replaced by the state document for EFFECT_SERVE_STATE
    std::string allowOrigin;  // echoed in Access-Control-Allow-Origin ("" gives "*")
    bool confirm = false;     // the page asked for a request number ("confirm=1"): the answer carries it
};

const int BRIDGE_PORT = 47651;

// Only the plug-in's own pages and local tools may call the bridge. Null when the request is
// allowed, else why it is refused (a few words, for the log and the answer). Refused: a Host other
// than the loopback address and port; a foreign Origin; a request from a browser (Sec-Fetch-*,
// Referer or a "Mozilla/" User-Agent) without an accepted Origin, unless the browser marks it as the
// user's own; a file:/// page's request without the run's secret where one is needed, or naming
// another site as its Referer.
const char* refusalReason(const std::string& requestText, const BridgeAccess& access);
bool requestAllowed(const std::string& requestText, const BridgeAccess& access);

// The target as logged: every secret field taken out of its query.
std::string targetForLog(const std::string& target);

RouteDecision decideRoute(const std::string& requestText, const BridgeAccess& access);
