#pragma once
// What the simulator's WebAssembly module asks of the Node side (sim/engine.js): the clock, the
// log, the host's browser calls, the game's routine calls for the transcript, the end of the game
// and the system's random source. Imported from the module "env".

#include <cstdint>

#define SIM_IMPORT(name) extern "C" __attribute__((import_module("env"), import_name(#name)))
#define SIM_EXPORT(name) extern "C" __attribute__((export_name(#name)))

SIM_IMPORT(now_ms) double simNowMs();
SIM_IMPORT(log_line) void simLogLine(const char* text, uint32_t length);
SIM_IMPORT(create_browser) void simCreateBrowser(uint32_t id, const char* url, int32_t hidden, int32_t focused);
SIM_IMPORT(set_hidden) void simSetHidden(uint32_t id, int32_t hidden);
SIM_IMPORT(set_focus) void simSetFocus(uint32_t id, int32_t focused);
SIM_IMPORT(game_call) void simGameCall(const char* name, int32_t argCount, int32_t a0, int32_t a1, int32_t a2);
SIM_IMPORT(close_game) void simCloseGame();
SIM_IMPORT(random_bytes) void simRandomBytes(unsigned char* buffer, uint32_t size);
