// gta_sa.exe: a stand-in for the game's executable. Its image sits at the game's base, and one
// large uninitialised section covers the game's fixed addresses up to 0xCC0000, so they are
// mapped before anything else can take the range. The program itself stays tiny: gamesim.dll
// lays out the game's memory and routines, then the driver DLL named on the command line runs.
//
//   gta_sa.exe [--switches...] driver.dll [driver arguments...]
//
// The driver exports "int gameMain(int argc, wchar_t** argv)" (cdecl); argv[0] is its own name.
// Its result is the process exit code.
#include <windows.h>

#include <cstdio>

#include "gamesim.h"

__asm__(".section .gta,\"bw\"\n\t.space 0x8C0000\n\t.text\n");

typedef int(__cdecl* GameMainFn)(int, wchar_t**);

int wmain(int argc, wchar_t** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    int first = gameSimStart(argc, argv);
    if (first < 0) return 2;
    if (first >= argc) {
        fwprintf(stderr, L"usage: gta_sa.exe [--switches...] driver.dll [arguments...]\n");
        return 2;
    }
    HMODULE driver = LoadLibraryW(argv[first]);
    if (!driver) {
        fwprintf(stderr, L"gta_sa: cannot load %ls (error %lu)\n", argv[first], GetLastError());
        return 3;
    }
    GameMainFn gameMain = reinterpret_cast<GameMainFn>(reinterpret_cast<void*>(GetProcAddress(driver, "gameMain")));
    if (!gameMain) {
        fwprintf(stderr, L"gta_sa: %ls has no gameMain export\n", argv[first]);
        return 3;
    }
    return gameMain(argc - first, argv + first);
}
