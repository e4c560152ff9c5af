#include "native/native.h"

bool saveGameSettings() {
    return false;
}

void flushSettingsSave() {}
