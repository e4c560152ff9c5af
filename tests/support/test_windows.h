#pragma once
// Real top-level windows for tests under Wine.

#include <windows.h>

#include <string>

// Creates a top-level window of the given class (registered on first use) in this process.
HWND createTestWindow(const std::wstring& className, bool visible, HWND owner = nullptr);
// Lets queued window messages run.
void pumpMessages();
