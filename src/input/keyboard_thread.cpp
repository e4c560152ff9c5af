#include "input/keyboard.h"

DWORD WINAPI keyboardThreadMain(LPVOID) {
    return 0;
}
