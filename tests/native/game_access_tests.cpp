// The access layer against the game-shaped process (gta_sa.exe with gamesim.dll).
#include <doctest.h>

#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "checked_call.h"
#include "core/plugin_state.h"
#include "gamesim.h"
#include "native/game_access.h"

namespace {

// Written out here, not taken from the layer, so that a wrong constant shows.
const uint32_t MENU = 0xBA6748;
// Addresses written out again so they are checked against the layer rather than taken from it.
const uint32_t CONTROLS = 0xB70198;
const uint32_t BRIGHTNESS = 0xBA6784;
const uint32_t DRAW_DISTANCE = 0xBA6788;
const uint32_t SFX_VOLUME = 0xBA6797;
const uint32_t MENU_FLAG = 0xBA67A4;

template <typename T>
T& gameMemory(uint32_t address) {
    return *reinterpret_cast<T*>(address);
}

// Binding slot address: 32 bytes per action and 8 per type, so action 5, type 1 lies at 0xB70D08 +
// 160 + 8 = 0xB70DB0.
int32_t binding(int action, int type) {
    return gameMemory<int32_t>(0xB70D08 + 32 * action + 8 * type);
}

// Copies the simulator's recorded calls in order, so a case can check name, object and arguments
// of each.
std::vector<GameSimCall> recordedCalls() {
    std::vector<GameSimCall> calls(gameSimCallCount());
    for (size_t i = 0; i < calls.size(); i++) gameSimGetCall(static_cast<int>(i), &calls[i]);
    return calls;
}

void* chainHead() {
    void* head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

// The game as it is at start, accepted by the executable check.
struct GameFixture {
    // Start state for every case: game reset, no recorded calls, no faulting routine, StartMenu
    // opening at once, default video modes and the gate open.
    GameFixture() {
        gameSimResetState();
        gameSimClearCalls();
        gameSimSetFaultingRoutine(nullptr);
        gameSimSetStartMenu(GAMESIM_MENU_IMMEDIATE, 0);
        gameSimSetVideoModes(nullptr, -1);
        native.nativeSupported = true;
    }
    ~GameFixture() {
        // Closes the gate again so it is not left open for cases outside this fixture.
        gameSimSetFaultingRoutine(nullptr);
        native.nativeSupported = false;
    }
};

} // namespace

TEST_CASE_FIXTURE(GameFixture, "reads and writes reach game memory only while the game is supported") {
    int32_t number = -7;
    float real = -7;
    uint8_t byte = 99;
    CHECK(gameReadInt32(BRIGHTNESS, number));
    // 256, 1.2 and 52 are the simulator's start values after gameSimResetState.
    CHECK(number == 256);
    CHECK(gameReadFloat(DRAW_DISTANCE, real));
    CHECK(real == 1.2f);
    CHECK(gameReadByte(SFX_VOLUME, byte));
    CHECK(byte == 52);

    CHECK(gameWriteInt32(BRIGHTNESS, 512));
    CHECK(gameWriteFloat(DRAW_DISTANCE, 1.8f));
    CHECK(gameWriteByte(SFX_VOLUME, 64));
    CHECK(gameMemory<int32_t>(BRIGHTNESS) == 512);
    CHECK(gameMemory<float>(DRAW_DISTANCE) == 1.8f);
    CHECK(gameMemory<uint8_t>(SFX_VOLUME) == 64);
    // Neighbours stay as they were: each write is exactly its size.
    CHECK(gameMemory<uint8_t>(SFX_VOLUME + 1) == 40);
    CHECK(gameMemory<uint8_t>(SFX_VOLUME - 1) == 0);

    SUBCASE("unsupported: nothing is read or written") {
        // Closed gate: reads leave the presets and writes leave the values written above.
        native.nativeSupported = false;
        number = -7, real = -7, byte = 99;
        CHECK_FALSE(gameReadInt32(BRIGHTNESS, number));
        CHECK_FALSE(gameReadFloat(DRAW_DISTANCE, real));
        CHECK_FALSE(gameReadByte(SFX_VOLUME, byte));
        CHECK(number == -7);
        CHECK(real == -7);
        CHECK(byte == 99);
        CHECK_FALSE(gameWriteInt32(BRIGHTNESS, 1));
        CHECK_FALSE(gameWriteFloat(DRAW_DISTANCE, 1.0f));
        CHECK_FALSE(gameWriteByte(SFX_VOLUME, 1));
        CHECK(gameMemory<int32_t>(BRIGHTNESS) == 512);
        CHECK(gameMemory<float>(DRAW_DISTANCE) == 1.8f);
        CHECK(gameMemory<uint8_t>(SFX_VOLUME) == 64);
    }
    SUBCASE("a fault is false and leaves the preset") {
        void* before = chainHead();
        // Two unmapped addresses, one low and one at the top of the 32-bit range.
        const uint32_t unmapped[] = {0x10, 0xFFFFFFF0u};
        for (uint32_t address : unmapped) {
            CAPTURE(address);
            number = -7, real = -7, byte = 99;
            CHECK_FALSE(gameReadInt32(address, number));
            CHECK_FALSE(gameReadFloat(address, real));
            CHECK_FALSE(gameReadByte(address, byte));
            CHECK(number == -7);
            CHECK(real == -7);
            CHECK(byte == 99);
            CHECK_FALSE(gameWriteInt32(address, 1));
            CHECK_FALSE(gameWriteFloat(address, 1));
            CHECK_FALSE(gameWriteByte(address, 1));
        }
        // The executable's header is mapped read-only.
        CHECK_FALSE(gameWriteInt32(0x400000, 0));
        CHECK(gameMemory<uint16_t>(0x400000) == 0x5A4D);
        CHECK(chainHead() == before);
    }
}

namespace {

// One wrapper case: its name for CAPTURE, a call returning its result, the routine name and object
// (0 for none) the simulator should record, and the arguments.
struct RoutineCase {
    const char* operation;
    bool (*call)();
    const char* routine;
    uint32_t self;
    int argCount;
    int32_t args[3];
};

} // namespace

TEST_CASE_FIXTURE(GameFixture, "each routine call reaches the game's routine with its object and arguments, stack intact") {
    // Each wrapper must produce exactly one recorded call with its object and arguments in order,
    // checked through the table.
    const RoutineCase cases[] = {
        {"gameSaveSettings", [] { return gameSaveSettings(); }, "SaveSettings", MENU, 0, {}},
        {"gameStartMenu", [] { return gameStartMenu(); }, "StartMenu", MENU, 0, {}},
        {"gameSwitchMenuPage", [] { return gameSwitchMenuPage(5); }, "SwitchMenuPage", MENU, 1, {5}},
        {"gameReinitControls", [] { return gameReinitControls(); }, "ReinitControls", CONTROLS, 0, {}},
        {"gameDeleteMatchingActionInitiators", [] { return gameDeleteMatchingActionInitiators(12, 87, 1); },
         "DeleteMatchingActionInitiators", CONTROLS, 3, {12, 87, 1}},
        {"gameClearBinding", [] { return gameClearBinding(14, 2); }, "ClearBinding", CONTROLS, 2, {14, 2}},
        {"gameSetMouseBinding", [] { return gameSetMouseBinding(7, 3); }, "SetMouseBinding", CONTROLS, 2, {7, 3}},
        {"gameSetKeyBinding", [] { return gameSetKeyBinding(41, 1044, 1); }, "SetKeyBinding", CONTROLS, 3, {41, 1044, 1}},
        {"gameApplySfxVolume", [] { return gameApplySfxVolume(33); }, "ApplySfxVolume", 0, 1, {33}},
        {"gameApplyMusicVolume", [] { return gameApplyMusicVolume(64); }, "ApplyMusicVolume", 0, 1, {64}},
        {"gameVideoModeCount", [] { int32_t count = 0; return gameVideoModeCount(count) && count == 8; },
         "VideoModeCount", 0, 0, {}},
    };
    void* before = chainHead();
    for (const RoutineCase& c : cases) {
        CAPTURE(c.operation);
        gameSimClearCalls();
        bool result = false;
        // Each wrapper runs under checkedCall, which must return 0 while handing back a true
        // result.
        CHECK(checkedCall(c.call, &result) == 0);
        CHECK(result);
        std::vector<GameSimCall> calls = recordedCalls();
        REQUIRE(calls.size() == 1);
        CHECK(std::string(calls[0].name) == c.routine);
        CHECK(calls[0].thisObject == c.self);
        CHECK(calls[0].argCount == c.argCount);
        // Only argCount arguments are compared; the rest of args are not filled for shorter calls.
        for (int i = 0; i < c.argCount; i++) CHECK(calls[0].args[i] == c.args[i]);
        CHECK(chainHead() == before);
    }

    // The mode record: the game fills the 24 bytes the layer hands it; index order (record, index).
    gameSimClearCalls();
    bool result = false;
    // Static so the capture-less lambda given to checkedCall can reach them.
    static int32_t width, height;
    width = height = -1;
    CHECK(checkedCall([] { return gameVideoModeInfo(2, width, height); }, &result) == 0);
    CHECK(result);
    CHECK(width == 1024);
    CHECK(height == 768);
    std::vector<GameSimCall> calls = recordedCalls();
    REQUIRE(calls.size() == 1);
    CHECK(std::string(calls[0].name) == "VideoModeInfo");
    // The first argument is the pointer to the record the layer provides; the second is the mode
    // index 2.
    CHECK(calls[0].args[0] != 0);
    CHECK(calls[0].args[1] == 2);

    // Routine calls are not gated: the executable check itself decides before the gate opens.
    native.nativeSupported = false;
    gameSimClearCalls();
    CHECK(gameSwitchMenuPage(5));
    CHECK(gameSimCallCount() == 1);
}

TEST_CASE_FIXTURE(GameFixture, "a routine that faults is false, and the next call works") {
    // Each routine in turn is made to fault, and its wrapper alone is called.
    const char* routines[] = {"SaveSettings", "StartMenu", "SetKeyBinding", "ApplyMusicVolume", "VideoModeInfo"};
    void* before = chainHead();
    for (const char* routine : routines) {
        CAPTURE(routine);
        gameSimSetFaultingRoutine(routine);
        gameSimClearCalls();
        // Presets stay -1, since a faulting VideoModeInfo must not write the outputs.
        int32_t width = -1, height = -1;
        bool result = true;
        std::string name = routine;
        if (name == "SaveSettings") result = gameSaveSettings();
        if (name == "StartMenu") result = gameStartMenu();
        if (name == "SetKeyBinding") result = gameSetKeyBinding(1, 2, 0);
        if (name == "ApplyMusicVolume") result = gameApplyMusicVolume(10);
        if (name == "VideoModeInfo") result = gameVideoModeInfo(0, width, height);
        CHECK_FALSE(result);
        CHECK(width == -1);
        // The routine was reached once before it faulted, and the chain head is unchanged after
        // it.
        CHECK(gameSimCallCount() == 1);
        CHECK(chainHead() == before);
    }
    gameSimSetFaultingRoutine(nullptr);
    bool result = false;
    // With no faulting routine the same call works again and writes key 2 into action 1's first
    // slot.
    CHECK(checkedCall([] { return gameSetKeyBinding(1, 2, 0); }, &result) == 0);
    CHECK(result);
    CHECK(binding(1, 0) == 2);
}

TEST_CASE_FIXTURE(GameFixture, "the video-mode calls wait for the game's video system") {
    int32_t count = -1, width = -1, height = -1;
    // With the video system not ready, neither call reaches the game and the outputs keep their
    // presets.
    gameSimSetVideoReady(0);
    CHECK_FALSE(gameVideoModeCount(count));
    CHECK_FALSE(gameVideoModeInfo(0, width, height));
    CHECK(count == -1);
    CHECK(width == -1);
    CHECK(gameSimCallCount() == 0);

    gameSimSetVideoReady(1);
    CHECK(gameVideoModeCount(count));
    CHECK(count == 8);
    // A mode the game does not fill is not a mode.
    CHECK_FALSE(gameVideoModeInfo(8, width, height));
    CHECK(width == -1);
    // Modes as width-height pairs; count 2 makes index 1 the pair 639, 480.
    const int32_t modes[] = {800, 600, 639, 480};
    gameSimSetVideoModes(modes, 2);
    CHECK(gameVideoModeCount(count));
    CHECK(count == 2);
    CHECK(gameVideoModeInfo(1, width, height));
    CHECK(width == 639);
    CHECK(height == 480);
}

TEST_CASE_FIXTURE(GameFixture, "the game's binding routines change the table as the game does") {
    // Action 0 holds 'W' in its first keyboard slot; binding 'W' to action 5 frees it there.
    REQUIRE(binding(0, 0) == 'W');
    // Removing 'W' as a key from every action clears action 0's first keyboard slot.
    CHECK(gameDeleteMatchingActionInitiators(5, 'W', 1));
    CHECK(binding(0, 0) == 0);
    CHECK(gameClearBinding(5, 1));
    CHECK(gameSetKeyBinding(5, 'W', 1));
    CHECK(binding(5, 1) == 'W');
    CHECK(gameSetMouseBinding(5, 3));
    CHECK(binding(5, 2) == 3);
    CHECK(gameClearBinding(5, 2));
    CHECK(binding(5, 2) == 0);
    // Reinit restores the start table: action 0 regains 'W', and action 5's slot holds 1005
    // instead of 'W'.
    CHECK(gameReinitControls());
    CHECK(binding(0, 0) == 'W');
    CHECK(binding(5, 1) == 1005);
}

TEST_CASE_FIXTURE(GameFixture, "StartMenu opens the game's menu at once, later, or never") {
    CHECK(gameStartMenu());
    CHECK(gameMemory<uint8_t>(MENU_FLAG) == 1);

    gameMemory<uint8_t>(MENU_FLAG) = 0;
    gameSimSetStartMenu(GAMESIM_MENU_NEVER, 0);
    CHECK(gameStartMenu());
    CHECK(gameMemory<uint8_t>(MENU_FLAG) == 0);

    // Delayed by 300 ms: StartMenu returns before the flag is set.
    gameSimSetStartMenu(GAMESIM_MENU_DELAYED, 300);
    CHECK(gameStartMenu());
    CHECK(gameMemory<uint8_t>(MENU_FLAG) == 0);
    // The game's own thread opens it; wait for it, boundedly.
    for (int i = 0; i < 200 && gameMemory<volatile uint8_t>(MENU_FLAG) == 0; i++) Sleep(25);
    CHECK(gameMemory<uint8_t>(MENU_FLAG) == 1);
    gameMemory<uint8_t>(MENU_FLAG) = 0;
}

TEST_CASE_FIXTURE(GameFixture, "SaveSettings stores settings and bindings that the next start of the game loads") {
    // Removes any old save file, so the attribute check afterwards shows that this SaveSettings
    // call wrote it.
    DeleteFileW(gameSimSaveFilePath());
    gameMemory<int32_t>(BRIGHTNESS) = 300;
    gameMemory<float>(0xB6EC1C) = 0.004f;
    CHECK(gameSetKeyBinding(20, 1017, 0));
    CHECK(gameSaveSettings());
    CHECK(GetFileAttributesW(gameSimSaveFilePath()) != INVALID_FILE_ATTRIBUTES);

    // A second game process, started without --fresh, checks what it loaded.
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // Reruns this executable with native_game_access.dll; --no-skip lets the skipped case run and
    // -tc selects only it.
    std::wstring command = std::wstring(L"\"") + exe + L"\" native_game_access.dll --no-skip -tc=second-start-check";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    REQUIRE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process));
    REQUIRE(WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0);
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // Exit code 0 means every check in the second process passed.
    CHECK(exitCode == 0);
    // The second process removes the file once it has checked it, which shows that it ran.
    CHECK(GetFileAttributesW(gameSimSaveFilePath()) == INVALID_FILE_ATTRIBUTES);
    DeleteFileW(gameSimSaveFilePath());
}

// Run only by the second process of the case above (a name without spaces, for its command line).
TEST_CASE("second-start-check" * doctest::skip()) {
    // These values come from the file saved above, while action 0 keeps its start key and the menu
    // flag stays closed.
    CHECK(gameMemory<int32_t>(BRIGHTNESS) == 300);
    CHECK(gameMemory<float>(0xB6EC1C) == 0.004f);
    CHECK(binding(20, 0) == 1017);
    CHECK(binding(0, 0) == 'W');
    CHECK(gameMemory<uint8_t>(MENU_FLAG) == 0);
    // Deletes the save file, which the first process takes as proof that this check ran.
    DeleteFileW(gameSimSaveFilePath());
}
