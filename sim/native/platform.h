#pragma once
// The simulator's side of the platform (platform.cpp) that exports.cpp drives.

#include <string>

// The pause page the plug-in finds: its address and whether its file declares the secret.
void simSetPausePage(const std::string& url, bool declaresSecret);
// Requests from the simulator's own pages are handled as the game's pages send them; while set,
// log lines that end in " (origin=<shown>)" name `origin` instead ("" for neither: none is changed).
void simSetLogOriginAlias(const std::string& shown, const std::string& origin);
