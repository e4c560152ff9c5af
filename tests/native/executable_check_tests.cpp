// The executable check inside the game-shaped process (gta_sa.exe with gamesim.dll).
#include <doctest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/plugin_state.h"
#include "gamesim.h"
#include "log/log_file.h"
#include "log_reader.h"
#include "native/executable_check.h"
#include "native/fault_guard.h"
#include "native/native.h"

namespace {

// Treats a fixed address in the game-shaped process as a reference of type T, so cases can read or
// spoil the game's memory directly; an unmapped address faults on use.
template <typename T>
T& gameMemory(uint32_t address) {
    return *reinterpret_cast<T*>(address);
}

// Log lines for an accepted layout with both save routines intact; SESSION_ONLY is the same
// acceptance with persistence off, and LAYOUT_FAILED is the only line after the header NOTEs when
// the layout is refused.
const std::vector<std::string> ACCEPTED = {"[NATIVE] Core GTA memory layout accepted.",
                                           "[NATIVE] settings persistence=YES"};
const std::vector<std::string> SESSION_ONLY = {"[NATIVE] Core GTA memory layout accepted.",
                                               "[NATIVE] settings persistence=NO (session only)"};
const std::vector<std::string> LAYOUT_FAILED = {"[NATIVE] Core GTA memory layout check failed."};

// Formats as the NOTE lines do: "%lX" gives upper-case digits without leading zeros, so 0x00ABC123
// becomes "ABC123".
std::string upperHex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(value));
    return text;
}

// Finds this process's own PE headers from its module base through e_lfanew, giving the values the
// check sees once the simulator's header patch is off.
IMAGE_NT_HEADERS32* ownHeaders() {
    auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleW(nullptr));
    return reinterpret_cast<IMAGE_NT_HEADERS32*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

// The game as gta_sa.exe lays it out, with an empty log; each case then spoils one thing.
struct CheckFixture {
    // Puts the simulator back to the accepted baseline: header patch on, save routine's first byte
    // left as it is (-1), e_lfanew readable, both native flags cleared and the log emptied.
    CheckFixture() {
        gameSimResetState();
        gameSimSetHeaderPatch(1);
        gameSimSetSaveFirstByte(-1);
        gameSimSetLfanewUnreadable(0);
        native.nativeSupported = false;
        native.persistenceAvailable = false;
        resetLogFile();
    }
    // Undoes the same simulator switches, so a spoilt header or save byte does not carry into the
    // next case.
    ~CheckFixture() {
        gameSimResetState();
        gameSimSetHeaderPatch(1);
        gameSimSetSaveFirstByte(-1);
        gameSimSetLfanewUnreadable(0);
    }
};

} // namespace

TEST_CASE_FIXTURE(CheckFixture, "the intact game is accepted with persistence") {
    CHECK(checkGameExecutable());
    CHECK(native.persistenceAvailable);
    CHECK(logMessages() == ACCEPTED);
}

TEST_CASE_FIXTURE(CheckFixture, "another time stamp and entry point are noted, and the layout still decides") {
    gameSimSetHeaderPatch(0);
    uint32_t timestamp = ownHeaders()->FileHeader.TimeDateStamp;
    uint32_t entry = ownHeaders()->OptionalHeader.AddressOfEntryPoint;
    // Guards the premise of the case: had the real header matched these values, no NOTE would be
    // logged and the expected list would be wrong.
    REQUIRE(timestamp != 0x427101CA);
    REQUIRE(entry != 0x424570);
    std::vector<std::string> expected = {"[NATIVE] NOTE: patched timestamp 0x" + upperHex(timestamp),
                                         "[NATIVE] NOTE: patched entry RVA 0x" + upperHex(entry)};

    // Each SUBCASE reruns the case from the fixture, so the two NOTE lines come before either
    // verdict.
    SUBCASE("layout intact: accepted") {
        CHECK(checkGameExecutable());
        expected.insert(expected.end(), ACCEPTED.begin(), ACCEPTED.end());
    }
    SUBCASE("layout spoilt: refused") {
        gameSimSetBadLayout(1);
        CHECK_FALSE(checkGameExecutable());
        expected.insert(expected.end(), LAYOUT_FAILED.begin(), LAYOUT_FAILED.end());
    }
    CHECK(logMessages() == expected);
    // The NOTE values are the header's own words, in upper-case hexadecimal without leading zeros.
    ImageHeaderInfo header = {};
    // Read at the fixed base 0x400000, the header must agree with what ownHeaders found through
    // GetModuleHandleW.
    CHECK(readImageHeader(0x400000, header));
    CHECK(header.valid);
    CHECK(header.timeDateStamp == timestamp);
    CHECK(header.entryPointRva == entry);
}

