#pragma once
// The simulator's side of the platform (platform.cpp) that exports.cpp drives.

#include <string>

// The pause page the plug-in finds: its address, whether its file declares the secret, and what
// named the line where it could not be read ("" for nothing).
void simSetPausePage(const std::string& url, bool declaresSecret, const std::string& unreadableLine);
// Requests from the simulator's own pages are handled as the game's pages send them; while set,
// log lines that end in " (origin=<shown>)" name `origin` instead ("" for neither: none is changed).
void simSetLogOriginAlias(const std::string& shown, const std::string& origin);
