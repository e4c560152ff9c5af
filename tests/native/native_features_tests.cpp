// Settings, the state document, saving, bindings and the map hand-off against the game-shaped process.
#include <doctest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/preferences.h"
#include "core/clock.h"
#include "core/plugin_state.h"
#include "gamesim.h"
#include "log_reader.h"
#include "log/log_file.h"
#include "native/control_bindings.h"
#include "native/native.h"
#include "native/settings_catalogue.h"
#include "native/state_document.h"

namespace {

// Copies through memcpy to an absolute address in the game-shaped process, so the write may be
// unaligned and of any trivially copyable type.
template <typename T>
void poke(uint32_t address, T value) {
    memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), &value, sizeof value);
}

template <typename T>
T peek(uint32_t address) {
    T value;
    memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof value);
    return value;
}

// Every game routine call since the last clear, as "Name(this, args...)" with this in hex.
std::vector<std::string> gameCalls() {
    std::vector<std::string> calls;
    for (int i = 0; i < gameSimCallCount(); ++i) {
        GameSimCall call;
        gameSimGetCall(i, &call);
        if (!strcmp(call.name, "VideoModeCount") || !strcmp(call.name, "VideoModeInfo")) continue;
        char text[128];
        // The this pointer is printed as uppercase hex without a prefix and each argument as
        // signed decimal, for example "SaveSettings(BA6748)"; n tracks the write position in the
        // 128-byte buffer.
        int n = snprintf(text, sizeof text, "%s(%X", call.name, call.thisObject);
        for (int a = 0; a < call.argCount; ++a) n += snprintf(text + n, sizeof text - n, ", %d", call.args[a]);
        snprintf(text + n, sizeof text - n, ")");
        calls.push_back(text);
    }
    return calls;
}

// A game in a known state, the check passed, nothing recorded, an empty log and a driven clock.
void freshGame() {
    gameSimResetState();
    gameSimSetStartMenu(GAMESIM_MENU_IMMEDIATE, 0);
    gameSimSetFaultingRoutine(nullptr);
    gameSimSetSaveFirstByte(-1);
    // Support is recomputed from the executable check, so cases that clear nativeSupported or
    // persistenceAvailable are restored by the next freshGame.
    native.nativeSupported = checkGameExecutable();
    REQUIRE(native.nativeSupported);
    REQUIRE(native.persistenceAvailable);
    // Plug-in state is global and shared by all cases, so flags left by an earlier case are reset
    // here.
    native.settingsDirty = false;
    native.nativeMapActive = 0;
    native.mapPagePhase = 0;
    menu.menuOpen = 0;
    gameSimClearCalls();
    resetLogFile();
    // The dirty tick checked in the settings case equals this start time.
    setTestClock(1000000);
}

// Six width and height pairs. Mode 3 (320 x 240) is below the minimum, and mode 4 repeats mode 2's
// 1024 x 768.
const int32_t MODES[] = {640, 480, 800, 600, 1024, 768, 320, 240, 1024, 768, 1280, 720};

void knownMemoryImage() {
    gameSimSetVideoModes(MODES, 6);
    poke<float>(0xB6EC1C, 0.005f);   // mouseSensitivity 100
    poke<uint8_t>(0xBA6745, 1);      // invertY
    poke<uint8_t>(0xC1CC02, 0);      // mouseSteer
    poke<uint8_t>(0xC1CC03, 5);      // mouseFly
    poke<int32_t>(0xBA6784, 256);    // brightness 50
    poke<float>(0xBA6788, 1.2f);     // drawDistance 40
    poke<uint8_t>(0xBA6793, 0);      // widescreen
    poke<uint8_t>(0xBA6794, 1);      // frameLimiter
    poke<uint8_t>(0xBA6769, 1);      // hud
    poke<uint8_t>(0xBA678C, 0);      // subtitles
    poke<int32_t>(0xBA676C, 7);      // radarMode, reported clamped
    poke<uint8_t>(0xBA6797, 32);     // sfxVolume 50
    poke<uint8_t>(0xBA6798, 64);     // musicVolume 100
    poke<uint8_t>(0xBA6799, 0);      // radioEq
    poke<uint8_t>(0xBA6795, 1);      // radioAuto
    poke<int32_t>(0xBA681C, 2);      // resolutionMode
    // Each action's block is 32 bytes, with one 8-byte entry per type, so this zeroes all three
    // types of every action.
    for (uint32_t a = 0; a < ACTION_COUNT; ++a)
        for (uint32_t t = 0; t < 3; ++t) poke<int32_t>(BINDING_TABLE + 32 * a + 8 * t, 0);
    // Action 0 gets 87 and 1020 in types 0 and 1, and action 58 gets -1 in type 2, which the
    // document prints unsigned as 4294967295.
    poke<int32_t>(BINDING_TABLE + 0, 87);
    poke<int32_t>(BINDING_TABLE + 8, 1020);
    poke<int32_t>(BINDING_TABLE + 32 * 58 + 16, -1);
}

