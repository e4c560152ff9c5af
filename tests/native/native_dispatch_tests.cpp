// The dispatcher's native commands and the tick's map steps, with the plug-in started in the
// game-shaped process and the recording host.
#include <doctest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/command_queue.h"
#include "core/game_window.h"
#include "core/plugin_state.h"
#include "native/control_bindings.h"
#include "fake_host.h"
#include "gamesim.h"
#include "log/log_file.h"
#include "log_reader.h"
#include "plugin/dispatcher.h"
#include "plugin/exports.h"
#include "queue_helpers.h"
#include "test_windows.h"

namespace {

// Writes one byte straight into the game-shaped process at a fixed address. The map tests show
// that 1 there makes the watcher see the game's menu as active and 0 makes isGameMenuActive false.
// The volatile store keeps the write from being dropped.
void setMenuByte(uint8_t value) {
    *reinterpret_cast<volatile uint8_t*>(0xBA67A4) = value;
}

// Lists the recorded game-routine names in call order, skipping the two video-mode queries, so
// expected lists hold only the routines a command or tick step is meant to call.
std::vector<std::string> routineNames() {
    std::vector<std::string> names;
    for (int i = 0; i < gameSimCallCount(); ++i) {
        GameSimCall call;
        gameSimGetCall(i, &call);
        // strcmp gives nonzero on a mismatch, so the && keeps only names that equal neither query.
        if (strcmp(call.name, "VideoModeCount") && strcmp(call.name, "VideoModeInfo")) names.push_back(call.name);
    }
    return names;
}

// Returns the game-thread lines after the last one that starts with "[UI] Preferences". rfind with
// position 0 is a prefix test. If no such line exists, start stays 0 and every line is returned.
std::vector<std::string> linesAfterStart() {
    std::vector<std::string> lines = gameThreadMessages();
    size_t start = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("[UI] Preferences", 0) == 0) start = i + 1;  // the last start-up line
    return std::vector<std::string>(lines.begin() + start, lines.end());
}

// Quits any plug-in a previous case left running and resets the simulated game so that StartMenu
// opens the menu at once and nothing throws. It then pins the clock and starts the plug-in against
// the recording host. Finally it empties the command queue and the call records, so each case
// counts only what it pushes itself.
void startPlugin() {
    if (lifecycle.initialized.load()) cef_quit();
    gameSimResetState();
    gameSimSetStartMenu(GAMESIM_MENU_IMMEDIATE, 0);
    gameSimSetFaultingRoutine(nullptr);
    setTestClock(5000000);
    cef_initialize(&fakeHostApi);
    // Every later step needs native support, so the case stops here if the executable check
    // failed.
    REQUIRE(native.nativeSupported);
    screens.pauseBrowserReady = 1;
    BridgeCommand stale;
    // Commands queued during start-up would otherwise be dispatched inside the test's first tick.
    while (takeCommand(&stale)) {}
    gameSimClearCalls();
    clearHostCalls();
}

// Queues a BIND command; callers pass a key of -1 as a real value, which the log prints as
// 4294967295.
void pushBind(int32_t action, int32_t type, int32_t key) {
    BridgeCommand command;
    command.kind = BIND;
    command.action = action;
    command.type = type;
    command.key = key;
    pushCommand(command);
}

} // namespace

