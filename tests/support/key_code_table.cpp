// Prints the plug-in's table of game key codes: one line "vk extended code" for every virtual-key
// code (0-255, with and without the extended flag) that has a code. The page tests check that the
// bridge client names exactly these codes.
#include <cstdio>

#include "input/keyboard.h"

int main() {
    for (unsigned vk = 0; vk < 256; vk++) {
        for (int extended = 0; extended < 2; extended++) {
            int32_t code = gameKeyCodeForVirtualKey(vk, extended != 0);
            if (code >= 0) printf("%u %d %d\n", vk, extended, static_cast<int>(code));
        }
    }
    return 0;
}
