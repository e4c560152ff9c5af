#pragma once
// The simulated game inside the WebAssembly module: its memory at the game's own addresses (the
// module's data and heap start above them), its routines with the game's rules, and the switches
// the simulator's control panel turns. The same game as gamehost/gamesim.cpp simulates for the
// plug-in under Wine; the contract test holds the two to the same answers.

#include <cstdint>

// Believable settings, default bindings, menu closed, video ready, the default video modes; the
// executable's header and the save routines' first bytes as the executable check expects them.
void simGameReset();
// From the next reset on, the game is another build whose memory the plug-in does not know (the
// executable check refuses it: the state document says supported:false).
void simSetOtherBuild(bool on);
bool simGameMenuActive();
void simSetGameMenuActive(bool active);
// While on, every write to the settings' pages fails, as in a game that refuses its settings.
void simSetSettingsReadOnly(bool on);
bool simSettingsReadOnly();
// True when the address lies in one of the pages that turn read-only.
bool simInSettingsPage(uint32_t address);
// A key that reached the game (the hook handed it on): ESC closes the game's own menu.
void simGameKey(uint32_t vk, bool keyDown);

// The game's routines, with the game's rules (as gamesim.cpp has them).
void simSaveSettings();
void simStartMenu();
void simSwitchMenuPage(int32_t page);
void simReinitControls();
void simDeleteMatchingActionInitiators(int32_t action, int32_t key, int32_t type);
void simClearBinding(int32_t action, int32_t type);
void simSetMouseBinding(int32_t action, int32_t key);
void simSetKeyBinding(int32_t action, int32_t key, int32_t type);
void simApplySfxVolume(int32_t volume);
void simApplyMusicVolume(int32_t volume);
int32_t simVideoModeCount();
int32_t simVideoModeInfo(int32_t* record, int32_t index);
