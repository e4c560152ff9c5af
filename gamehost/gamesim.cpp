// The game simulation: lays out the game's memory inside gta_sa.exe's large section, places small
// x86 routines at the game's routine addresses, and records every call the plug-in makes.
// Addresses are written out here on purpose rather than shared with the plug-in, so that a wrong
// address on either side shows up as a test failure.
#define GAMESIM_BUILD
#include "gamesim.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

namespace {

const uint32_t GAME_BASE = 0x400000;
const uint32_t EXPECTED_TIMESTAMP = 0x427101CA;
const uint32_t EXPECTED_ENTRY_RVA = 0x424570;

const uint32_t MENU_OBJECT = 0xBA6748;
const uint32_t CONTROLS_OBJECT = 0xB70198;
const uint32_t MENU_ACTIVE_FLAG = 0xBA67A4;
const uint32_t VIDEO_READY_POINTER = 0xC97C28;
const uint32_t BINDING_TABLE = 0xB70D08;
const int ACTION_COUNT = 59;

const uint32_t SAVE_SETTINGS = 0x57C660;
const uint32_t LOAD_SETTINGS = 0x57C8F0;
const uint32_t START_MENU = 0x576B70;
const uint32_t SWITCH_MENU_PAGE = 0x573680;
const uint32_t REINIT_CONTROLS = 0x531F20;
const uint32_t DELETE_MATCHING = 0x531C90;
const uint32_t CLEAR_BINDING = 0x52FD70;
const uint32_t SET_MOUSE_BINDING = 0x52F590;
const uint32_t SET_KEY_BINDING = 0x530490;
const uint32_t APPLY_SFX_VOLUME = 0x506E10;
const uint32_t APPLY_MUSIC_VOLUME = 0x506DE0;
const uint32_t VIDEO_MODE_COUNT = 0x7F2CC0;
const uint32_t VIDEO_MODE_INFO = 0x7F2CF0;

// A page of our own section that nothing may read: target of the unreadable e_lfanew.
const uint32_t NO_ACCESS_PAGE = 0xCB0000;
// The pages that must stay untouched when the executable is not at the game's base.
const uint32_t SETTINGS_PAGE = 0xBA6000;

// Settings of the game's menu: address, size. Saved and loaded as they are.
struct MemoryRange {
    uint32_t address;
    uint32_t size;
};
const MemoryRange SAVED_RANGES[] = {
    {0xB6EC1C, 4},                     // mouse sensitivity
    {0xC1CC02, 2},                     // mouse steering, mouse flying
    {0xBA6740, 0xF0},                  // the menu's settings block
    {BINDING_TABLE, ACTION_COUNT * 32}, // control bindings
};
const uint32_t SAVE_MAGIC = 0x4D495347; // "GSIM"

template <typename T>
T& at(uint32_t address) {
    return *reinterpret_cast<T*>(address);
}

struct VideoMode {
    int32_t width;
    int32_t height;
};
const VideoMode DEFAULT_MODES[] = {{640, 480},  {800, 600},   {1024, 768},  {1280, 720},
                                   {1024, 768}, {320, 240},   {1280, 1024}, {1920, 1080}};

CRITICAL_SECTION stateLock;
std::vector<GameSimCall> calls;
std::vector<VideoMode> videoModes;
std::string faultingRoutine;
int startMenuMode = GAMESIM_MENU_IMMEDIATE;
uint32_t startMenuDelayMs = 300;
uint32_t originalTimestamp = 0;
uint32_t originalEntryRva = 0;
int32_t originalLfanew = 0;
bool atGameBase = false;
bool guardPagesSet = false;
int32_t videoReadyObject = 1;
std::wstring saveFilePath;

uint8_t* imageBase() {
    return reinterpret_cast<uint8_t*>(GetModuleHandleW(nullptr));
}

IMAGE_NT_HEADERS32* ntHeaders() {
    return reinterpret_cast<IMAGE_NT_HEADERS32*>(imageBase() + originalLfanew);
}

// The header page is read-only once loaded; it is opened just for our own change.
template <typename Change>
void changeHeader(Change change) {
    DWORD old;
    VirtualProtect(imageBase(), 0x1000, PAGE_READWRITE, &old);
    change();
    VirtualProtect(imageBase(), 0x1000, old, &old);
}

// An access violation, as a broken routine of the game would raise.
void faultNow() {
    volatile int32_t* volatile unmapped = reinterpret_cast<volatile int32_t*>(0x10);
    *unmapped = 0;
}

void recordCall(const char* name, uint32_t self, int argCount, int32_t a0 = 0, int32_t a1 = 0, int32_t a2 = 0) {
    GameSimCall call = {};
    strncpy(call.name, name, sizeof call.name - 1);
    call.thisObject = self;
    call.args[0] = a0;
    call.args[1] = a1;
    call.args[2] = a2;
    call.argCount = argCount;
    EnterCriticalSection(&stateLock);
    calls.push_back(call);
    bool fault = faultingRoutine == name;
    LeaveCriticalSection(&stateLock);
    if (fault) faultNow();
}

int32_t defaultBinding(int action, int type) {
    static const char KEYS[] = "WSADQERFCGHTYXZVBNMIJKLOPU1234567890";
    if (type == 0) return KEYS[action % 36];
    if (type == 1) return action < 10 ? 1000 + action : 0;
    return action < 3 ? action + 1 : 0;
}

int32_t& bindingSlot(int action, int type) {
    return at<int32_t>(BINDING_TABLE + 32 * action + 8 * type);
}

bool validSlot(int32_t action, int32_t type) {
    return action >= 0 && action < ACTION_COUNT && type >= 0 && type <= 2;
}

void writeDefaultBindings() {
    for (int a = 0; a < ACTION_COUNT; a++)
        for (int t = 0; t < 3; t++) bindingSlot(a, t) = defaultBinding(a, t);
}

bool writeSaveFile() {
    FILE* file = _wfopen(saveFilePath.c_str(), L"wb");
    if (!file) return false;
    fwrite(&SAVE_MAGIC, 4, 1, file);
    for (const MemoryRange& range : SAVED_RANGES) fwrite(reinterpret_cast<void*>(range.address), range.size, 1, file);
    fclose(file);
    return true;
}

bool loadSaveFile() {
    FILE* file = _wfopen(saveFilePath.c_str(), L"rb");
    if (!file) return false;
    uint32_t magic = 0;
    bool ok = fread(&magic, 4, 1, file) == 1 && magic == SAVE_MAGIC;
    std::vector<uint8_t> bytes;
    for (const MemoryRange& range : SAVED_RANGES) bytes.resize(bytes.size() + range.size);
    ok = ok && fread(bytes.data(), bytes.size(), 1, file) == 1;
    fclose(file);
    if (!ok) return false;
    size_t offset = 0;
    for (const MemoryRange& range : SAVED_RANGES) {
        memcpy(reinterpret_cast<void*>(range.address), bytes.data() + offset, range.size);
        offset += range.size;
    }
    // The menu is never open at start, whatever was saved.
    at<uint8_t>(MENU_ACTIVE_FLAG) = 0;
    return true;
}

DWORD WINAPI openMenuLater(void* delay) {
    Sleep(static_cast<DWORD>(reinterpret_cast<uintptr_t>(delay)));
    at<uint8_t>(MENU_ACTIVE_FLAG) = 1;
    return 0;
}

// The game's routines, as far as the plug-in can see them.
#define GAME_THISCALL __attribute__((thiscall))

void GAME_THISCALL saveSettings(void* self) {
    recordCall("SaveSettings", reinterpret_cast<uint32_t>(self), 0);
    writeSaveFile();
}

void GAME_THISCALL loadSettings(void* self) {
    recordCall("LoadSettings", reinterpret_cast<uint32_t>(self), 0);
    loadSaveFile();
}

void GAME_THISCALL startMenu(void* self) {
    recordCall("StartMenu", reinterpret_cast<uint32_t>(self), 0);
    if (startMenuMode == GAMESIM_MENU_IMMEDIATE) {
        at<uint8_t>(MENU_ACTIVE_FLAG) = 1;
    } else if (startMenuMode == GAMESIM_MENU_DELAYED) {
        HANDLE thread = CreateThread(nullptr, 0, openMenuLater,
                                     reinterpret_cast<void*>(static_cast<uintptr_t>(startMenuDelayMs)), 0, nullptr);
        if (thread) CloseHandle(thread);
    }
}

void GAME_THISCALL switchMenuPage(void* self, int32_t page) {
    recordCall("SwitchMenuPage", reinterpret_cast<uint32_t>(self), 1, page);
}

void GAME_THISCALL reinitControls(void* self) {
    recordCall("ReinitControls", reinterpret_cast<uint32_t>(self), 0);
    writeDefaultBindings();
}

// Frees the key from every action: the mouse slots for type 2, both keyboard slots otherwise.
void GAME_THISCALL deleteMatchingActionInitiators(void* self, int32_t action, int32_t key, int32_t type) {
    recordCall("DeleteMatchingActionInitiators", reinterpret_cast<uint32_t>(self), 3, action, key, type);
    for (int a = 0; a < ACTION_COUNT; a++) {
        for (int t = 0; t < 3; t++) {
            bool sameKind = (type == 2) == (t == 2);
            if (sameKind && bindingSlot(a, t) == key) bindingSlot(a, t) = 0;
        }
    }
}

void GAME_THISCALL clearBinding(void* self, int32_t action, int32_t type) {
    recordCall("ClearBinding", reinterpret_cast<uint32_t>(self), 2, action, type);
    if (validSlot(action, type)) bindingSlot(action, type) = 0;
}

void GAME_THISCALL setMouseBinding(void* self, int32_t action, int32_t key) {
    recordCall("SetMouseBinding", reinterpret_cast<uint32_t>(self), 2, action, key);
    if (validSlot(action, 2)) bindingSlot(action, 2) = key;
}

void GAME_THISCALL setKeyBinding(void* self, int32_t action, int32_t key, int32_t type) {
    recordCall("SetKeyBinding", reinterpret_cast<uint32_t>(self), 3, action, key, type);
    if (validSlot(action, type) && type != 2) bindingSlot(action, type) = key;
}

void __cdecl applySfxVolume(int32_t volume) {
    recordCall("ApplySfxVolume", 0, 1, volume);
}

void __cdecl applyMusicVolume(int32_t volume) {
    recordCall("ApplyMusicVolume", 0, 1, volume);
}

int32_t __cdecl videoModeCount() {
    recordCall("VideoModeCount", 0, 0);
    EnterCriticalSection(&stateLock);
    int32_t count = static_cast<int32_t>(videoModes.size());
    LeaveCriticalSection(&stateLock);
    return count;
}

// Fills the game's 24-byte mode record: width, height, depth, flags, refresh rate, format.
int32_t __cdecl videoModeInfo(int32_t* record, int32_t index) {
    recordCall("VideoModeInfo", 0, 2, reinterpret_cast<int32_t>(record), index);
    EnterCriticalSection(&stateLock);
    bool known = index >= 0 && index < static_cast<int32_t>(videoModes.size());
    VideoMode mode = known ? videoModes[index] : VideoMode{0, 0};
    LeaveCriticalSection(&stateLock);
    if (!known) return 0;
    int32_t filled[6] = {mode.width, mode.height, 32, 0, 60, 0};
    memcpy(record, filled, sizeof filled);
    return 1;
}

// A routine entry that jumps to its implementation.
void placeJump(uint32_t address, void* target) {
    uint8_t* code = reinterpret_cast<uint8_t*>(address);
    code[0] = 0xE9;
    at<int32_t>(address + 1) = static_cast<int32_t>(reinterpret_cast<uint32_t>(target) - (address + 5));
}

// A routine that opens the way the game's compiled code does ("sub esp,n; push esi; push edi;
// mov edi,ecx; call ...") and closes its frame again, so the plug-in's prologue check sees the
// game's bytes and a call still works.
void placeFramedRoutine(uint32_t address, uint8_t frameSize, void* implementation) {
    const uint8_t code[] = {0x83, 0xEC, frameSize,        // sub esp, frameSize
                            0x56, 0x57,                   // push esi; push edi
                            0x8B, 0xF9,                   // mov edi, ecx
                            0xE8, 0, 0, 0, 0,             // call implementation (ECX is still this)
                            0x5F, 0x5E,                   // pop edi; pop esi
                            0x83, 0xC4, frameSize, 0xC3}; // add esp, frameSize; ret
    memcpy(reinterpret_cast<void*>(address), code, sizeof code);
    at<int32_t>(address + 8) = static_cast<int32_t>(reinterpret_cast<uint32_t>(implementation) - (address + 12));
}

void placeRoutines() {
    const uint32_t routinePages[] = {APPLY_MUSIC_VOLUME, SET_MOUSE_BINDING, SET_KEY_BINDING, DELETE_MATCHING,
                                     SWITCH_MENU_PAGE, START_MENU, SAVE_SETTINGS, VIDEO_MODE_COUNT};
    for (uint32_t address : routinePages) {
        DWORD old;
        VirtualProtect(reinterpret_cast<void*>(address & ~0xFFFu), 0x1000, PAGE_EXECUTE_READWRITE, &old);
    }
    placeFramedRoutine(SAVE_SETTINGS, 0x0C, reinterpret_cast<void*>(saveSettings));
    placeFramedRoutine(LOAD_SETTINGS, 0x44, reinterpret_cast<void*>(loadSettings));
    placeJump(START_MENU, reinterpret_cast<void*>(startMenu));
    placeJump(SWITCH_MENU_PAGE, reinterpret_cast<void*>(switchMenuPage));
    placeJump(REINIT_CONTROLS, reinterpret_cast<void*>(reinitControls));
    placeJump(DELETE_MATCHING, reinterpret_cast<void*>(deleteMatchingActionInitiators));
    placeJump(CLEAR_BINDING, reinterpret_cast<void*>(clearBinding));
    placeJump(SET_MOUSE_BINDING, reinterpret_cast<void*>(setMouseBinding));
    placeJump(SET_KEY_BINDING, reinterpret_cast<void*>(setKeyBinding));
    placeJump(APPLY_SFX_VOLUME, reinterpret_cast<void*>(applySfxVolume));
    placeJump(APPLY_MUSIC_VOLUME, reinterpret_cast<void*>(applyMusicVolume));
    placeJump(VIDEO_MODE_COUNT, reinterpret_cast<void*>(videoModeCount));
    placeJump(VIDEO_MODE_INFO, reinterpret_cast<void*>(videoModeInfo));
    FlushInstructionCache(GetCurrentProcess(), nullptr, 0);
}

void writeSettings() {
    at<float>(0xB6EC1C) = 0.0025f; // mouse sensitivity
    at<uint8_t>(0xBA6745) = 0;     // invert Y
    at<uint8_t>(0xC1CC02) = 0;     // mouse steering
    at<uint8_t>(0xC1CC03) = 1;     // mouse flying
    at<int32_t>(0xBA6784) = 256;   // brightness
    at<float>(0xBA6788) = 1.2f;    // draw distance
    at<uint8_t>(0xBA6793) = 0;     // widescreen
    at<uint8_t>(0xBA6794) = 1;     // frame limiter
    at<uint8_t>(0xBA6769) = 1;     // HUD
    at<uint8_t>(0xBA678C) = 1;     // subtitles
    at<int32_t>(0xBA676C) = 0;     // radar mode
    at<uint8_t>(0xBA6797) = 52;    // SFX volume
    at<uint8_t>(0xBA6798) = 40;    // music volume
    at<uint8_t>(0xBA6799) = 1;     // radio equaliser
    at<uint8_t>(0xBA6795) = 1;     // radio auto-tune
    at<int32_t>(0xBA681C) = 2;     // video mode
    at<int32_t>(0xBA6820) = 2;
    at<uint8_t>(MENU_ACTIVE_FLAG) = 0;
}

// Outside the game's image, its pages are made inaccessible and every access to them is counted
// here, before any guard of the plug-in handles the fault.
volatile LONG gameMemoryTouches = 0;

LONG CALLBACK countGameMemoryTouches(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    bool addressKnown = record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2;
    if (addressKnown) {
        uint32_t page = static_cast<uint32_t>(record->ExceptionInformation[1]) & ~0xFFFu;
        if (page == GAME_BASE || page == SETTINGS_PAGE) InterlockedIncrement(&gameMemoryTouches);
    } else if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
               record->ExceptionCode == EXCEPTION_ILLEGAL_INSTRUCTION) {
        // Under user-mode emulation a fault can arrive without its address (or as an illegal
        // instruction); nothing else in this process faults, so it is counted.
        InterlockedIncrement(&gameMemoryTouches);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// The page faults on every access afterwards: our own pages are closed, free ones reserved
// without access. A page that something else uses is left alone (false).
bool closePage(uint32_t page) {
    MEMORY_BASIC_INFORMATION info = {};
    void* address = reinterpret_cast<void*>(page);
    if (!VirtualQuery(address, &info, sizeof info)) return false;
    if (info.State == MEM_FREE) return VirtualAlloc(address, 0x1000, MEM_RESERVE, PAGE_NOACCESS) != nullptr;
    if (info.State == MEM_RESERVE) return true;
    DWORD old;
    return info.AllocationBase == imageBase() && VirtualProtect(address, 0x1000, PAGE_NOACCESS, &old);
}

bool parseVideoModes(const wchar_t* text) {
    std::vector<VideoMode> modes;
    while (*text) {
        wchar_t* end = nullptr;
        long width = wcstol(text, &end, 10);
        if (end == text || (*end != L'x' && *end != L'X')) return false;
        text = end + 1;
        long height = wcstol(text, &end, 10);
        if (end == text) return false;
        modes.push_back({static_cast<int32_t>(width), static_cast<int32_t>(height)});
        text = end;
        if (*text == L',') text++;
        else if (*text) return false;
    }
    gameSimSetVideoModes(reinterpret_cast<const int32_t*>(modes.data()), static_cast<int>(modes.size()));
    return true;
}

std::string toNarrow(const wchar_t* text) {
    std::string narrow;
    for (; *text; text++) narrow += static_cast<char>(*text);
    return narrow;
}

bool startsWith(const wchar_t* text, const wchar_t* prefix) {
    return wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

} // namespace

GAMESIM_API int gameSimStart(int argc, wchar_t** argv) {
    InitializeCriticalSection(&stateLock);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    wchar_t* slash = wcsrchr(path, L'\\');
    if (slash) slash[1] = 0;
    saveFilePath = std::wstring(slash ? path : L".\\") + L"gta_sa.set";

    originalLfanew = reinterpret_cast<IMAGE_DOS_HEADER*>(imageBase())->e_lfanew;
    originalTimestamp = ntHeaders()->FileHeader.TimeDateStamp;
    originalEntryRva = ntHeaders()->OptionalHeader.AddressOfEntryPoint;
    atGameBase = imageBase() == reinterpret_cast<uint8_t*>(GAME_BASE);

    bool fresh = false, headerPatch = true, unreadableLfanew = false, badLayout = false, videoReady = true;
    int saveFirstByte = -1;
    int first = 1;
    for (; first < argc && startsWith(argv[first], L"--"); first++) {
        const wchar_t* arg = argv[first];
        if (wcscmp(arg, L"--fresh") == 0) fresh = true;
        else if (wcscmp(arg, L"--no-header-patch") == 0) headerPatch = false;
        else if (wcscmp(arg, L"--unreadable-lfanew") == 0) unreadableLfanew = true;
        else if (wcscmp(arg, L"--bad-layout") == 0) badLayout = true;
        else if (wcscmp(arg, L"--video-not-ready") == 0) videoReady = false;
        else if (wcscmp(arg, L"--start-menu=immediate") == 0) gameSimSetStartMenu(GAMESIM_MENU_IMMEDIATE, 0);
        else if (wcscmp(arg, L"--start-menu=never") == 0) gameSimSetStartMenu(GAMESIM_MENU_NEVER, 0);
        else if (startsWith(arg, L"--start-menu=")) gameSimSetStartMenu(GAMESIM_MENU_DELAYED, wcstoul(arg + 13, nullptr, 10));
        else if (startsWith(arg, L"--fault=")) faultingRoutine = toNarrow(arg + 8);
        else if (startsWith(arg, L"--save-first-byte=")) saveFirstByte = static_cast<int>(wcstoul(arg + 18, nullptr, 16)) & 0xFF;
        else if (startsWith(arg, L"--video-modes=")) {
            if (!parseVideoModes(arg + 14)) {
                fwprintf(stderr, L"gta_sa: bad video mode list: %ls\n", arg);
                return -1;
            }
        } else {
            fwprintf(stderr, L"gta_sa: unknown switch: %ls\n", arg);
            return -1;
        }
    }
    if (videoModes.empty()) gameSimSetVideoModes(nullptr, -1);

    if (!atGameBase) {
        // Not the game: any access to its header or settings page shows.
        AddVectoredExceptionHandler(1, countGameMemoryTouches);
        // Under Wine the process heap usually lies at 0x400000 then; that page is left alone.
        closePage(GAME_BASE);
        guardPagesSet = closePage(SETTINGS_PAGE);
        return first;
    }

    placeRoutines();
    gameSimResetState();
    if (!fresh) loadSaveFile();
    if (badLayout) gameSimSetBadLayout(1);
    if (!videoReady) gameSimSetVideoReady(0);
    if (saveFirstByte >= 0) gameSimSetSaveFirstByte(saveFirstByte);
    gameSimSetHeaderPatch(headerPatch);
    if (unreadableLfanew) gameSimSetLfanewUnreadable(1);
    return first;
}

GAMESIM_API void gameSimSetSettingsReadOnly(int on) {
    if (!atGameBase) return; // no game memory in this process
    const uint32_t SETTINGS_PAGES[] = {0xB6E000, SETTINGS_PAGE, 0xC1C000};
    for (uint32_t page : SETTINGS_PAGES) {
        DWORD old;
        VirtualProtect(reinterpret_cast<void*>(page), 0x1000, on ? PAGE_READONLY : PAGE_READWRITE, &old);
    }
}

GAMESIM_API void gameSimResetState(void) {
    if (!atGameBase) return; // no game memory in this process
    writeSettings();
    writeDefaultBindings();
    gameSimSetVideoReady(1);
}

GAMESIM_API int gameSimLoadSavedSettings(void) {
    if (!atGameBase) return 0; // no game memory in this process
    return loadSaveFile();
}

GAMESIM_API const wchar_t* gameSimSaveFilePath(void) {
    return saveFilePath.c_str();
}

GAMESIM_API void gameSimSetHeaderPatch(int on) {
    IMAGE_NT_HEADERS32* headers = ntHeaders();
    changeHeader([&] {
        headers->FileHeader.TimeDateStamp = on ? EXPECTED_TIMESTAMP : originalTimestamp;
        headers->OptionalHeader.AddressOfEntryPoint = on ? EXPECTED_ENTRY_RVA : originalEntryRva;
    });
}

GAMESIM_API void gameSimSetStartMenu(int mode, uint32_t delayMs) {
    startMenuMode = mode;
    startMenuDelayMs = delayMs;
}

GAMESIM_API void gameSimSetFaultingRoutine(const char* name) {
    EnterCriticalSection(&stateLock);
    faultingRoutine = name ? name : "";
    LeaveCriticalSection(&stateLock);
}

GAMESIM_API void gameSimSetSaveFirstByte(int value) {
    if (!atGameBase) return; // no game memory in this process
    at<uint8_t>(SAVE_SETTINGS) = static_cast<uint8_t>(value < 0 ? 0x83 : value);
    FlushInstructionCache(GetCurrentProcess(), nullptr, 0);
}

GAMESIM_API void gameSimSetLfanewUnreadable(int on) {
    if (!atGameBase) return; // no game memory in this process
    DWORD old;
    if (on) {
        VirtualProtect(reinterpret_cast<void*>(NO_ACCESS_PAGE), 0x1000, PAGE_NOACCESS, &old);
    }
    changeHeader([&] {
        reinterpret_cast<IMAGE_DOS_HEADER*>(imageBase())->e_lfanew =
            on ? static_cast<int32_t>(NO_ACCESS_PAGE - GAME_BASE) : originalLfanew;
    });
}

GAMESIM_API void gameSimSetBadLayout(int on) {
    if (!atGameBase) return; // no game memory in this process
    at<float>(0xBA6788) = on ? 20.0f : 1.2f;
}

GAMESIM_API void gameSimSetVideoReady(int ready) {
    if (!atGameBase) return; // no game memory in this process
    at<int32_t>(VIDEO_READY_POINTER) = ready ? reinterpret_cast<int32_t>(&videoReadyObject) : 0;
}

GAMESIM_API void gameSimSetVideoModes(const int32_t* widthHeightPairs, int count) {
    EnterCriticalSection(&stateLock);
    if (count < 0) {
        videoModes.assign(std::begin(DEFAULT_MODES), std::end(DEFAULT_MODES));
    } else {
        videoModes.clear();
        for (int i = 0; i < count; i++) videoModes.push_back({widthHeightPairs[2 * i], widthHeightPairs[2 * i + 1]});
    }
    LeaveCriticalSection(&stateLock);
}

GAMESIM_API int gameSimCallCount(void) {
    EnterCriticalSection(&stateLock);
    int count = static_cast<int>(calls.size());
    LeaveCriticalSection(&stateLock);
    return count;
}

GAMESIM_API int gameSimGetCall(int index, GameSimCall* out) {
    EnterCriticalSection(&stateLock);
    bool known = index >= 0 && index < static_cast<int>(calls.size());
    if (known) *out = calls[index];
    LeaveCriticalSection(&stateLock);
    return known;
}

GAMESIM_API void gameSimDropCalls(int count) {
    EnterCriticalSection(&stateLock);
    if (count > 0) calls.erase(calls.begin(), calls.begin() + std::min<size_t>((size_t)count, calls.size()));
    LeaveCriticalSection(&stateLock);
}

GAMESIM_API void gameSimClearCalls(void) {
    EnterCriticalSection(&stateLock);
    calls.clear();
    LeaveCriticalSection(&stateLock);
}

GAMESIM_API int gameSimGameMemoryTouched(void) {
    if (atGameBase || !guardPagesSet) return -1;
    return gameMemoryTouches > 0 ? 1 : 0;
}
