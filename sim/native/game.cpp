// The simulated game: memory at the game's fixed addresses and the routines the plug-in calls,
// with the rules gamehost/gamesim.cpp gives the game under Wine. Addresses are written out here
// rather than shared with the plug-in, as gamesim.cpp does, so that a wrong address on either side
// shows up in the contract test.
#include "game.h"

#include <cstring>

#include "imports.h"

namespace {

const uint32_t GAME_BASE = 0x400000;
const uint32_t HEADER_OFFSET = 0x80;  // e_lfanew
const uint32_t EXPECTED_TIMESTAMP = 0x427101CA;
const uint32_t EXPECTED_ENTRY_RVA = 0x424570;
const uint32_t SAVE_SETTINGS = 0x57C660;
const uint32_t LOAD_SETTINGS = 0x57C8F0;
const uint32_t MENU_ACTIVE_FLAG = 0xBA67A4;
const uint32_t VIDEO_READY_POINTER = 0xC97C28;
const uint32_t BINDING_TABLE = 0xB70D08;
const int ACTION_COUNT = 59;
const uint32_t SETTINGS_PAGES[] = {0xB6E000, 0xBA6000, 0xC1C000};
const uint32_t PAGE_SIZE = 0x1000;
const uint32_t VIDEO_READY_OBJECT = 0xC97C00;  // any non-zero address will do

struct VideoMode {
    int32_t width;
    int32_t height;
};
const VideoMode DEFAULT_MODES[] = {{640, 480},  {800, 600},   {1024, 768},  {1280, 720},
                                   {1024, 768}, {320, 240},   {1280, 1024}, {1920, 1080}};
const int32_t DEFAULT_MODE_COUNT = sizeof DEFAULT_MODES / sizeof DEFAULT_MODES[0];

bool settingsReadOnly = false;
bool otherBuild = false;

template <typename T>
T& at(uint32_t address) {
    return *reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

void recordCall(const char* name, int32_t argCount, int32_t a0 = 0, int32_t a1 = 0, int32_t a2 = 0) {
    simGameCall(name, argCount, a0, a1, a2);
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

// The executable's header as the game's build has it, and the opening bytes of its two save
// routines, which the plug-in checks before it calls them.
void writeExecutableImage() {
    at<uint16_t>(GAME_BASE) = 0x5A4D;
    at<int32_t>(GAME_BASE + 0x3C) = HEADER_OFFSET;
    at<uint32_t>(GAME_BASE + HEADER_OFFSET) = 0x00004550;
    at<uint32_t>(GAME_BASE + HEADER_OFFSET + 8) = EXPECTED_TIMESTAMP;
    at<uint32_t>(GAME_BASE + HEADER_OFFSET + 0x28) = EXPECTED_ENTRY_RVA;
    const uint8_t saveOpening[8] = {0x83, 0xEC, 0x0C, 0x56, 0x57, 0x8B, 0xF9, 0xE8};
    const uint8_t loadOpening[8] = {0x83, 0xEC, 0x44, 0x56, 0x57, 0x8B, 0xF9, 0xE8};
    memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(SAVE_SETTINGS)), saveOpening, sizeof saveOpening);
    memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(LOAD_SETTINGS)), loadOpening, sizeof loadOpening);
}

} // namespace

void simGameReset() {
    settingsReadOnly = false;
    writeExecutableImage();
    writeSettings();
    if (otherBuild) {
        // Another build of the game keeps other data at these addresses: its own timestamp, and
        // values the settings' layout cannot hold where brightness and draw distance are read.
        at<uint32_t>(GAME_BASE + HEADER_OFFSET + 8) = EXPECTED_TIMESTAMP + 0x1000;
        at<int32_t>(0xBA6784) = 0x7FFF0000;
        at<float>(0xBA6788) = -1.0f;
    }
    writeDefaultBindings();
    at<int32_t>(VIDEO_READY_POINTER) = (int32_t)VIDEO_READY_OBJECT;
}

void simSetOtherBuild(bool on) {
    otherBuild = on;
}

bool simGameMenuActive() {
    return at<uint8_t>(MENU_ACTIVE_FLAG) != 0;
}

void simSetGameMenuActive(bool active) {
    at<uint8_t>(MENU_ACTIVE_FLAG) = active ? 1 : 0;
}

void simSetSettingsReadOnly(bool on) {
    settingsReadOnly = on;
}

bool simSettingsReadOnly() {
    return settingsReadOnly;
}

bool simInSettingsPage(uint32_t address) {
    for (uint32_t page : SETTINGS_PAGES)
        if (address >= page && address - page < PAGE_SIZE) return true;
    return false;
}

void simGameKey(uint32_t vk, bool keyDown) {
    if (vk == 0x1B && keyDown && simGameMenuActive()) simSetGameMenuActive(false);
}

void simSaveSettings() {
    recordCall("SaveSettings", 0);
}

void simStartMenu() {
    recordCall("StartMenu", 0);
    simSetGameMenuActive(true);
}

void simSwitchMenuPage(int32_t page) {
    recordCall("SwitchMenuPage", 1, page);
}

void simReinitControls() {
    recordCall("ReinitControls", 0);
    writeDefaultBindings();
}

// Frees the key from every action: the mouse slots for type 2, both keyboard slots otherwise.
void simDeleteMatchingActionInitiators(int32_t action, int32_t key, int32_t type) {
    recordCall("DeleteMatchingActionInitiators", 3, action, key, type);
    for (int a = 0; a < ACTION_COUNT; a++) {
        for (int t = 0; t < 3; t++) {
            bool sameKind = (type == 2) == (t == 2);
            if (sameKind && bindingSlot(a, t) == key) bindingSlot(a, t) = 0;
        }
    }
}

void simClearBinding(int32_t action, int32_t type) {
    recordCall("ClearBinding", 2, action, type);
    if (validSlot(action, type)) bindingSlot(action, type) = 0;
}

void simSetMouseBinding(int32_t action, int32_t key) {
    recordCall("SetMouseBinding", 2, action, key);
    if (validSlot(action, 2)) bindingSlot(action, 2) = key;
}

void simSetKeyBinding(int32_t action, int32_t key, int32_t type) {
    recordCall("SetKeyBinding", 3, action, key, type);
    if (validSlot(action, type) && type != 2) bindingSlot(action, type) = key;
}

void simApplySfxVolume(int32_t volume) {
    recordCall("ApplySfxVolume", 1, volume);
}

void simApplyMusicVolume(int32_t volume) {
    recordCall("ApplyMusicVolume", 1, volume);
}

int32_t simVideoModeCount() {
    recordCall("VideoModeCount", 0);
    return DEFAULT_MODE_COUNT;
}

// Fills the game's 24-byte mode record: width, height, depth, flags, refresh rate, format.
int32_t simVideoModeInfo(int32_t* record, int32_t index) {
    recordCall("VideoModeInfo", 2, 0, index);
    if (index < 0 || index >= DEFAULT_MODE_COUNT) return 0;
    int32_t filled[6] = {DEFAULT_MODES[index].width, DEFAULT_MODES[index].height, 32, 0, 60, 0};
    memcpy(record, filled, sizeof filled);
    return 1;
}
