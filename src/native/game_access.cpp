// The guarded accessors and routine calls into the game.
#include "native/game_access.h"

#include <windows.h>

#include "core/plugin_state.h"
#include "native/fault_guard.h"

namespace {

// The game's member routines take `this` in ECX and remove their own arguments (thiscall); the
// free routines leave them to the caller (cdecl).
#define GAME_THISCALL __attribute__((thiscall))
// The digit is the count of int32 arguments after self, which goes in ECX under thiscall.
typedef void(GAME_THISCALL* MemberRoutine0)(void* self);
typedef void(GAME_THISCALL* MemberRoutine1)(void* self, int32_t);
typedef void(GAME_THISCALL* MemberRoutine2)(void* self, int32_t, int32_t);
typedef void(GAME_THISCALL* MemberRoutine3)(void* self, int32_t, int32_t, int32_t);
// The uint8 volume is widened to the int32 argument the routine takes.
typedef void(__cdecl* VolumeRoutine)(int32_t volume);
typedef int32_t(__cdecl* ModeCountRoutine)();
// Fills record and returns non-zero when it did; gameVideoModeInfo relies on that result.
typedef int32_t(__cdecl* ModeInfoRoutine)(void* record, int32_t index);

template <typename Routine>
Routine routineAt(uint32_t address) {
    return reinterpret_cast<Routine>(static_cast<uintptr_t>(address));
}

void* object(uint32_t address) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

template <typename T>
bool readGuarded(uint32_t address, T& out) {
    // The gate comes before any access, so while the game is not accepted nothing is touched and
    // false is returned.
    if (!native.nativeSupported) return false;
    // The value is read into a local and copied to out only after the guard returns true, which is
    // why a failed read leaves the caller's value.
    T value;
    if (!guarded([&] { value = *reinterpret_cast<const volatile T*>(address); }))
        return false;
    out = value;
    return true;
}

template <typename T>
bool writeGuarded(uint32_t address, T value) {
    if (!native.nativeSupported) return false;
    // A fault during the store makes the result false.
    return guarded([&] { *reinterpret_cast<volatile T*>(address) = value; });
}

// Routine calls are not gated by nativeSupported here; callers such as bindAction check it
// themselves. Only the fault guard surrounds the call.
bool callMember(uint32_t routine, uint32_t self) {
    return guarded([&] { routineAt<MemberRoutine0>(routine)(object(self)); });
}

bool callMember(uint32_t routine, uint32_t self, int32_t a) {
    return guarded([&] { routineAt<MemberRoutine1>(routine)(object(self), a); });
}

bool callMember(uint32_t routine, uint32_t self, int32_t a, int32_t b) {
    return guarded([&] { routineAt<MemberRoutine2>(routine)(object(self), a, b); });
}

bool callMember(uint32_t routine, uint32_t self, int32_t a, int32_t b, int32_t c) {
    return guarded([&] { routineAt<MemberRoutine3>(routine)(object(self), a, b, c); });
}

// The video routines need the game's video system; asking them earlier crashes the game.
bool videoReady() {
    // A pointer check runs first, then the guarded read. The mode routines are reached only when
    // the int32 there is non-zero.
    if (IsBadReadPtr(object(VIDEO_READY_POINTER), 4)) return false;
    int32_t ready = 0;
    bool read = guarded([&] { ready = *reinterpret_cast<const volatile int32_t*>(VIDEO_READY_POINTER); });
    return read && ready != 0;
}

} // namespace

bool gameReadInt32(uint32_t address, int32_t& out) { return readGuarded(address, out); }
bool gameReadFloat(uint32_t address, float& out) { return readGuarded(address, out); }
bool gameReadByte(uint32_t address, uint8_t& out) { return readGuarded(address, out); }
bool gameWriteInt32(uint32_t address, int32_t value) { return writeGuarded(address, value); }
bool gameWriteFloat(uint32_t address, float value) { return writeGuarded(address, value); }
bool gameWriteByte(uint32_t address, uint8_t value) { return writeGuarded(address, value); }

// The menu routines act on MENU_OBJECT, the control routines on CONTROLS_OBJECT.
bool gameSaveSettings() { return callMember(SAVE_SETTINGS_ROUTINE, MENU_OBJECT); }
bool gameStartMenu() { return callMember(START_MENU_ROUTINE, MENU_OBJECT); }
bool gameSwitchMenuPage(int32_t page) { return callMember(SWITCH_MENU_PAGE_ROUTINE, MENU_OBJECT, page); }
bool gameReinitControls() { return callMember(REINIT_CONTROLS_ROUTINE, CONTROLS_OBJECT); }

bool gameDeleteMatchingActionInitiators(int32_t action, int32_t key, int32_t type) {
    // The arguments go in the order action, key, slot, while the set-key routine takes action,
    // key, slot and the clear routine takes action, slot.
    return callMember(DELETE_MATCHING_ACTION_INITIATORS_ROUTINE, CONTROLS_OBJECT, action, key, type);
}

bool gameClearBinding(int32_t action, int32_t type) {
    return callMember(CLEAR_BINDING_ROUTINE, CONTROLS_OBJECT, action, type);
}

bool gameSetMouseBinding(int32_t action, int32_t key) {
    return callMember(SET_MOUSE_BINDING_ROUTINE, CONTROLS_OBJECT, action, key);
}

bool gameSetKeyBinding(int32_t action, int32_t key, int32_t type) {
    return callMember(SET_KEY_BINDING_ROUTINE, CONTROLS_OBJECT, action, key, type);
}

bool gameApplySfxVolume(uint8_t volume) {
    // The volume routines are free cdecl routines with no object. They are not gated by
    // nativeSupported or by the video check.
    return guarded([&] { routineAt<VolumeRoutine>(APPLY_SFX_VOLUME_ROUTINE)(volume); });
}

bool gameApplyMusicVolume(uint8_t volume) {
    return guarded([&] { routineAt<VolumeRoutine>(APPLY_MUSIC_VOLUME_ROUTINE)(volume); });
}

bool gameVideoModeCount(int32_t& count) {
    // When the video system is not ready, no call is made and count keeps its value.
    if (!videoReady()) return false;
    int32_t result = 0;
    if (!guarded([&] { result = routineAt<ModeCountRoutine>(VIDEO_MODE_COUNT_ROUTINE)(); })) return false;
    count = result;
    return true;
}

bool gameVideoModeInfo(int32_t index, int32_t& width, int32_t& height) {
    if (!videoReady()) return false;
    // The record is zeroed: six int32s, of which the first two are taken as width and height.
    int32_t record[VIDEO_MODE_RECORD_SIZE / 4] = {};
    int32_t filled = 0;
    if (!guarded([&] { filled = routineAt<ModeInfoRoutine>(VIDEO_MODE_INFO_ROUTINE)(record, index); })) return false;
    // A zero result means the routine filled nothing, for example for an index with no mode; width
    // and height are then left unchanged.
    if (filled == 0) return false;
    width = record[0];
    height = record[1];
    return true;
}

bool gameReadBytes(uint32_t address, void* out, uint32_t size) {
    if (!native.nativeSupported) return false;
    // The bytes are copied one at a time through a volatile pointer inside a single guard. A size
    // of 0 copies nothing and still returns true on an accepted game.
    return guarded([&] {
        const volatile uint8_t* from = reinterpret_cast<const volatile uint8_t*>(static_cast<uintptr_t>(address));
        uint8_t* to = static_cast<uint8_t*>(out);
        for (uint32_t i = 0; i < size; ++i) to[i] = from[i];
    });
}
