#include "native/native.h"

bool checkGameExecutable() {
    return false;
}
