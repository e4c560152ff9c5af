#pragma once
// The simulator's side of the platform (platform.cpp) that exports.cpp drives.

#include <string>

// The pause page the plug-in finds: its address and whether its file declares the secret.
void simSetPausePage(const std::string& url, bool declaresSecret);
// While set, the log names this origin where the request line says the host's: requests from the
// simulator's own pages are handled as the host's.
void simSetLogOriginAlias(const std::string& origin);
