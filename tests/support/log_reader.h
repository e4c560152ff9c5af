#pragma once
// Reads the plug-in's log back for assertions.

#include <string>
#include <vector>

// The whole file as bytes (empty when missing).
std::string readLogBytes();
// The messages of every line, time stamps and CR LF removed (the byte-order mark skipped).
std::vector<std::string> logMessages();
// The messages without the keyboard and bridge threads' lines, which come on their own schedule.
std::vector<std::string> gameThreadMessages();
// The messages without the executable check's own "[NATIVE]" lines (all but "[NATIVE] supported="),
// which depend on the process the test runs in.
std::vector<std::string> withoutExecutableCheck(const std::vector<std::string>& messages);
// Each line's time stamp as milliseconds since midnight, in file order (-1 for a line without one).
std::vector<int> logStampsMs();
// True when no line is stamped before the one above it.
bool logStampsInOrder();
// How many lines carry exactly this message.
int countLogMessage(const std::string& message);
