#pragma once
// The system's random source, as the page secret asks for it (see windows.h beside this file).

#include "windows.h"

const DWORD BCRYPT_USE_SYSTEM_PREFERRED_RNG = 0x00000002;

NTSTATUS BCryptGenRandom(void* algorithm, unsigned char* buffer, DWORD size, DWORD flags);