TEST_CASE("dispatch: map hand-off, the page switch, and the game's menu closing") {
    HWND window = createTestWindow(GAME_WINDOW_CLASS, true);
    startPlugin();
    screens.loadingHideRequested = 1;  // no loading screen in this story
    // With the pause menu open, the map request closes it first, which gives the "[MENU] CLOSED"
    // line below.
    menu.menuOpen = 1;
    push(MAP, "map");
    // One tick dispatches MAP: the pause menu closes, StartMenu runs, and the map stays active
    // while the page switch waits.
    cef_samp_mainloop();
    CHECK(native.nativeMapActive.load() == 1);
    CHECK(menu.menuOpen.load() == 0);
    // 250 ms is the wait the map tests show before SwitchMenuPage may be called.
    advanceTestClock(250);
    cef_samp_mainloop();
    CHECK(routineNames() == std::vector<std::string>{"StartMenu", "SwitchMenuPage"});
    // A zero menu byte makes the game's menu look closed, which the next ticks take as the end of
    // the map hand-off.
    setMenuByte(0);
    cef_samp_mainloop();
    cef_samp_mainloop();
    CHECK(native.nativeMapActive.load() == 0);
    CHECK(linesAfterStart() == std::vector<std::string>{
                                   "[MENU] Native map requested.", "[MENU] CLOSED (HUD restored).",
                                   "[MAP] GTA menu start requested. Waiting before opening MAP page.",
                                   "[MAP] Native GTA MAP page opened safely.",
                                   "[MAP] Native GTA menu closed. Tavrin ESC control restored."});
    cef_quit();
    DestroyWindow(window);
}

TEST_CASE("dispatch: a map that cannot start reopens the pause menu at once") {
    startPlugin();
    // A throwing StartMenu makes startNativeMap fail inside the MAP command. The pause menu is
    // then opened again in the same tick, as generation 1.
    gameSimSetFaultingRoutine("StartMenu");
    push(MAP, "map");
    drainCommands();
    // The faulting routine is process-wide state, so it is cleared before any CHECK can end the
    // case early.
    gameSimSetFaultingRoutine(nullptr);
    CHECK(native.nativeMapActive.load() == 0);
    CHECK(menu.menuOpen.load() == 1);
    CHECK(linesAfterStart() == std::vector<std::string>{"[MENU] Native map requested.", "[MENU] CLOSED (HUD restored).",
                                                        "[MAP] Failed to start native GTA menu.",
                                                        "[MENU] OPEN. generation=1 (HUD hidden under pause)"});
    cef_quit();
}

TEST_CASE("dispatch: reset controls and bindings save at once") {
    startPlugin();
    push(RESET_CONTROLS, "reset_controls");
    // Type 1 with key -1 still goes through delete, clear and set, and then saves.
    pushBind(3, 1, -1);
    pushBind(59, 0, 65);  // refused by the game layer: nothing more
    drainCommands();
    // Each accepted command saves at once, without waiting for the debounce, so SaveSettings
    // follows both ReinitControls and SetKeyBinding.
    CHECK(routineNames() == std::vector<std::string>{"ReinitControls", "SaveSettings", "DeleteMatchingActionInitiators",
                                                     "ClearBinding", "SetKeyBinding", "SaveSettings"});
    CHECK(linesAfterStart() == std::vector<std::string>{
                                   "[NATIVE] Controls reset to GTA defaults and saved.",
                                   "[NATIVE] Binding applied by GTA rules: action=3 type=1 key=4294967295",
                                   "[NATIVE] Binding saved: action=3 type=1 key=4294967295"});

    gameSimClearCalls();
    resetLogFile();
    // With ReinitControls throwing, only the exception line is logged and no save is tried.
    gameSimSetFaultingRoutine("ReinitControls");
    push(RESET_CONTROLS, "reset_controls");
    drainCommands();
    gameSimSetFaultingRoutine(nullptr);
    // The log was reset above, so the whole game-thread log is the expected list.
    CHECK(gameThreadMessages() == std::vector<std::string>{"[NATIVE] EXCEPTION in ReinitControls."});
    CHECK(routineNames() == std::vector<std::string>{"ReinitControls"});
    cef_quit();
}

