// Hand-run benchmark of building the state document inside the game-shaped process, with the
// game's default mode list: gta_sa.exe state_document_bench.dll
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/plugin_state.h"
#include "native/native.h"
#include "native/state_document.h"

extern "C" __declspec(dllexport) int __cdecl gameMain(int, wchar_t**) {
    // The check's result goes into the shared nativeSupported flag before any build; if it fails,
    // the run ends with exit code 1 and nothing is timed.
    nativeSupported = checkGameExecutable();
    if (!nativeSupported) {
        printf("state document benchmark: the executable check failed\n");
        return 1;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::string document;
    // One string is reserved once and handed to every build, so the size printed is that of the
    // last build.
    document.reserve(STATE_DOCUMENT_CAPACITY);
    std::vector<double> micros;
    for (int i = 0; i < 2000; ++i) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        buildStateDocumentInto(document);
        QueryPerformanceCounter(&end);
        // Converts ticks to microseconds: for example, 2500 ticks at 10,000,000 Hz gives 250 us.
        micros.push_back((end.QuadPart - start.QuadPart) * 1e6 / frequency.QuadPart);
    }
    std::sort(micros.begin(), micros.end());
    // With 2000 sorted samples, the median is at index 1000 and p99 at index 1980.
    printf("buildStateDocument: %zu bytes, median %.1f us, p99 %.1f us over %zu builds\n", document.size(),
           micros[micros.size() / 2], micros[micros.size() * 99 / 100], micros.size());
    return 0;
}
