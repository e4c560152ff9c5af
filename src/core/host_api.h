#pragma once
// The host's four-entry browser table and the ids of the browsers the plug-in deals with.

#include <cstdint>

#ifndef _WIN32
#define __cdecl  // native builds of the pure bridge code: cdecl is the only convention there
#endif

typedef void(__cdecl* CreateBrowserFn)(uint32_t id, const char* url, int32_t hidden, int32_t focused);
typedef void(__cdecl* SetHiddenFn)(uint32_t id, int32_t hidden);
typedef void(__cdecl* SetFocusFn)(uint32_t id, int32_t focused);

// Entries in the host's order; all cdecl, every argument 32 bits wide, no result looked at.
struct HostApi {
    CreateBrowserFn createBrowser;
    void* secondEntry;  // must be non-null; never called
    SetHiddenFn setHidden;
    SetFocusFn setFocus;
};

const uint32_t HUD_BROWSER_ID = 0x7F002002;
const uint32_t LOADING_BROWSER_ID = 0x7F002003;
const uint32_t PAUSE_BROWSER_ID = 0x7F002009;  // the pause menu, "LocalUI"
const uint32_t MINIMAP_BROWSER_ID = 0x12362;   // the server's minimap
const uint32_t AUTH_BROWSER_ID = 0x12365;      // the server's login page

// Origin under which the host serves the plug-in's local pages.
#define LOCAL_PAGE_ORIGIN "http://tavrinui"
