/*
 * Checks that the fault guard (guarded with a lambda, runGuarded with a function and argument)
 * returns true for a body that finishes and false for one that faults or raises, and that the
 * thread's exception-chain head at fs:0 is the same before and after either way. Helpers read and
 * write fs:0 directly, build bodies that fault on read, write, call and raise, and build a routine
 * that links four handler frames of its own, so unwinding through each can be counted. Nested
 * guards and two threads running guards at once check that each guard catches only its own fault.
 */
#include <doctest.h>

#include <windows.h>

#include <cstdint>

#include "native/fault_guard.h"

namespace {

// Reads the head of the current thread's exception-registration chain from fs:0, which the cases
// compare before and after each guard.
void* chainHead() {
    void* head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

// The "memory" clobber stops the compiler from moving stores to the frame across the change of
// head.
void setChainHead(void* head) {
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory");
}

// An address range that is reserved but never committed: every access faults.
uint8_t* reservedRange() {
    // Static, so the 64 KiB reservation is made once and shared by every case and both threads.
    static uint8_t* range = static_cast<uint8_t*>(VirtualAlloc(nullptr, 0x10000, MEM_RESERVE, PAGE_NOACCESS));
    return range;
}

uint8_t* readOnlyPage() {
    // Committed, given 0x5A at offset 0, then made read-only, so a refused write can be checked
    // against known contents.
    static uint8_t* page = [] {
        uint8_t* p = static_cast<uint8_t*>(VirtualAlloc(nullptr, 0x1000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        p[0] = 0x5A;
        DWORD old;
        VirtualProtect(p, 0x1000, PAGE_READONLY, &old);
        return p;
    }();
    return page;
}

// A pointer the compiler cannot see through, so that it emits the access as written.
template <typename T>
volatile T* pointerTo(uintptr_t address) {
    // The pointer variable is itself volatile, so the compiler cannot prove the address and must
    // emit the access instead of dropping or replacing it.
    volatile T* volatile pointer = reinterpret_cast<volatile T*>(address);
    return pointer;
}

struct AccessCase {
    const char* name;
    void (*body)(void*);
};

void readNull(void*) { (void)*pointerTo<int32_t>(0x10); }
void readReserved(void*) { (void)*reinterpret_cast<volatile int32_t*>(reservedRange() + 0x100); }
void writeNull(void*) { *pointerTo<int32_t>(0x10) = 1; }
void writeReserved(void*) { *reinterpret_cast<volatile int32_t*>(reservedRange() + 0x200) = 1; }
void writeReadOnly(void*) { *reinterpret_cast<volatile uint8_t*>(readOnlyPage() + 4) = 1; }
// Calls fault when the processor fetches the first instruction at the target.
void callNull(void*) { reinterpret_cast<void (*)()>(0x10)(); }
void callReserved(void*) { reinterpret_cast<void (*)()>(reservedRange() + 0x300)(); }
void callHighAddress(void*) { reinterpret_cast<void (*)()>(0xFFFF0000u)(); }
void raiseSoftware(void*) { RaiseException(0xE0C0FFEE, 0, 0, nullptr); }
void raiseNonContinuable(void*) { RaiseException(0xE0000001, EXCEPTION_NONCONTINUABLE, 0, nullptr); }

// A routine in the style of compiled game code: each level registers its own handler frame on
// the chain, the deepest one faults. Its handler declines the exception and counts its calls.
struct OwnFrame {
    // The record is linked into the chain while this frame is on the stack; level is set but never
    // read by the handler.
    EXCEPTION_REGISTRATION_RECORD record;
    int level;
};
int ownSearchCalls = 0;
int ownUnwindCalls = 0;
int ownDeepestLevel = 0;

// Counts search and unwind calls apart by the unwinding flags and always declines, so the fault
// passes on to the guard above.
EXCEPTION_DISPOSITION __cdecl ownHandler(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) ownUnwindCalls++;
    else ownSearchCalls++;
    return ExceptionContinueSearch;
}

// Four levels deep; the deepest faults when asked to.
__attribute__((noinline)) int routineWithOwnFrames(int level, bool fault) {
    OwnFrame frame;
    // Links this frame in front of the current head, as compiled code does; it is unlinked again
    // only on a normal return.
    frame.record.Next = static_cast<EXCEPTION_REGISTRATION_RECORD*>(chainHead());
    frame.record.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(ownHandler);
    frame.level = level;
    setChainHead(&frame.record);
    ownDeepestLevel = level;
    int result;
    if (level < 4) {
        // Without a fault, level 4 returns 4 and each of the three outer levels adds 1, giving 7.
        result = routineWithOwnFrames(level + 1, fault) + 1;
    } else {
        // Reading address 0x20 faults at level 4 while all four frames are linked.
        result = fault ? *pointerTo<int>(0x20) : level;
    }
    // Skipped after a fault, so restoring the head is left to the guard's unwind.
    setChainHead(frame.record.Next);
    return result;
}

void faultFourLevelsDown(void*) { routineWithOwnFrames(1, true); }

} // namespace

TEST_CASE("a body that returns normally gives true and leaves the chain as it was") {
    void* before = chainHead();
    int value = 0;
    CHECK(guarded([&] { value = 42; }));
    CHECK(value == 42);
    CHECK(chainHead() == before);
}

TEST_CASE("faults and software exceptions become false, with the chain as it was") {
    const AccessCase cases[] = {
        {"read at 0x10", readNull},
        {"read of a reserved range", readReserved},
        {"write at 0x10", writeNull},
        {"write into a reserved range", writeReserved},
        {"write to a read-only page", writeReadOnly},
        {"call to 0x10", callNull},
        {"call into a reserved range", callReserved},
        {"call to 0xFFFF0000", callHighAddress},
        {"RaiseException", raiseSoftware},
        {"non-continuable RaiseException", raiseNonContinuable},
    };
    for (const AccessCase& c : cases) {
        CAPTURE(c.name);
        void* before = chainHead();
        // Every body, whether hardware fault or RaiseException, must give false and leave the head
        // as it was.
        CHECK_FALSE(runGuarded(c.body, nullptr));
        CHECK(chainHead() == before);
    }
    // The read-only page was not changed by the refused write.
    CHECK(readOnlyPage()[4] == 0);
    CHECK(readOnlyPage()[0] == 0x5A);
}

TEST_CASE("a fault four frames deep in a routine with its own handler frames unwinds all of them") {
    // Globals, because the handler has no other way to report its calls.
    ownSearchCalls = ownUnwindCalls = ownDeepestLevel = 0;
    void* before = chainHead();
    CHECK_FALSE(runGuarded(faultFourLevelsDown, nullptr));
    CHECK(chainHead() == before);
    CHECK(ownDeepestLevel == 4);
    // Each of the routine's four handlers was asked first, then called once to unwind.
    CHECK(ownSearchCalls == 4);
    CHECK(ownUnwindCalls == 4);

    // Without a fault the same routine runs through and its handlers are never called.
    ownSearchCalls = ownUnwindCalls = 0;
    int result = 0;
    CHECK(guarded([&] { result = routineWithOwnFrames(1, false); }));
    CHECK(result == 7);
    CHECK(chainHead() == before);
    CHECK(ownSearchCalls == 0);
    CHECK(ownUnwindCalls == 0);
}

TEST_CASE("nested guards: the inner one catches its own fault, the outer one carries on") {
    void* before = chainHead();
    bool innerResult = true;
    bool innerChainRestored = false;
    bool outerReachedEnd = false;
    CHECK(guarded([&] {
        void* insideOuter = chainHead();
        // The inner guard catches the write fault itself, so the outer body runs on and the outer
        // guard returns true.
        innerResult = runGuarded(writeNull, nullptr);
        innerChainRestored = chainHead() == insideOuter;
        outerReachedEnd = true;
    }));
    CHECK_FALSE(innerResult);
    CHECK(innerChainRestored);
    CHECK(outerReachedEnd);
    CHECK(chainHead() == before);

    // An inner guard that succeeds, then a fault in the outer body: only the outer one fails.
    innerResult = false;
    outerReachedEnd = false;
    CHECK_FALSE(guarded([&] {
        innerResult = guarded([] {});
        // Raised after the inner guard has already returned true; the outer guard returns false
        // and the next line never runs.
        raiseSoftware(nullptr);
        outerReachedEnd = true;
    }));
    CHECK(innerResult);
    CHECK_FALSE(outerReachedEnd);
    CHECK(chainHead() == before);

    // A fault inside the inner guard of a guard inside a guard, three deep.
    int depthReached = 0;
    CHECK(guarded([&] {
        bool middle = guarded([&] {
            depthReached = 2;
            // The innermost guard catches the four-deep fault, so the middle and outer guards both
            // return true and depthReached ends at 3.
            bool inner = runGuarded(faultFourLevelsDown, nullptr);
            depthReached = inner ? -1 : 3;
        });
        if (!middle) depthReached = -2;
    }));
    CHECK(depthReached == 3);
    CHECK(chainHead() == before);
}

namespace {

struct ThreadResult {
    int faults;
    int successes;
    int wrongResults;
    bool chainKept;
};

// Each thread alternates 20 guarded faults, either a reserved-range read or the four-deep fault,
// with 20 plain bodies, and checks its own chain head after every one.
DWORD WINAPI guardLoop(void* parameter) {
    ThreadResult* result = static_cast<ThreadResult*>(parameter);
    void* before = chainHead();
    result->chainKept = true;
    for (int i = 0; i < 40; i++) {
        bool ok;
        if (i % 2 == 0) {
            ok = runGuarded(i % 4 == 0 ? readReserved : faultFourLevelsDown, nullptr);
            if (ok) result->wrongResults++; else result->faults++;
        } else {
            int value = 0;
            ok = guarded([&] { value = i; });
            if (!ok || value != i) result->wrongResults++; else result->successes++;
        }
        if (chainHead() != before) result->chainKept = false;
    }
    return 0;
}

} // namespace

TEST_CASE("two threads fault inside guards at the same time") {
    ThreadResult results[2] = {};
    HANDLE threads[2];
    for (int i = 0; i < 2; i++) threads[i] = CreateThread(nullptr, 0, guardLoop, &results[i], 0, nullptr);
    // Waits for both threads, bounded at two minutes, so a hang fails the REQUIRE instead of
    // blocking the run.
    REQUIRE(WaitForMultipleObjects(2, threads, TRUE, 120000) == WAIT_OBJECT_0);
    for (int i = 0; i < 2; i++) {
        CloseHandle(threads[i]);
        CAPTURE(i);
        // 40 iterations split evenly between even and odd give 20 of each kind.
        CHECK(results[i].faults == 20);
        CHECK(results[i].successes == 20);
        CHECK(results[i].wrongResults == 0);
        CHECK(results[i].chainKept);
    }
}