// Builds the expected bindings for actions 0 to 58 in order, matching the image set up above.
std::string expectedBindings() {
    std::string text = "\"0\":[87,1020,0]";
    for (int a = 1; a < 58; ++a) text += ",\"" + std::to_string(a) + "\":[0,0,0]";
    return text + ",\"58\":[0,0,4294967295]";
}

// Expected options for MODES with mode 2 current. 320 x 240 is dropped, the repeated 1024 x 768 is
// listed once under mode 2, and 1280 x 720 keeps its index 5.
const char* const OPTIONS =
    "\"resolutionOptions\":[{\"mode\":0,\"width\":640,\"height\":480},{\"mode\":1,\"width\":800,\"height\":600},"
    "{\"mode\":2,\"width\":1024,\"height\":768},{\"mode\":5,\"width\":1280,\"height\":720}]";

// Changes one 4096-byte page so reads of it fault. Callers restore PAGE_READWRITE before any
// CHECK, so a failed check cannot leave the page locked for later pokes.
void protect(uint32_t page, DWORD access) {
    DWORD old;
    REQUIRE(VirtualProtect(reinterpret_cast<void*>(static_cast<uintptr_t>(page)), 4096, access, &old));
}

} // namespace

TEST_CASE("state document: unsupported") {
    freshGame();
    // Unsupported means empty settings and bindings, while the menu, capture and preference fields
    // are still reported.
    native.nativeSupported = false;
    menu.menuGeneration = 2;
    capture.captureCancelCounter = 0;
    capture.capturedKey = -1;
    capture.capturedKeyCounter = 0;
    CHECK(buildStateDocument() ==
          "{\"supported\":false,\"menuOpen\":false,\"menuGeneration\":2,\"captureCancelCounter\":0,\"capturedKey\":-1,"
          "\"capturedKeyCounter\":0,\"settings\":{},\"bindings\":{},\"preferences\":{\"language\":\"en\",\"uiScale\":100},"
          "\"escBackCounter\":0,\"results\":[]}");
}