namespace {

// One spoilt value: a name for CAPTURE, a function that writes it into game memory, and whether
// the layout should still be accepted.
struct LayoutCase {
    const char* name;
    void (*spoil)();
    bool accepted;
};

} // namespace

TEST_CASE_FIXTURE(CheckFixture, "the core layout bounds") {
    // The table pins the bounds: brightness up to 2048, with -1 refused; draw distance strictly
    // between 0.05 and 20, NaN refused; volumes up to 64; menu byte 1 accepted and 2 refused.
    const LayoutCase cases[] = {
        {"brightness 2048", [] { gameMemory<int32_t>(0xBA6784) = 2048; }, true},
        {"brightness 2049", [] { gameMemory<int32_t>(0xBA6784) = 2049; }, false},
        {"brightness -1 (unsigned: huge)", [] { gameMemory<int32_t>(0xBA6784) = -1; }, false},
        {"draw distance 20.0", [] { gameMemory<float>(0xBA6788) = 20.0f; }, false},
        {"draw distance 0.05", [] { gameMemory<float>(0xBA6788) = 0.05f; }, false},
        {"draw distance just below 20", [] { gameMemory<float>(0xBA6788) = 19.99f; }, true},
        {"draw distance just above 0.05", [] { gameMemory<float>(0xBA6788) = 0.0501f; }, true},
        {"draw distance NaN", [] { gameMemory<float>(0xBA6788) = std::nanf(""); }, false},
        {"SFX volume 64", [] { gameMemory<uint8_t>(0xBA6797) = 64; }, true},
        {"SFX volume 65", [] { gameMemory<uint8_t>(0xBA6797) = 65; }, false},
        {"music volume 65", [] { gameMemory<uint8_t>(0xBA6798) = 65; }, false},
        {"menu byte 1", [] { gameMemory<uint8_t>(0xBA67A4) = 1; }, true},
        {"menu byte 2", [] { gameMemory<uint8_t>(0xBA67A4) = 2; }, false},
    };
    for (const LayoutCase& c : cases) {
        CAPTURE(c.name);
        // Resets the game for each case, so exactly one value is spoilt per pass and earlier
        // spoils do not add up.
        gameSimResetState();
        c.spoil();
        resetLogFile();
        // Set true beforehand so that a refusal is seen to leave it alone, while acceptance with
        // intact routines keeps it true.
        native.persistenceAvailable = true; // a failure leaves it as it was
        // The probe alone and the whole check must give the same verdict for every case in the
        // table.
        CHECK(probeCoreLayout() == c.accepted);
        CHECK(checkGameExecutable() == c.accepted);
        CHECK(logMessages() == (c.accepted ? ACCEPTED : LAYOUT_FAILED));
        CHECK(native.persistenceAvailable);
    }
}

TEST_CASE_FIXTURE(CheckFixture, "a changed save routine leaves the game supported for this session only") {
    SUBCASE("first byte of SaveSettings is C3") {
        gameSimSetSaveFirstByte(0xC3);
        CHECK(prologueMatches(0x57C8F0, PERSISTENCE_ROUTINE_PROLOGUE));
    }
    SUBCASE("the routine at 0x57C8F0 differs") {
        // Changes one prologue byte of the routine at 0x57C8F0 while SaveSettings stays intact.
        reinterpret_cast<uint8_t*>(0x57C8F0)[2] = 0x40;
        CHECK(prologueMatches(0x57C660, SAVE_SETTINGS_PROLOGUE));
        CHECK_FALSE(prologueMatches(0x57C8F0, PERSISTENCE_ROUTINE_PROLOGUE));
    }
    // Either spoilt routine still leaves the layout accepted, but turns persistence off although
    // it is set true here.
    native.persistenceAvailable = true;
    resetLogFile();
    CHECK(checkGameExecutable());
    CHECK_FALSE(native.persistenceAvailable);
    CHECK(logMessages() == SESSION_ONLY);
    // Puts back the prologue byte the second SUBCASE changes, so later cases see the routine as
    // the fixture left it.
    reinterpret_cast<uint8_t*>(0x57C8F0)[2] = 0x44;
}

