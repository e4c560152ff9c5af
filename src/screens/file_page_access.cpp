// How the bridge takes file:/// pages follows the pause page the plug-in found. Kept apart from the
// page lookup, which reads files through Windows, so that the simulator builds this very rule.

#include "screens/screens.h"

#include "core/page_secret.h"
#include "log/log_file.h"
#include "log/log_text.h"

void takeFilePageAccessFrom(const PausePageLocation& page, bool atStart) {
    static int lastLogged = -1;
    int kind = !page.isFile ? 0 : page.declaresSecret ? 1 : 2;
    setFilePageAccess(kind == 2 ? FILE_PAGES_OPEN : FILE_PAGES_NEED_SECRET);
    if (kind == lastLogged && !atStart) return;
    lastLogged = kind;
    if (kind == 1 && !page.unreadableSecretLine.empty())
        logLine("[BRIDGE] The pause page names tavrinui-bridge where its secret line cannot be read (" +
                escapeForLog(page.unreadableSecretLine) + "): it counts as declaring it.");
    if (kind == 0) logLine("[BRIDGE] No local pause page: file:// pages are refused.");
    if (kind == 1) logLine("[BRIDGE] The pause page declares the bridge secret: file:// pages need this run's secret.");
    if (kind == 2) logLine("[BRIDGE] The pause page does not declare the bridge secret: file:// pages are accepted without one.");
}