TEST_CASE("state document: byte for byte for a known game") {
    freshGame();
    knownMemoryImage();
    menu.menuOpen = 1;
    menu.menuGeneration = 3;
    capture.captureCancelCounter = 4;
    capture.capturedKey = 1005;
    capture.capturedKeyCounter = 6;
    setCurrentPreferences(Preferences{"pt-BR", 115});
    std::string head =
        "{\"supported\":true,\"menuOpen\":true,\"menuGeneration\":3,\"captureCancelCounter\":4,\"capturedKey\":1005,"
        "\"capturedKeyCounter\":6,\"settings\":{";
    CHECK(buildStateDocument() ==
          head +
              "\"mouseSensitivity\":100,\"invertY\":true,\"mouseSteer\":false,\"mouseFly\":true,\"brightness\":50,"
              "\"drawDistance\":40,\"widescreen\":false,\"frameLimiter\":true,\"hud\":true,\"subtitles\":false,"
              "\"radarMode\":2,\"sfxVolume\":50,\"musicVolume\":100,\"radioEq\":false,\"radioAuto\":true,"
              "\"resolutionMode\":2,\"resolutionWidth\":1024,\"resolutionHeight\":768," +
              OPTIONS + "},\"bindings\":{" + expectedBindings() +
              "},\"preferences\":{\"language\":\"pt-BR\",\"uiScale\":115},\"escBackCounter\":0,\"results\":[]}");
    // Default preferences are put back so later documents report "en" and 100 again.
    setCurrentPreferences(Preferences{});

    // Faulting reads give the fallbacks; a mode beyond the list gives no size; options unaffected.
    protect(0xB6E000, PAGE_NOACCESS);
    protect(0xC1C000, PAGE_NOACCESS);
    // Mode 9 is beyond the six listed modes, so its width and height are reported as 0.
    poke<int32_t>(0xBA681C, 9);
    menu.menuOpen = 0;
    std::string document = buildStateDocument();
    protect(0xB6E000, PAGE_READWRITE);
    protect(0xC1C000, PAGE_READWRITE);
    CHECK(document.find("\"mouseSensitivity\":47,\"invertY\":true,\"mouseSteer\":false,\"mouseFly\":false,") !=
          std::string::npos);
    CHECK(document.find(std::string("\"resolutionMode\":9,\"resolutionWidth\":0,\"resolutionHeight\":0,") + OPTIONS +
                        "}") != std::string::npos);

    // A binding table that faults part-way: the readable slots are read one by one, the rest give 0.
    for (uint32_t a = 0; a < ACTION_COUNT; ++a)
        for (uint32_t t = 0; t < 3; ++t) poke<int32_t>(BINDING_TABLE + 32 * a + 8 * t, 7);
    // The checks show that this page holds the table from action 24 on, so actions 0 to 23 still
    // read 7 and 24 to 58 read 0.
    protect(0xB71000, PAGE_NOACCESS);
    document = buildStateDocument();
    protect(0xB71000, PAGE_READWRITE);
    CHECK(document.find("\"23\":[7,7,7],\"24\":[0,0,0]") != std::string::npos);
    CHECK(document.find("\"0\":[7,7,7]") != std::string::npos);
    CHECK(document.find("\"58\":[0,0,0]},\"preferences\"") != std::string::npos);

    // No usable mode list at all.
    gameSimSetVideoModes(MODES, 0);
    CHECK(buildStateDocument().find("\"resolutionOptions\":[]},\"bindings\"") != std::string::npos);
    // When video is not ready, the size and the options are both empty.
    gameSimSetVideoReady(0);
    CHECK(buildStateDocument().find("\"resolutionWidth\":0,\"resolutionHeight\":0,\"resolutionOptions\":[]") !=
          std::string::npos);
    gameSimSetVideoReady(1);
}

TEST_CASE("settings: writes, volume routines, refusals and the changed mark") {
    freshGame();
    knownMemoryImage();
    // Volumes scale 0..100 to 0..64: 100 is stored as 64, and 50 becomes 32. Each routine is then
    // called with a null this and the stored byte.
    CHECK(applySetting("sfxVolume", 100));
    CHECK(peek<uint8_t>(0xBA6797) == 64);
    CHECK(applySetting("musicVolume", 50));
    CHECK(peek<uint8_t>(0xBA6798) == 32);
    CHECK(gameCalls() == std::vector<std::string>{"ApplySfxVolume(0, 64)", "ApplyMusicVolume(0, 32)"});
    CHECK(native.settingsDirty);
    CHECK(native.settingsDirtyTick == 1000000);

    // Any nonzero flag is stored as 1.
    CHECK(applySetting("invertY", 7));
    CHECK(peek<uint8_t>(0xBA6745) == 1);
    CHECK(applySetting("mouseSensitivity", 0));
    CHECK(peek<float>(0xB6EC1C) == 0.00025f);
    // 1 percent of 512 is 5.12, which truncates to 5.
    CHECK(applySetting("brightness", 1));
    CHECK(peek<int32_t>(0xBA6784) == 5);

    native.settingsDirty = false;
    // Case-different, unknown and empty names are all refused, and none of them sets the changed
    // mark.
    for (const char* name : {"SfxVolume", "nosuch", ""}) CHECK_FALSE(applySetting(name, 1));
    CHECK_FALSE(native.settingsDirty);

    // Resolution: in range and at least 640 x 480, written to both places.
    CHECK_FALSE(applySetting("resolutionMode", 6));   // equal to the mode count
    CHECK_FALSE(applySetting("resolutionMode", 3));   // 320 x 240
    CHECK_FALSE(applySetting("resolutionMode", -1));
    // None of the three refusals touched the stored mode, which is still 2.
    CHECK(peek<int32_t>(0xBA681C) == 2);
    CHECK_FALSE(native.settingsDirty);
    CHECK(applySetting("resolutionMode", 5));
    CHECK(peek<int32_t>(0xBA681C) == 5);
    CHECK(peek<int32_t>(0xBA6820) == 5);

    // A faulting volume routine leaves the result to the write.
    gameSimSetFaultingRoutine("ApplySfxVolume");
    // The write alone decides the result, so a throwing volume routine still leaves true and the
    // stored byte.
    CHECK(applySetting("sfxVolume", 50));
    CHECK(peek<uint8_t>(0xBA6797) == 32);
    gameSimSetFaultingRoutine(nullptr);

    native.nativeSupported = false;
    native.settingsDirty = false;
    CHECK_FALSE(applySetting("hud", 1));
    CHECK_FALSE(native.settingsDirty);
}

