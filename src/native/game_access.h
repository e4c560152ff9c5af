#pragma once
// GameAccess: the only way into the running game. Every read and write of its memory and every
// call of one of its routines runs inside the fault guard and reports a fault as false; nothing
// the game does can reach the plug-in. Reads and writes also refuse while the executable check has
// not accepted the game (nativeSupported); a failed read leaves the caller's preset value.

#include <cstdint>

// The game's image and the objects its member routines belong to.
const uint32_t GAME_IMAGE_BASE = 0x400000;
const uint32_t MENU_OBJECT = 0xBA6748;
const uint32_t CONTROLS_OBJECT = 0xB70198;
// Byte, non-zero while the game's own menu is shown.
const uint32_t MENU_ACTIVE_FLAG = 0xBA67A4;
// Int32, non-zero once the game's video system can list its modes.
const uint32_t VIDEO_READY_POINTER = 0xC97C28;

// Routine addresses.
const uint32_t SAVE_SETTINGS_ROUTINE = 0x57C660;
const uint32_t START_MENU_ROUTINE = 0x576B70;
const uint32_t SWITCH_MENU_PAGE_ROUTINE = 0x573680;
const uint32_t REINIT_CONTROLS_ROUTINE = 0x531F20;
const uint32_t DELETE_MATCHING_ACTION_INITIATORS_ROUTINE = 0x531C90;
const uint32_t CLEAR_BINDING_ROUTINE = 0x52FD70;
const uint32_t SET_MOUSE_BINDING_ROUTINE = 0x52F590;
const uint32_t SET_KEY_BINDING_ROUTINE = 0x530490;
const uint32_t APPLY_SFX_VOLUME_ROUTINE = 0x506E10;
const uint32_t APPLY_MUSIC_VOLUME_ROUTINE = 0x506DE0;
const uint32_t VIDEO_MODE_COUNT_ROUTINE = 0x7F2CC0;
const uint32_t VIDEO_MODE_INFO_ROUTINE = 0x7F2CF0;

// The game's video-mode record: 24 bytes, of which only the size is read.
const uint32_t VIDEO_MODE_RECORD_SIZE = 24;

bool gameReadInt32(uint32_t address, int32_t& out);
bool gameReadFloat(uint32_t address, float& out);
bool gameReadByte(uint32_t address, uint8_t& out);
bool gameWriteInt32(uint32_t address, int32_t value);
bool gameWriteFloat(uint32_t address, float value);
bool gameWriteByte(uint32_t address, uint8_t value);

// The game's routines. True when the call returned, false when it faulted; their own results are
// not looked at, except where noted.
bool gameSaveSettings();
bool gameStartMenu();
bool gameSwitchMenuPage(int32_t page);
bool gameReinitControls();
bool gameDeleteMatchingActionInitiators(int32_t action, int32_t key, int32_t type);
bool gameClearBinding(int32_t action, int32_t type);
bool gameSetMouseBinding(int32_t action, int32_t key);
bool gameSetKeyBinding(int32_t action, int32_t key, int32_t type);
bool gameApplySfxVolume(uint8_t volume);
bool gameApplyMusicVolume(uint8_t volume);
// The two video-mode calls are made only once the game's video system is ready (see
// VIDEO_READY_POINTER); before that they are false without a call.
bool gameVideoModeCount(int32_t& count);
// True only when the routine filled the record (a non-zero result); then width and height are set.
bool gameVideoModeInfo(int32_t index, int32_t& width, int32_t& height);

// Copies `size` bytes of game memory in one guarded read (all or nothing); for tables the state
// document reads whole.
bool gameReadBytes(uint32_t address, void* out, uint32_t size);
