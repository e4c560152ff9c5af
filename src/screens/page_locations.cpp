#include "screens/screens.h"

std::string pauseMenuUrl() {
    return std::string();
}