TEST_CASE("resolution options: one entry a size, under the current mode when it has that size") {
    freshGame();
    // Eight pairs: 800x600, 640x480, 1024x768, 1024x768, 639x480, 1280x1024, 1024x768, 1024x768.
    const int32_t modes[] = {800, 600, 640, 480, 1024, 768, 1024, 768, 639, 480, 1280, 1024, 1024, 768, 1024, 768};
    gameSimSetVideoModes(modes, 8);
    // Returns the mode index that the options list gives for width 1024, or -1 if there is none.
    auto find1024 = [](int32_t current) {
        for (const ResolutionOption& o : listResolutionOptions(current))
            if (o.width == 1024) return o.mode;
        return -1;
    };
    // Current mode 7 has that size, so 7 stands for it. In the same way, 2 and 3 keep their own
    // index.
    CHECK(find1024(7) == 7);
    // A mode below 640 x 480 is never selectable, whatever its index.
    int32_t before = peek<int32_t>(0xBA681C);
    native.settingsDirty = false;
    CHECK_FALSE(applySetting("resolutionMode", 4));  // 639 x 480
    CHECK(peek<int32_t>(0xBA681C) == before);
    CHECK_FALSE(native.settingsDirty);
    CHECK(find1024(2) == 2);
    CHECK(find1024(3) == 3);
    // Mode 0 is 800 x 600, so the 1024 entry falls back to the lowest index with that size, 2.
    CHECK(find1024(0) == 2);
    // Four sizes remain once 639 x 480 is dropped, ordered by size rather than by mode index, so
    // 640 comes before mode 0's 800.
    std::vector<ResolutionOption> options = listResolutionOptions(0);
    REQUIRE(options.size() == 4);
    CHECK(options[0].width == 640);
    CHECK(options[1].width == 800);
    CHECK(options[3].width == 1280);
}

TEST_CASE("persistence: one save after the changes settle") {
    freshGame();
    CHECK(applySetting("hud", 0));
    advanceTestClock(100);
    CHECK(applySetting("hud", 1));
    advanceTestClock(50);
    CHECK(applySetting("subtitles", 1));
    // The changes are made at 0, 100 and 150 ms. The flushes run at 170 to 330 ms and then at 349
    // ms, which is 199 ms after the last change, so no save happens yet.
    for (int t = 0; t < 9; ++t) {
        advanceTestClock(20);
        flushSettingsSave();
    }
    advanceTestClock(19);
    flushSettingsSave();
    CHECK(gameCalls().empty());
    advanceTestClock(1);  // 350 ms after the first change, 200 after the last
    flushSettingsSave();
    CHECK(gameCalls() == std::vector<std::string>{"SaveSettings(BA6748)"});
    CHECK(logMessages() == std::vector<std::string>{"[NATIVE] Saving changed GTA settings...",
                                                   "[NATIVE] Settings persisted. save=YES"});
    CHECK_FALSE(native.settingsDirty);
    // The changed mark was cleared, so a further flush saves nothing.
    flushSettingsSave();
    CHECK(gameCalls().size() == 1);
}

