#pragma once
// The few Windows names that the plug-in's shared code uses, for its WebAssembly build in the bridge
// simulator. Types and constants have their Windows values; the functions are the simulator's own
// (sim/native/platform.cpp): there are no threads, windows or sockets in the module, so the
// plug-in's threads are never started, its window search finds the simulated game window, and its
// socket writes land in the answer the simulator hands back to Node.

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define __cdecl

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int64_t LONGLONG;
typedef uint32_t UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef int32_t NTSTATUS;
typedef void* HANDLE;
typedef void* LPVOID;
typedef struct SimModule* HMODULE;
typedef HMODULE HINSTANCE;
typedef struct SimWindow* HWND;
typedef struct SimHook* HHOOK;
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);

#define TRUE 1
#define FALSE 0

const WORD IMAGE_DOS_SIGNATURE = 0x5A4D;
const DWORD IMAGE_NT_SIGNATURE = 0x00004550;

const UINT WM_QUIT = 0x0012;
const UINT WM_CLOSE = 0x0010;
const UINT WM_KEYDOWN = 0x0100;
const UINT WM_KEYUP = 0x0101;
const UINT WM_SYSKEYDOWN = 0x0104;
const UINT WM_SYSKEYUP = 0x0105;
const int HC_ACTION = 0;
const DWORD VK_ESCAPE = 0x1B;
const DWORD LLKHF_EXTENDED = 0x01;
const UINT MAPVK_VSC_TO_VK_EX = 3;

struct KBDLLHOOKSTRUCT {
    DWORD vkCode;
    DWORD scanCode;
    DWORD flags;
    DWORD time;
    uintptr_t dwExtraInfo;
};

struct CRITICAL_SECTION {
    int unused;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

uint64_t GetTickCount64();
DWORD GetLastError();
DWORD GetCurrentProcessId();
HMODULE GetModuleHandleW(const wchar_t* name);
HANDLE CreateThread(void* attributes, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, DWORD* threadId);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetForegroundWindow();
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
UINT MapVirtualKeyW(UINT code, UINT mapType);
void SecureZeroMemory(void* memory, size_t size);
