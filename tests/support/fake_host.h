#pragma once
// A recording host: the four browser entries, cdecl, each call kept as one line of text,
// e.g. "createBrowser(0x7F002003, http://tavrinui/loading/index.html, 0, 1)" or "setHidden(0x7F002002, 1)".

#include <string>
#include <vector>

#include "core/host_api.h"

extern HostApi fakeHostApi;  // all four entries set

void clearHostCalls();
std::vector<std::string> hostCalls();
// The number of times the second entry was called (it never should be).
int secondEntryCalls();
