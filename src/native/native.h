#pragma once
// What start-up, the tick and the dispatcher call in the native game bridge.

#include <cstdint>
#include <string>

bool checkGameExecutable();
bool isGameMenuActive();
void watchNativeMap();
bool startNativeMap();
void flushSettingsSave();
bool saveGameSettings();
bool applySetting(const std::string& name, int32_t value);
bool bindAction(uint32_t action, uint32_t type, int32_t key);
bool resetControls();
