#pragma once
// The game's control bindings: ACTION_COUNT actions, two keyboard slots and one mouse slot each.

#include <cstdint>

const uint32_t ACTION_COUNT = 59;
// int32 key of type t of action a at BINDING_TABLE + 32 * a + 8 * t
const uint32_t BINDING_TABLE = 0xB70D08;
const int32_t NO_KEY_CODE = 1056;