TEST_CASE("persistence: a patched save routine, an unsupported game and a faulting save") {
    freshGame();
    // Without persistence, the flush logs once that the change holds for this session only, and no
    // routine is called.
    native.persistenceAvailable = false;
    CHECK(applySetting("hud", 0));
    advanceTestClock(200);
    flushSettingsSave();
    CHECK(logMessages() ==
          std::vector<std::string>{"[NATIVE] Settings applied for current session (persistence helper is patched)."});
    CHECK_FALSE(saveGameSettings());
    CHECK(gameCalls().empty());

    freshGame();
    // An unsupported game makes the flush do nothing and keeps the changed mark.
    native.nativeSupported = false;
    native.settingsDirty = true;
    advanceTestClock(1000);
    flushSettingsSave();
    CHECK(logMessages().empty());
    CHECK(native.settingsDirty);

    freshGame();
    gameSimSetFaultingRoutine("SaveSettings");
    CHECK(applySetting("hud", 0));
    advanceTestClock(200);
    flushSettingsSave();
    gameSimSetFaultingRoutine(nullptr);
    CHECK(logMessages() == std::vector<std::string>{"[NATIVE] Saving changed GTA settings...",
                                                   "[NATIVE] EXCEPTION in SaveSettings.",
                                                   "[NATIVE] Settings persisted. save=NO"});
    // A throwing save is logged as save=NO, but the mark is still cleared, so it is not retried.
    CHECK_FALSE(native.settingsDirty);
}

TEST_CASE("bindings by the game's rules") {
    freshGame();
    // Type 2 binds through SetMouseBinding with only the key. Type 1 binds through SetKeyBinding
    // with key and type. Both first delete matching initiators (action, key, type) and clear the
    // slot.
    CHECK(bindAction(4, 2, 3));
    CHECK(gameCalls() == std::vector<std::string>{"DeleteMatchingActionInitiators(B70198, 4, 3, 2)",
                                                  "ClearBinding(B70198, 4, 2)", "SetMouseBinding(B70198, 4, 3)"});
    gameSimClearCalls();
    CHECK(bindAction(5, 1, 87));
    CHECK(gameCalls() == std::vector<std::string>{"DeleteMatchingActionInitiators(B70198, 5, 87, 1)",
                                                  "ClearBinding(B70198, 5, 1)", "SetKeyBinding(B70198, 5, 87, 1)"});
    gameSimClearCalls();
    // Keys 0 and 1056 only clear the slot, with no delete and no set, yet they are still logged as
    // applied.
    CHECK(bindAction(6, 0, 0));
    CHECK(bindAction(6, 1, 1056));
    CHECK(gameCalls() == std::vector<std::string>{"ClearBinding(B70198, 6, 0)", "ClearBinding(B70198, 6, 1)"});
    CHECK(bindAction(7, 0, -1));
    CHECK(logMessages() == std::vector<std::string>{
                               "[NATIVE] Binding applied by GTA rules: action=4 type=2 key=3",
                               "[NATIVE] Binding applied by GTA rules: action=5 type=1 key=87",
                               "[NATIVE] Binding applied by GTA rules: action=6 type=0 key=0",
                               "[NATIVE] Binding applied by GTA rules: action=6 type=1 key=1056",
                               "[NATIVE] Binding applied by GTA rules: action=7 type=0 key=4294967295"});

    freshGame();
    // Action 59, type 3 and the two -1 casts are out of range. They are refused before any routine
    // runs or any line is logged, and so is a call while unsupported.
    CHECK_FALSE(bindAction(59, 0, 65));
    CHECK_FALSE(bindAction(3, 3, 65));
    CHECK_FALSE(bindAction((uint32_t)-1, 0, 65));
    CHECK_FALSE(bindAction(3, (uint32_t)-1, 65));
    native.nativeSupported = false;
    CHECK_FALSE(bindAction(3, 0, 65));
    CHECK(gameCalls().empty());
    CHECK(logMessages().empty());

    freshGame();
    // A throw in the delete step logs its own routine name, while a throw in the clear or set step
    // logs the shared binding line; every step that throws ends the bind as false.
    gameSimSetFaultingRoutine("DeleteMatchingActionInitiators");
    CHECK_FALSE(bindAction(3, 0, 65));
    gameSimSetFaultingRoutine("ClearBinding");
    CHECK_FALSE(bindAction(3, 0, 65));
    gameSimSetFaultingRoutine("SetKeyBinding");
    CHECK_FALSE(bindAction(3, 0, 65));
    gameSimSetFaultingRoutine(nullptr);
    CHECK(logMessages() == std::vector<std::string>{"[NATIVE] EXCEPTION in DeleteMatchingActionInitiators.",
                                                   "[NATIVE] EXCEPTION while changing binding.",
                                                   "[NATIVE] EXCEPTION while changing binding."});
    // A fault in the clear means no set is tried.
    CHECK(gameCalls() == std::vector<std::string>{
                             "DeleteMatchingActionInitiators(B70198, 3, 65, 0)",
                             "DeleteMatchingActionInitiators(B70198, 3, 65, 0)", "ClearBinding(B70198, 3, 0)",
                             "DeleteMatchingActionInitiators(B70198, 3, 65, 0)", "ClearBinding(B70198, 3, 0)",
                             "SetKeyBinding(B70198, 3, 65, 0)"});

    freshGame();
    CHECK(resetControls());
    // resetControls returns false when ReinitControls throws.
    gameSimSetFaultingRoutine("ReinitControls");
    CHECK_FALSE(resetControls());
    gameSimSetFaultingRoutine(nullptr);
}

