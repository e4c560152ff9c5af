#include "screens/screens.h"

void openPauseMenu() {}
void closePauseMenu() {}
void handleEscRequest() {}