TEST_CASE_FIXTURE(CheckFixture, "unreadable or wrong headers refuse the game") {
    SUBCASE("e_lfanew points at unreadable memory") {
        // Both SUBCASEs end with e_lfanew unreadable, so the shared checks below hold for each of
        // them.
        gameSimSetLfanewUnreadable(1);
    }
    SUBCASE("the PE signature is wrong") {
        // e_lfanew at the settings page: readable, but no "PE\0\0" there.
        DWORD old;
        // The header page is made writable only while e_lfanew is redirected, then given its old
        // protection back.
        VirtualProtect(reinterpret_cast<void*>(0x400000), 0x1000, PAGE_READWRITE, &old);
        int32_t saved = gameMemory<int32_t>(0x40003C);
        // Makes e_lfanew an offset from 0x400000 to 0xBA6000, readable memory that lacks the PE
        // signature.
        gameMemory<int32_t>(0x40003C) = 0xBA6000 - 0x400000;
        ImageHeaderInfo header = {};
        CHECK_FALSE(readImageHeader(0x400000, header));
        CHECK_FALSE(checkGameExecutable());
        gameMemory<int32_t>(0x40003C) = saved;
        VirtualProtect(reinterpret_cast<void*>(0x400000), 0x1000, old, &old);
        CHECK(logMessages() == std::vector<std::string>{"[NATIVE] Exception or invalid PE headers."});
        resetLogFile();
        // Clears the log and makes e_lfanew unreadable, so the shared tail runs on the same state
        // as the first SUBCASE.
        gameSimSetLfanewUnreadable(1);
    }
    native.persistenceAvailable = true;
    ImageHeaderInfo header = {};
    CHECK_FALSE(readImageHeader(0x400000, header));
    CHECK_FALSE(header.valid);
    CHECK_FALSE(checkGameExecutable());
    CHECK(logMessages() == std::vector<std::string>{"[NATIVE] Exception or invalid PE headers."});
    CHECK(native.persistenceAvailable);
    // Switching readability back lets the header read again, so the refusal came from that switch
    // alone.
    gameSimSetLfanewUnreadable(0);
    CHECK(readImageHeader(0x400000, header));
}

// Run by gta_sa_800000.exe only.
TEST_CASE("other-base" * doctest::skip()) {
    // Meaningful only when the executable is loaded at 0x800000; the check must refuse on the base
    // before reading game memory.
    REQUIRE(GetModuleHandleW(nullptr) == reinterpret_cast<HMODULE>(0x800000));
    REQUIRE(gameSimGameMemoryTouched() == 0);
    resetLogFile();
    native.persistenceAvailable = true;
    CHECK_FALSE(checkGameExecutable());
    CHECK(logMessages() == std::vector<std::string>{"[NATIVE] Unsupported image base: 0x800000"});
    CHECK(native.persistenceAvailable);
    // Neither the game's header nor its settings were looked at...
    CHECK(gameSimGameMemoryTouched() == 0);
    // ...which a read would have shown.
    CHECK_FALSE(guarded([] { (void)*reinterpret_cast<volatile uint8_t*>(0xBA6784); }));
    CHECK(gameSimGameMemoryTouched() == 1);
}

// Run by a start of gta_sa.exe with --no-header-patch --save-first-byte=C3 --bad-layout.
TEST_CASE("started-spoilt" * doctest::skip()) {
    resetLogFile();
    CHECK_FALSE(checkGameExecutable());
    std::vector<std::string> lines = logMessages();
    // Exactly three lines: both NOTEs and the layout failure; the spoilt save byte adds no line of
    // its own here.
    REQUIRE(lines.size() == 3);
    // rfind at position 0 only tests the prefix, since the real header values are not known in
    // advance.
    CHECK(lines[0].rfind("[NATIVE] NOTE: patched timestamp 0x", 0) == 0);
    CHECK(lines[1].rfind("[NATIVE] NOTE: patched entry RVA 0x", 0) == 0);
    CHECK(lines[2] == LAYOUT_FAILED[0]);
    CHECK(gameMemory<uint8_t>(0x57C660) == 0xC3);
    // With the layout repaired the check accepts, but the save byte spoilt at start keeps
    // persistence off.
    gameSimSetBadLayout(0);
    resetLogFile();
    CHECK(checkGameExecutable());
    CHECK_FALSE(native.persistenceAvailable);
}

// Run by a start of gta_sa.exe with --unreadable-lfanew.
TEST_CASE("started-unreadable-header" * doctest::skip()) {
    resetLogFile();
    CHECK_FALSE(checkGameExecutable());
    CHECK(logMessages() == std::vector<std::string>{"[NATIVE] Exception or invalid PE headers."});
    // Makes the header readable again so any later case in this process can read it.
    gameSimSetLfanewUnreadable(0);
}