TEST_CASE("dispatch: settings apply on the game thread and always refresh the document") {
    startPlugin();
    push(SETTING, "hud", 0);
    drainCommands();
    CHECK(readStateSnapshot().find("\"hud\":false") != std::string::npos);
    CHECK(native.settingsDirty);
    // Names match case-sensitively, so "Hud" is rejected. menuGeneration is changed after the push
    // but before the drain, so seeing 8 in the snapshot proves that a refusal still rebuilds the
    // document.
    push(SETTING, "Hud", 1);
    menu.menuGeneration = 8;
    drainCommands();
    CHECK(readStateSnapshot().find("\"menuGeneration\":8") != std::string::npos);
    CHECK(linesAfterStart() == std::vector<std::string>{"[NATIVE] Setting rejected/unsupported: Hud"});

    // The debounced save follows from the tick.
    HWND window = createTestWindow(GAME_WINDOW_CLASS, true);
    gameSimClearCalls();
    // The "hud" change was made at the pinned start time, so 200 ms later the tick meets the
    // debounce and saves once.
    advanceTestClock(200);
    cef_samp_mainloop();
    CHECK(routineNames() == std::vector<std::string>{"SaveSettings"});
    DestroyWindow(window);
    cef_quit();
}

TEST_CASE("dispatch: confirmed settings and bindings say what the game now holds") {
    startPlugin();
    // Queues a SETTING command that carries a request id; only a nonzero id adds an entry to the
    // document's results.
    auto confirmed = [](int32_t kind, const char* name, int32_t value, int32_t request) {
        BridgeCommand command;
        command.kind = kind;
        command.name = name;
        command.value = value;
        command.request = request;
        pushCommand(command);
    };
    confirmed(SETTING, "brightness", 33, 1);  // 33 % is 168.96 in the game's 0..512: held as 168, shown as 32
    // 150 is clamped to 100, which is stored as 512 and reported back as 100.
    confirmed(SETTING, "brightness", 150, 2);
    confirmed(SETTING, "nosuch", 1, 3);
    confirmed(SETTING, "hud", 0, 0);          // not confirmed: no result
    drainCommands();
    // With settings read-only the write does not take, so request 4 is reported as refused with
    // its setting name.
    gameSimSetSettingsReadOnly(1);
    confirmed(SETTING, "sfxVolume", 10, 4);
    drainCommands();
    gameSimSetSettingsReadOnly(0);

    // Action 3 holds K in its first slot; binding K to action 12 takes it away from action 3.
    int32_t* table = reinterpret_cast<int32_t*>(BINDING_TABLE);
    // Each action owns 8 int32 slots, and its three input types sit at slots 0, 2 and 4. Clearing
    // every 75 first leaves action 3 as the only holder of K.
    for (uint32_t slot = 0; slot < ACTION_COUNT * 8; ++slot)
        if (table[slot] == 75) table[slot] = 0;
    table[3 * 8 + 0] = 75;
    BridgeCommand bind;
    bind.kind = BIND;
    bind.action = 12;
    bind.type = 0;
    bind.key = 75;
    bind.request = 5;
    pushCommand(bind);
    drainCommands();
    // A throwing SetKeyBinding makes request 6 fail, so its result carries an error instead of a
    // binding.
    gameSimSetFaultingRoutine("SetKeyBinding");
    bind.action = 13;
    bind.key = 76;
    bind.request = 6;
    pushCommand(bind);
    drainCommands();
    gameSimSetFaultingRoutine(nullptr);

    std::string document = readStateSnapshot();
    size_t results = document.find("\"results\":[");
    REQUIRE(results != std::string::npos);
    // Results come in request order, and request 0 is absent. For request 5, "binding" holds
    // action 12's three type slots and "displaced" names action 3, which lost K.
    CHECK(document.substr(results) ==
          "\"results\":[{\"request\":1,\"ok\":true,\"setting\":\"brightness\",\"value\":32},"
          "{\"request\":2,\"ok\":true,\"setting\":\"brightness\",\"value\":100},"
          "{\"request\":3,\"ok\":false,\"error\":\"unknown setting\"},"
          "{\"request\":4,\"ok\":false,\"setting\":\"sfxVolume\",\"error\":\"refused\"},"
          "{\"request\":5,\"ok\":true,\"action\":12,\"binding\":[75,0,0],\"displaced\":[3]},"
          "{\"request\":6,\"ok\":false,\"action\":13,\"error\":\"refused\"}]}");
    cef_quit();
}
