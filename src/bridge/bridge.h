#pragma once
// The loopback HTTP bridge thread.

#include <windows.h>

DWORD WINAPI bridgeThreadMain(LPVOID unused);
