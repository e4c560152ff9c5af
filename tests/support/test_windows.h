#pragma once
// Real top-level windows for tests under Wine.

#include <windows.h>

#include <string>

// Creates a top-level window of the given class (registered on first use) in this process.
HWND createTestWindow(const std::wstring& className, bool visible, HWND owner = nullptr);
// Lets queued window messages run.
void pumpMessages();

// Starts a program that lies beside the test executable (its windows belong to another process).
// False when it could not be started.
bool startHelperProcess(const wchar_t* exeName, PROCESS_INFORMATION* info);
// Ends a program started by startHelperProcess (nothing when it never started).
void stopHelperProcess(PROCESS_INFORMATION* info);
