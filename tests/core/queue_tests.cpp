/*
 * Tests the hand-off between bridge and plug-in. pushCommand and takeCommand form a first-in
 * first-out queue, and refreshStateSnapshot publishes a JSON document of plug-in state that
 * readStateSnapshot returns. The locks exist only from cef_initialize with fakeHostApi; test clock
 * calls fix the time so the 120 ms refresh delay can be stepped exactly. The first test depends on
 * running before any other in this executable. Queued commands survive cef_quit and a new
 * cef_initialize.
 */
#include <doctest.h>
#include <windows.h>

#include <string>

#include "core/clock.h"
#include "core/command_queue.h"
#include "core/preferences.h"
#include "plugin/exports.h"
#include "core/plugin_state.h"
#include "fake_host.h"
#include "plugin/exports.h"
#include "plugin/state_refresh.h"

// Runs first in this executable, while the locks do not exist yet.
TEST_CASE("before start-up pushes are dropped, takes find nothing and reads give the short document") {
    // No cef_initialize has run yet, so the locks are not ready.
    REQUIRE_FALSE(handOff.locksReady);
    BridgeCommand command;
    command.kind = CONTINUE;
    pushCommand(command);
    CHECK_FALSE(takeCommand(&command));
    refreshStateSnapshot(true);
    // Without locks the refresh publishes nothing and the read gives the short document.
    CHECK(readStateSnapshot() == "{\"supported\":false}");

    // The clock is fixed before start-up so the forced refresh inside cef_initialize uses a known
    // tick.
    setTestClock(50000);
    cef_initialize(&fakeHostApi);
    // Start-up publishes the full document at once; the language comes from the machine, so it is
    // read back rather than written in.
    CHECK(readStateSnapshot() ==
          "{\"supported\":false,\"menuOpen\":false,\"menuGeneration\":0,\"captureCancelCounter\":0,\"capturedKey\":-1,"
          "\"capturedKeyCounter\":0,\"settings\":{},\"bindings\":{},\"preferences\":{\"language\":\"" +
              currentPreferences().language + "\",\"uiScale\":100},\"escBackCounter\":0,\"results\":[]}");
    CHECK_FALSE(takeCommand(&command));  // the dropped command never arrives
    cef_quit();
}

TEST_CASE("commands come out in push order with all their fields, also across a shut-down") {
    cef_initialize(&fakeHostApi);
    // 40 commands with names from 0 to 3900 characters and each field a different function of i,
    // so a lost, swapped or stale field shows.
    for (int i = 0; i < 40; ++i) {
        BridgeCommand command;
        command.kind = i % 11;
        command.name = std::string(i * 100, (char)('a' + i % 26));
        command.value = i;
        command.action = -i;
        command.type = i * 2;
        command.key = i * 3;
        pushCommand(command);
    }
    // Shutting down and starting again between pushes and takes must keep the queue.
    cef_quit();
    cef_initialize(&fakeHostApi);
    for (int i = 0; i < 40; ++i) {
        BridgeCommand command;
        REQUIRE(takeCommand(&command));
        CHECK(command.kind == i % 11);
        CHECK(command.name == std::string(i * 100, (char)('a' + i % 26)));
        CHECK(command.value == i);
        CHECK(command.action == -i);
        CHECK(command.type == i * 2);
        CHECK(command.key == i * 3);
    }
    BridgeCommand none;
    // An empty queue gives false.
    CHECK_FALSE(takeCommand(&none));
    cef_quit();
}

TEST_CASE("unforced refreshes wait 120 ms; forced ones always rebuild") {
    setTestClock(200000);
    // The refresh at start-up records 200000 as the last snapshot tick.
    cef_initialize(&fakeHostApi);  // forced refresh at 200000
    menu.menuGeneration = 5;
    // At 119 ms the unforced refresh keeps the old document; at 120 it rebuilds and records
    // 200120.
    advanceTestClock(119);
    refreshStateSnapshot(false);
    CHECK(readStateSnapshot().find("\"menuGeneration\":0") != std::string::npos);
    advanceTestClock(1);
    refreshStateSnapshot(false);
    CHECK(readStateSnapshot().find("\"menuGeneration\":5") != std::string::npos);
    CHECK(handOff.lastSnapshotTick == 200120);

    menu.menuGeneration = 6;
    // Forced refreshes rebuild regardless of the 120 ms.
    refreshStateSnapshot(true);
    CHECK(readStateSnapshot().find("\"menuGeneration\":6") != std::string::npos);
    menu.menuGeneration = 7;
    refreshStateSnapshot(true);
    CHECK(readStateSnapshot().find("\"menuGeneration\":7") != std::string::npos);
    cef_quit();
    releaseTestClock();
}

namespace {

volatile LONG stopStress = 0;
volatile LONG tornReads = 0;
volatile LONG reads = 0;

// Every published document is one of two shapes; a reader must only ever see one of them whole.
DWORD WINAPI readSnapshots(LPVOID) {
    while (!stopStress) {
        std::string document = readStateSnapshot();
        // A read is whole only if it opens and closes as a document and holds the fixed key
        // sequences. A copy mixing two documents of different lengths breaks at least one of
        // these.
        bool whole = document.front() == '{' && document.back() == '}' &&
                     document.find("\"menuGeneration\":") != std::string::npos &&
                     document.find("\"bindings\":{},\"preferences\":{") != std::string::npos &&
                     document.compare(document.size() - 2, 2, "]}") == 0;
        if (!whole) InterlockedIncrement(&tornReads);
        InterlockedIncrement(&reads);
    }
    return 0;
}

} // namespace

TEST_CASE("readers running beside a writer never see a torn document") {
    cef_initialize(&fakeHostApi);
    HANDLE readers[2];
    for (HANDLE& r : readers) r = CreateThread(nullptr, 0, readSnapshots, nullptr, 0, nullptr);
    // Thread start-up can be slow (emulation, a busy machine): the writer goes on until the readers
    // have been reading beside it for a while, not just for a fixed number of swaps.
    ULONGLONG giveUp = GetTickCount64() + 30000;
    // At least 2000 swaps, continuing until the readers together made 200 reads or 30 seconds
    // pass.
    for (int i = 0; i < 2000 || (reads < 200 && GetTickCount64() < giveUp); ++i) {
        // Multiplying by 1000003 changes the number's digit count, so successive documents differ
        // in length and a torn read is easier to catch.
        menu.menuGeneration = i * 1000003;
        refreshStateSnapshot(true);
    }
    InterlockedExchange(&stopStress, 1);
    // Waits up to 10 seconds for both readers to stop.
    WaitForMultipleObjects(2, readers, TRUE, 10000);
    for (HANDLE r : readers) CloseHandle(r);
    CHECK(tornReads == 0);
    // Proves the readers actually ran; otherwise zero torn reads would prove nothing.
    CHECK(reads > 0);
    cef_quit();
}
