#pragma once
// Shared start for the screens tests: a started plug-in on the recording host, the test clock at START_MS,
// and a game window shown or hidden as asked.

#include <doctest.h>

#include <cstdint>
#include <string>
#include <vector>

const uint64_t START_MS = 100000;

// Stops the plug-in if it runs, resets the screen and menu records (start-up leaves some of their fields),
// starts it again
// at START_MS and empties the record of host calls and the log lines seen so far.
void startScreens(bool gameWindowVisible = true);
// Marks the pause, HUD and loading browsers as requested, so ticks create nothing.
void markBrowsersRequested();
void showGameWindow(bool visible);
// Runs one tick at START_MS + elapsed.
void tickAt(uint64_t elapsed);

// Log messages since startScreens or the last call, without the lines of the keyboard and bridge threads.
std::vector<std::string> newLogLines();

namespace doctest {
template <> struct StringMaker<std::vector<std::string>> {
    static String convert(const std::vector<std::string>& lines) {
        std::string text = "{";
        for (size_t i = 0; i < lines.size(); ++i) text += (i ? ", \"" : "\"") + lines[i] + "\"";
        return (text + "}").c_str();
    }
};
} // namespace doctest
