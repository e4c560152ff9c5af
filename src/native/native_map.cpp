#include "native/native.h"

bool isGameMenuActive() {
    return false;
}

bool startNativeMap() {
    return false;
}

void watchNativeMap() {}
