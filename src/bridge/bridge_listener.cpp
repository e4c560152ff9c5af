#include "bridge/bridge.h"

DWORD WINAPI bridgeThreadMain(LPVOID) {
    return 0;
}
