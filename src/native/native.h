#pragma once
// What the tick and start-up call in the native game bridge.

bool checkGameExecutable();
bool isGameMenuActive();
void watchNativeMap();
void flushSettingsSave();
