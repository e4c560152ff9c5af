#include "screens/screens.h"

void createLoadingBrowser() {}
void createPauseBrowser() {}
void createHudBrowser() {}
void handleBrowserCreated(uint32_t, int32_t) {}
