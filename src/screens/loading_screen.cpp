#include "screens/screens.h"

void requestLoadingHide() {}
void maintainLoadingScreen(uint64_t) {}
