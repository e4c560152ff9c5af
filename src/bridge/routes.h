#pragma once
// What the bridge does with one request, decided from the request bytes alone (no Windows headers):
// the lines to log, the effect on the plug-in, and the answer.

#include <string>

#include "core/command_queue.h"

enum RouteEffect {
    EFFECT_NONE,
    EFFECT_SERVE_STATE,   // answer with the published state document
    EFFECT_CLOSE_MENU,    // menuOpen := 0, then queue the command
    EFFECT_QUEUE,         // queue the command
    EFFECT_ENABLE_ESC,
    EFFECT_DISABLE_ESC,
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
};

const int BRIDGE_PORT = 47651;

// Only the plug-in's own pages may call the bridge: a foreign Origin, a Host other than the loopback
// address and port, or a browser's cross-site subresource load is refused.
bool requestAllowed(const std::string& requestText);

RouteDecision decideRoute(const std::string& requestText);
