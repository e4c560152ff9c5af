// The substitute takes the real layer's place when linked, and behaves as the layer promises.
#include <doctest.h>

#include "core/plugin_state.h"
#include "fake_game_access.h"
#include "native/game_access.h"

TEST_CASE("the substitute keeps values by address, keeps the gate and records routine calls") {
    fakeGameReset();
    native.nativeSupported = true;
    // Address 0x10 would fault in the real layer; here it is plain memory.
    CHECK(gameWriteInt32(0x10, 0x01020304));
    uint8_t byte = 0;
    CHECK(gameReadByte(0x11, byte));
    CHECK(byte == 0x03);
    CHECK(gameWriteFloat(0xBA6788, 1.5f));
    CHECK(fakeGameFloat(0xBA6788) == 1.5f);

    fakeGameFaultAt(0xBA6788);
    float real = -1;
    CHECK_FALSE(gameReadFloat(0xBA6788, real));
    CHECK(real == -1);
    native.nativeSupported = false;
    int32_t number = -1;
    CHECK_FALSE(gameReadInt32(0x10, number));
    CHECK(number == -1);

    fakeGameFaultRoutine("ClearBinding");
    fakeGameSetVideoModes({{800, 600}});
    int32_t width = 0, height = 0;
    CHECK(gameSetKeyBinding(5, 87, 1));
    CHECK_FALSE(gameClearBinding(5, 1));
    CHECK(gameVideoModeInfo(0, width, height));
    CHECK(width == 800);
    CHECK(fakeGameCalls() == std::vector<std::string>{"SetKeyBinding(5, 87, 1)", "ClearBinding(5, 1)", "VideoModeInfo(0)"});
}
