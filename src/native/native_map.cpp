#include "native/native.h"

bool isGameMenuActive() {
    return false;
}

void watchNativeMap() {}