TEST_CASE("map: the page switch waits 250 ms for the game's menu and gives up at 1500 ms") {
    struct Row { int activeAt; int switchAt; };
    // Menu active at 100 ms: switch at the first tick from 250 ms; at 600 ms: the first tick after.
    const Row rows[] = {{100, 250}, {600, 600}};
    for (const Row& r : rows) {
        freshGame();
        // With the menu never opening by itself, only the poke of the menu byte makes it active.
        gameSimSetStartMenu(GAMESIM_MENU_NEVER, 0);
        native.nativeMapActive = 1;
        REQUIRE(startNativeMap());
        // Phase 1 means waiting for the page switch; phase 0 means the switch happened or was
        // given up.
        CHECK(native.mapPagePhase.load() == 1);
        int switchedAt = -1;
        // Ticks run every 50 ms from 0 to 1600 and stop at the first tick whose phase has dropped
        // to 0.
        for (int t = 0; t <= 1600 && switchedAt < 0; t += 50) {
            if (t == r.activeAt) poke<uint8_t>(0xBA67A4, 1);
            setTestClock(1000000 + t);
            watchNativeMap();
            if (native.mapPagePhase.load() == 0) switchedAt = t;
        }
        CHECK(switchedAt == r.switchAt);
        CHECK(gameCalls() == std::vector<std::string>{"StartMenu(BA6748)", "SwitchMenuPage(BA6748, 5)"});
        CHECK(native.nativeMapActive.load() == 1);
        CHECK(logMessages().back() == "[MAP] Native GTA MAP page opened safely.");

        // Leaving the game's menu hands ESC back: exactly one line.
        poke<uint8_t>(0xBA67A4, 0);
        CHECK_FALSE(isGameMenuActive());
    }
}

TEST_CASE("map: a menu that never opens, one already open, and an unsupported game") {
    freshGame();
    gameSimSetStartMenu(GAMESIM_MENU_NEVER, 0);
    native.nativeMapActive = 1;
    REQUIRE(startNativeMap());
    // At 1499 ms the wait goes on; at 1500 it gives up and clears both the phase and the map flag.
    setTestClock(1000000 + 1499);
    watchNativeMap();
    CHECK(native.mapPagePhase.load() == 1);
    setTestClock(1000000 + 1500);
    watchNativeMap();
    CHECK(native.mapPagePhase.load() == 0);
    CHECK(native.nativeMapActive.load() == 0);
    std::vector<std::string> lines = logMessages();
    REQUIRE(lines.size() >= 2);
    CHECK(lines[0] == "[MAP] GTA menu start requested. Waiting before opening MAP page.");
    CHECK(lines[1] == "[MAP] GTA menu did not become active. Returning to Tavrin menu.");

    freshGame();
    // A menu that is already active skips StartMenu, so only the page switch is recorded.
    poke<uint8_t>(0xBA67A4, 1);
    REQUIRE(startNativeMap());
    setTestClock(1000000 + 250);
    watchNativeMap();
    CHECK(gameCalls() == std::vector<std::string>{"SwitchMenuPage(BA6748, 5)"});
    // The byte is cleared so the next freshGame starts with the menu closed.
    poke<uint8_t>(0xBA67A4, 0);

    freshGame();
    // A throwing StartMenu and an unsupported game both make startNativeMap return false, each
    // with its own line.
    gameSimSetFaultingRoutine("StartMenu");
    CHECK_FALSE(startNativeMap());
    gameSimSetFaultingRoutine(nullptr);
    native.nativeSupported = false;
    CHECK_FALSE(startNativeMap());
    CHECK(logMessages() == std::vector<std::string>{"[MAP] Failed to start native GTA menu.",
                                                   "[MAP] Native GTA bridge unavailable for this executable."});
    CHECK_FALSE(isGameMenuActive());
}
