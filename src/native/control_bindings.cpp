#include "native/native.h"

bool bindAction(uint32_t, uint32_t, int32_t) {
    return false;
}

bool resetControls() {
    return false;
}
