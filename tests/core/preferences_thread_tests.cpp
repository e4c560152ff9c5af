// The player's preferences read by one thread while another changes them (Windows threads: this
// file runs under Wine only; the rest of the preferences tests also run natively).
#include <doctest.h>

#include <windows.h>

#include <atomic>
#include <string>

#include "core/preferences.h"

namespace {

const char* const SHORT_TAG = "en";
const char* const LONG_TAG = "zh-Hant-TW-x-aaaaaaaa-bbbbbbbb";
std::atomic<int32_t> writerStarted{0};
std::atomic<int32_t> stopWriter{0};

DWORD WINAPI switchLanguages(LPVOID) {
    Preferences shortOne{SHORT_TAG, 100}, longOne{LONG_TAG, 100};
    writerStarted.exchange(1);
    for (int i = 0; !stopWriter.load(); ++i) setCurrentPreference("language", i % 2 ? shortOne : longOne);
    return 0;
}

} // namespace

TEST_CASE("a reader never sees half of one language tag and half of another") {
    stopWriter.exchange(0);
    writerStarted.exchange(0);
    setCurrentPreferences(Preferences{SHORT_TAG, 100});
    HANDLE writer = CreateThread(nullptr, 0, switchLanguages, nullptr, 0, nullptr);
    REQUIRE(writer != nullptr);
    while (!writerStarted.load()) Sleep(0);
    int torn = 0;
    for (int reads = 0; reads < 200000; ++reads) {
        std::string seen = currentPreferences().language;
        if (seen != SHORT_TAG && seen != LONG_TAG) ++torn;
    }
    stopWriter.exchange(1);
    WaitForSingleObject(writer, INFINITE);
    CloseHandle(writer);
    CHECK(torn == 0);
    setCurrentPreferences(Preferences{});
}
