#pragma once
// Keyboard input: the hook thread, the hook procedure (ESC requests and key capture) and the
// game's key codes.

#include <windows.h>

#include <cstdint>

// Entry of the keyboard thread: holds the low-level hook and pumps messages until WM_QUIT.
DWORD WINAPI keyboardThreadMain(LPVOID unused);

// The low-level keyboard hook. Returns 1 to withhold the event from the game, otherwise what
// CallNextHookEx returns.
LRESULT CALLBACK keyboardHookProc(int code, WPARAM wParam, LPARAM lParam);

// The game's key code of a key event, -1 when the game cannot bind the key or there is no event.
int32_t toGameKeyCode(const KBDLLHOOKSTRUCT* event);
// The game's key code of a translated virtual-key code; the extended flag tells keypad Enter and the
// right Ctrl and Alt from their main-block twins when only the generic code is known.
int32_t gameKeyCodeForVirtualKey(uint32_t vk, bool extended);
