#include "native/native.h"

bool applySetting(const std::string&, int32_t) {
    return false;
}
