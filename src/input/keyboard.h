#pragma once
// The keyboard hook thread.

#include <windows.h>

DWORD WINAPI keyboardThreadMain(LPVOID unused);
