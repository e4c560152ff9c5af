#pragma once
// The game simulation inside gta_sa.exe (gamesim.dll): the game's state at its fixed addresses, its
// twelve routines the plug-in calls, a record of every call, and switches that make the game
// misbehave. gta_sa.exe starts it before it loads the driver DLL; drivers use these exports.

#include <stdint.h>

#ifdef GAMESIM_BUILD
#define GAMESIM_API extern "C" __declspec(dllexport)
#else
#define GAMESIM_API extern "C" __declspec(dllimport)
#endif

// One call of a game routine, in the order made.
struct GameSimCall {
    char name[40];       // "SaveSettings", "SetKeyBinding", ... (see docs/running.md)
    uint32_t thisObject; // ECX for the member routines, 0 for the others
    int32_t args[3];
    int32_t argCount;
};

// How StartMenu opens the game's menu.
enum GameSimStartMenuMode { GAMESIM_MENU_IMMEDIATE = 0, GAMESIM_MENU_DELAYED = 1, GAMESIM_MENU_NEVER = 2 };

// Parses the leading "--" switches, lays out the game, and returns the index of the first argument
// that is not a switch (the driver DLL), or -1 after printing an error.
GAMESIM_API int gameSimStart(int argc, wchar_t** argv);

// Believable settings, default bindings, menu closed, video ready, default video modes.
GAMESIM_API void gameSimResetState(void);
// Reads the file SaveSettings wrote back into game memory, as the game does at start. False when none.
GAMESIM_API int gameSimLoadSavedSettings(void);
// Full path of that file (beside the executable).
GAMESIM_API const wchar_t* gameSimSaveFilePath(void);

// Fault injection and behaviour switches.
GAMESIM_API void gameSimSetHeaderPatch(int on);          // time stamp 0x427101CA / entry RVA 0x424570 (on at start)
GAMESIM_API void gameSimSetStartMenu(int mode, uint32_t delayMs);
GAMESIM_API void gameSimSetFaultingRoutine(const char* name); // that routine faults after being recorded; null: none
GAMESIM_API void gameSimSetSaveFirstByte(int value);      // first code byte of SaveSettings; -1 restores 0x83
GAMESIM_API void gameSimSetLfanewUnreadable(int on);      // e_lfanew points into a no-access page
GAMESIM_API void gameSimSetBadLayout(int on);             // draw distance 20.0 (out of range)
GAMESIM_API void gameSimSetVideoReady(int ready);         // the int32 at 0xC97C28
GAMESIM_API void gameSimSetVideoModes(const int32_t* widthHeightPairs, int count);
// The pages that hold the menu's settings turn read-only (on) or writable again (off): every write
// there faults, as in a game that refuses its settings. The menu-active byte shares such a page, so
// the game's own menu must not open or close meanwhile.
GAMESIM_API void gameSimSetSettingsReadOnly(int on);

// The call record.
GAMESIM_API int gameSimCallCount(void);
GAMESIM_API int gameSimGetCall(int index, struct GameSimCall* out);
GAMESIM_API void gameSimClearCalls(void);
// Forgets the first `count` calls of the record (those already handed on), so that a long run's
// record does not grow without end.
GAMESIM_API void gameSimDropCalls(int count);

// Only in a process whose executable is not at 0x400000: whether the game's settings page
// (0xBA6000), or its header page (0x400000) when that is free, has been touched since start (they
// fault there, and each fault is counted); -1 in the game's own process or when the settings page
// could not be closed.
GAMESIM_API int gameSimGameMemoryTouched(void);
