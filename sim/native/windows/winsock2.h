#pragma once
// Sockets as the plug-in's shared code names them (see windows.h beside this file).

#include "windows.h"

typedef uintptr_t SOCKET;
const SOCKET INVALID_SOCKET = ~(SOCKET)0;
const int SD_SEND = 1;
const int SD_BOTH = 2;

int shutdown(SOCKET socket, int how);
int closesocket(SOCKET socket);
