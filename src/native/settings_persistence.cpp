#include "native/native.h"

void flushSettingsSave() {}
