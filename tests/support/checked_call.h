#pragma once
// Calls a function with marker values in the callee-saved registers and reports what the call
// did not give back: a stack pointer that moved, or a changed EBX, ESI, EDI or EBP. Catches a
// calling-convention mismatch anywhere below the call.

#include <cstdint>

const uint32_t STACK_MOVED = 1;
const uint32_t EBX_CHANGED = 2;
const uint32_t ESI_CHANGED = 4;
const uint32_t EDI_CHANGED = 8;
const uint32_t EBP_CHANGED = 16;

// Returns the mask of the above (0 when all was kept) and stores the call's result.
extern "C" uint32_t __cdecl checkedCall(bool (*call)(), bool* result);
