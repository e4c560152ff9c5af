// The plug-in's hot paths measured inside the game-shaped process, each against a baseline in the
// same run, in alternating batches so that machine noise hits both alike. Run by scripts/bench.sh:
//
//   gta_sa.exe --fresh plugin_bench.dll RESULTS.json
//
// Phases: start-up as the host does it; the bridge phase (scripts/bench.sh drives GET /state
// requests from outside while this thread ticks and toggles the pause menu; private bytes are read
// before, half-way and after); the tick that publishes a new document with 8 event streams open
// against the same tick with none; then, the bridge stopped, the tick, the state document and the
// keyboard hook timed against their baselines, the tick also with 200 windows of a helper process
// on the desktop.
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "emulation_calibration.h"

#include "bridge/routes.h"
#include "core/clock.h"
#include "core/command_queue.h"
#include "core/game_window.h"
#include "core/plugin_state.h"
#include "gamesim.h"
#include "input/keyboard.h"
#include "log/log_file.h"
#include "log/log_handoff.h"
#include "native/state_document.h"
#include "plugin/exports.h"
#include "screens/screens.h"

namespace {

const int MENU_TOGGLES = 100;      // open/close pairs during the bridge phase
const int CROWD_WINDOWS = 200;     // extra top-level windows of the helper process
const DWORD BRIDGE_PHASE_LIMIT_MS = 240000;

void __cdecl hostCreateBrowser(uint32_t, const char*, int32_t, int32_t) {}
void __cdecl hostSecondEntry() {}
void __cdecl hostSetHidden(uint32_t, int32_t) {}
void __cdecl hostSetFocus(uint32_t, int32_t) {}

HWND gameWindow = nullptr;

// ---- measuring ----

double nowMicros() {
    static LARGE_INTEGER frequency = {};
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) * 1e6 / double(frequency.QuadPart);
}

struct Stats {
    double median = 0;
    double p99 = 0;
    double worst = 0;
    size_t count = 0;
};

Stats statsOf(std::vector<double> samples) {
    Stats stats;
    if (samples.empty()) return stats;
    std::sort(samples.begin(), samples.end());
    stats.median = samples[samples.size() / 2];
    stats.p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    stats.worst = samples.back();
    stats.count = samples.size();
    return stats;
}

// One measured path: prepare runs untimed before every call, run is timed.
struct BenchPath {
    void (*prepare)();
    void (*run)();
};

void noPrepare() {}

void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Times every call. Batches of `batch` calls alternate between the two paths (and which one goes
// first), until `pairs` pairs of batches are done or `limitMs` has passed.
void measureCalls(BenchPath ours, BenchPath baseline, int batch, int pairs, DWORD limitMs, std::vector<double>& ourTimes,
                  std::vector<double>& baseTimes) {
    ourTimes.reserve(size_t(batch) * pairs);
    baseTimes.reserve(size_t(batch) * pairs);
    DWORD started = GetTickCount();
    for (int pair = 0; pair < pairs && GetTickCount() - started < limitMs; ++pair) {
        for (int half = 0; half < 2; ++half) {
            bool oursNow = (pair + half) % 2 == 0;
            BenchPath path = oursNow ? ours : baseline;
            std::vector<double>& times = oursNow ? ourTimes : baseTimes;
            for (int i = 0; i < batch; ++i) {
                path.prepare();
                double start = nowMicros();
                path.run();
                times.push_back(nowMicros() - start);
            }
            pumpMessages();
        }
    }
}

// For paths far below the clock's resolution: each sample is the mean of one batch.
typedef LRESULT(CALLBACK* HookProc)(int, WPARAM, LPARAM);

void measureHookBatches(HookProc ours, HookProc baseline, WPARAM message, const KBDLLHOOKSTRUCT& event, int calls,
                        int pairs, std::vector<double>& ourTimes, std::vector<double>& baseTimes) {
    for (int pair = 0; pair < pairs; ++pair) {
        for (int half = 0; half < 2; ++half) {
            bool oursNow = (pair + half) % 2 == 0;
            HookProc volatile proc = oursNow ? ours : baseline;
            double start = nowMicros();
            for (int i = 0; i < calls; ++i) proc(HC_ACTION, message, (LPARAM)&event);
            (oursNow ? ourTimes : baseTimes).push_back((nowMicros() - start) * 1000.0 / calls);
        }
    }
}

// ---- the paths ----

// The tick's least work: one enumeration of the same desktop up to the game window, one clock read.
BOOL CALLBACK stopAtGameWindow(HWND window, LPARAM) {
    return window != gameWindow;
}

volatile uint64_t baselineClock = 0;

void baselineTick() {
    EnumWindows(stopAtGameWindow, 0);
    baselineClock = GetTickCount64();
}

// Steady state: the document was just published, so the throttle holds.
void prepareThrottled() {
    handOff.lastSnapshotTick = tickNow();
}

// The refresh falls due in this tick. The game stand-in's call record is emptied so it never grows.
void prepareRebuildDue() {
    gameSimClearCalls();
    handOff.lastSnapshotTick = tickNow() - SNAPSHOT_INTERVAL_MS;
}

void runFindGameWindow() {
    GameWindowSearch search = {GetCurrentProcessId(), nullptr};
    findGameWindow(&search);
}

std::string calibrationRequest, calibrationBody;
volatile size_t calibrationSink = 0;

void runCalibration() {
    calibrationSink = calibrationSink + emulationCalibrationRound(calibrationRequest, calibrationBody);
}

void runTick() {
    cef_samp_mainloop();
}

std::string documentBuffer;

void runBuildDocument() {
    buildStateDocumentInto(documentBuffer);
}

void prepareBuildDocument() {
    gameSimClearCalls();
}

LRESULT CALLBACK passThroughProc(int code, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// ---- the hook, one call at a time ----

// Each path is one key-down through the hook procedure as Windows calls it; what sets it up (and
// the ESC key-up that lets the next press make a request again) runs untimed.
KBDLLHOOKSTRUCT hookKeyA = {'A', 0x1E, 0, 0, 0};
KBDLLHOOKSTRUCT hookKeyEsc = {VK_ESCAPE, 0x01, 0, 0, 0};

void callHook(const KBDLLHOOKSTRUCT& event, WPARAM message) {
    keyboardHookProc(HC_ACTION, message, (LPARAM)&event);
}
void prepareCommonKey() {
    capture.captureMode.exchange(0);
}
void runCommonKey() {
    callHook(hookKeyA, WM_KEYDOWN);
}
// ESC enabled, the menu closed: each press is a request and a line.
void prepareEscPress() {
    callHook(hookKeyEsc, WM_KEYUP);
    menu.escRequestPending.exchange(0);
}
void runEscPress() {
    callHook(hookKeyEsc, WM_KEYDOWN);
}
// Keyboard capture: each key-down is captured and a line.
void prepareCapture() {
    capture.captureMode.exchange(1);
}
void runCapture() {
    callHook(hookKeyA, WM_KEYDOWN);
}

const int HOOK_BATCH = 10;
const int HOOK_PAIRS = 150;                 // 1,500 calls of each path
const int STALLED_PAIRS_PER_HOLD = 10;      // 100 lines a hold: the ring holds 256
const DWORD STALL_HOLD_MS = 400;

DWORD WINAPI holdLogThread(LPVOID held) {
    holdLogFor(STALL_HOLD_MS, held);
    return 0;
}

// The path against the common path, call by call; with a stalled log, in windows in which another
// thread holds the log (each ends before the hook's lines could fill their ring).
void measureHookPath(BenchPath path, bool stalled, std::vector<double>& ours, std::vector<double>& base) {
    const BenchPath common = {prepareCommonKey, runCommonKey};
    if (!stalled) {
        measureCalls(path, common, HOOK_BATCH, HOOK_PAIRS, 20000, ours, base);
    } else {
        HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        for (int done = 0; done < HOOK_PAIRS; done += STALLED_PAIRS_PER_HOLD) {
            ResetEvent(held);
            HANDLE holder = CreateThread(nullptr, 0, holdLogThread, held, 0, nullptr);
            WaitForSingleObject(held, INFINITE);
            measureCalls(path, common, HOOK_BATCH, STALLED_PAIRS_PER_HOLD, STALL_HOLD_MS, ours, base);
            WaitForSingleObject(holder, INFINITE);
            CloseHandle(holder);
            writeWaitingLogLines();
        }
        CloseHandle(held);
    }
    capture.captureMode.exchange(0);
    callHook(hookKeyEsc, WM_KEYUP);
    menu.escRequestPending.exchange(0);
    writeWaitingLogLines();
}

// ---- memory ----

struct MemoryReading {
    size_t privateUsage = 0;     // PROCESS_MEMORY_COUNTERS_EX.PrivateUsage (Wine may leave it 0)
    size_t committedPrivate = 0; // committed MEM_PRIVATE regions, summed over the address space
    size_t heapInUse = 0;        // bytes of busy blocks in every heap of the process
};

size_t heapBytesInUse() {
    HANDLE heaps[64];
    DWORD count = GetProcessHeaps(64, heaps);
    size_t total = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

MemoryReading readMemory() {
    MemoryReading reading;
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
        reading.privateUsage = counters.PrivateUsage;
    MEMORY_BASIC_INFORMATION region;
    const char* address = nullptr;
    while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) reading.committedPrivate += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) break;
        address = next;
    }
    reading.heapInUse = heapBytesInUse();
    return reading;
}

// ---- the helper process's windows ----

struct Crowd {
    PROCESS_INFORMATION process = {};
    HANDLE stop = nullptr;
};

bool startCrowd(Crowd& crowd) {
    crowd.stop = CreateEventW(nullptr, TRUE, FALSE, L"tavrin_bench_crowd_stop");
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"tavrin_bench_crowd_ready");
    std::wstring command = L"\"" + executableDirectory() + L"\\window_crowd.exe\" " + std::to_wstring(CROWD_WINDOWS);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &crowd.process)) {
        CloseHandle(ready);
        return false;
    }
    // Pumped while waiting: the helper's windows talk to ours.
    DWORD started = GetTickCount();
    bool ok = false;
    while (GetTickCount() - started < 60000) {
        DWORD result = MsgWaitForMultipleObjects(1, &ready, FALSE, 100, QS_ALLINPUT);
        if (result == WAIT_OBJECT_0) {
            ok = true;
            break;
        }
        pumpMessages();
    }
    CloseHandle(ready);
    return ok;
}

void stopCrowd(Crowd& crowd) {
    if (crowd.stop) SetEvent(crowd.stop);
    if (crowd.process.hProcess) {
        if (WaitForSingleObject(crowd.process.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(crowd.process.hProcess, 1);
        CloseHandle(crowd.process.hProcess);
        CloseHandle(crowd.process.hThread);
    }
    if (crowd.stop) CloseHandle(crowd.stop);
    crowd = Crowd();
}

int topLevelWindowsBeforeGame = 0;

BOOL CALLBACK countUntilGameWindow(HWND window, LPARAM) {
    if (window == gameWindow) return FALSE;
    ++topLevelWindowsBeforeGame;
    return TRUE;
}

int windowsBeforeGame() {
    topLevelWindowsBeforeGame = 0;
    EnumWindows(countUntilGameWindow, 0);
    return topLevelWindowsBeforeGame;
}

// ---- phases ----

bool flagExists(const wchar_t* name) {
    return GetFileAttributesW((executableDirectory() + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void writeFile(const wchar_t* name, const std::string& text) {
    std::wstring path = executableDirectory() + L"\\" + name;
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

void tickFor(DWORD ms) {
    DWORD started = GetTickCount();
    while (GetTickCount() - started < ms) {
        cef_samp_mainloop();
        pumpMessages();
        Sleep(5);
    }
}

// As the host does it: the game window appears, the three browsers are requested and report
// ready, the server's minimap and login page arrive and the loading screen goes away.
void startUp() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = GAME_WINDOW_CLASS;
    RegisterClassW(&windowClass);
    gameWindow = CreateWindowExW(0, GAME_WINDOW_CLASS, L"GTA: San Andreas", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                 nullptr, nullptr, windowClass.hInstance, nullptr);
    ShowWindow(gameWindow, SW_SHOW);
    SetForegroundWindow(gameWindow);
    pumpMessages();

    static HostApi api = {hostCreateBrowser, reinterpret_cast<void*>(hostSecondEntry), hostSetHidden, hostSetFocus};
    cef_initialize(&api);
    tickFor(HUD_CREATE_DELAY_MS + 200);
    cef_browser_created(LOADING_BROWSER_ID, 1);
    cef_browser_created(PAUSE_BROWSER_ID, 1);
    cef_browser_created(HUD_BROWSER_ID, 1);
    cef_browser_created(MINIMAP_BROWSER_ID, 1);
    cef_browser_created(AUTH_BROWSER_ID, 1);
    tickFor(300);
}

// True once the bridge thread holds the port and waits in accept.
bool bridgeListening() {
    return threads.bridgeThread && WaitForSingleObject(threads.bridgeThread, 0) == WAIT_TIMEOUT && threads.listenSocket.load() != INVALID_SOCKET;
}

// The bridge thread only idles in accept while the tick runs, and the tick never waits for it:
// stopping it after the bridge phase frees the port early without changing what the tick does.
void stopBridgeEarly() {
    lifecycle.stopRequested.exchange(1);
    SOCKET listening = threads.listenSocket.exchange(INVALID_SOCKET);
    if (listening != INVALID_SOCKET) {
        shutdown(listening, SD_BOTH);
        closesocket(listening);
    }
    if (threads.bridgeThread) WaitForSingleObject(threads.bridgeThread, BRIDGE_STOP_WAIT_MS);
    lifecycle.stopRequested.exchange(0);
}

void toggleMenu() {
    // Past the ESC debounce, as a player pressing ESC now and then.
    menu.lastEscRequestTick = tickNow() - ESC_DEBOUNCE_MS;
    menu.escRequestPending.exchange(1);
}

struct BridgePhase {
    MemoryReading startUp, half, after;
    int toggles = 0;
    bool clientDone = false;
};

// The game thread keeps ticking while the client outside sends its requests; the menu is opened
// and closed now and then. The game stand-in's call record is emptied so only the plug-in counts.
BridgePhase runBridgePhase() {
    BridgePhase phase;
    gameSimClearCalls();
    phase.startUp = readMemory();
    writeFile(L"state.json", readStateSnapshot());
    writeFile(L"bridge.ready", "");
    bool halfSeen = false;
    DWORD started = GetTickCount();
    int ticks = 0;
    while (GetTickCount() - started < BRIDGE_PHASE_LIMIT_MS) {
        if (++ticks % 16 == 0 && phase.toggles < 2 * MENU_TOGGLES) {
            toggleMenu();
            ++phase.toggles;
        }
        cef_samp_mainloop();
        pumpMessages();
        if (ticks % 64 == 0) {
            gameSimClearCalls();
            if (!halfSeen && flagExists(L"client.half")) {
                halfSeen = true;
                phase.half = readMemory();
            }
            if (flagExists(L"client.done") && phase.toggles >= 2 * MENU_TOGGLES) {
                phase.clientDone = true;
                break;
            }
        }
        Sleep(1);
    }
    tickFor(300);
    gameSimClearCalls();
    phase.after = readMemory();
    return phase;
}

// ---- event streams ----

// As many streams as the bridge keeps open, each read at once by a thread of this process, as a
// page would read it.
const int STREAM_COUNT = 8;
const char STREAM_REQUEST[] = "GET /events HTTP/1.1\r\nX-TavrinUI-Client: bench\r\n\r\n";
const char STATE_REQUEST[] = "GET /state HTTP/1.1\r\nX-TavrinUI-Client: bench\r\n\r\n";
const int STREAM_BLOCK_TICKS = 10;  // short blocks, so that a busy spell of the machine falls on both sides
const int STREAM_BLOCK_PAIRS = 120;
const DWORD STREAM_PHASE_LIMIT_MS = 90000;
const double FRAME_GAP_MS = 16;  // 60 frames a second
// The bridge sends a document as soon as the tick wakes it: this long without it, it is lost.
const DWORD STREAM_EVENT_WAIT_MS = 2000;

struct EventStream {
    SOCKET socket = INVALID_SOCKET;
    std::string pending;         // what came after the last whole event (reader thread only)
    bool headRead = false;       // reader thread only
    bool ended = false;          // the bridge closed it (reader thread only)
    std::atomic<int> events{0};  // documents received
    std::atomic<long> latest{-1}; // the capture-cancel counter of the last document received
};

EventStream streams[STREAM_COUNT];
std::atomic<int> stopStreamReader{0};

// A blocking connection to the bridge with the whole request sent, or INVALID_SOCKET.
SOCKET sendToBridge(const char* request) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(BRIDGE_PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = (int)strlen(request);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == SOCKET_ERROR ||
        send(s, request, length, 0) != length) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Each event ends with a blank line. A document is one "data:" line; a keep-alive is a comment and
// does not count.
void takeStreamBytes(EventStream& stream, const char* bytes, int count) {
    stream.pending.append(bytes, (size_t)count);
    if (!stream.headRead) {
        size_t headEnd = stream.pending.find("\r\n\r\n");
        if (headEnd == std::string::npos) return;
        stream.pending.erase(0, headEnd + 4);
        stream.headRead = true;
    }
    size_t start = 0, end;
    while ((end = stream.pending.find("\n\n", start)) != std::string::npos) {
        if (stream.pending.compare(start, 5, "data:") == 0) {
            stream.events.fetch_add(1);
            // Each tick of the phase bumps this counter: it names the tick a document came from.
            static const char KEY[] = "\"captureCancelCounter\":";
            size_t at = stream.pending.find(KEY, start);
            if (at != std::string::npos && at < end) stream.latest.store(atol(stream.pending.c_str() + at + sizeof KEY - 1));
        }
        start = end + 2;
    }
    stream.pending.erase(0, start);
}

DWORD WINAPI streamReaderMain(LPVOID) {
    static char chunk[16384];
    while (!stopStreamReader.load()) {
        fd_set readable;
        FD_ZERO(&readable);
        for (EventStream& stream : streams)
            if (!stream.ended) FD_SET(stream.socket, &readable);
        // Every stream closed by the bridge: nothing left to read, and select refuses an empty set.
        if (readable.fd_count == 0) {
            Sleep(10);
            continue;
        }
        // The timeout only bounds how late the stop is seen.
        timeval timeout = {0, 20000};
        if (select(0, &readable, nullptr, nullptr, &timeout) <= 0) continue;
        for (EventStream& stream : streams) {
            if (stream.ended || !FD_ISSET(stream.socket, &readable)) continue;
            int n = recv(stream.socket, chunk, (int)sizeof chunk, 0);
            if (n > 0) takeStreamBytes(stream, chunk, n);
            else stream.ended = true;
        }
    }
    return 0;
}

// Waits until every stream has what `has` asks of it; false if one has not within waitMs.
template <typename Has>
bool streamsAll(Has has, DWORD waitMs) {
    DWORD started = GetTickCount();
    for (;;) {
        bool all = true;
        for (const EventStream& stream : streams) all = all && has(stream);
        if (all) return true;
        if (GetTickCount() - started >= waitMs) return false;
        SwitchToThread();
    }
}

// Every stream's last document is the one the tick with this counter published. A stream sends the
// latest document, so one a tick replaced may never come.
bool streamsReached(long counter, DWORD waitMs) {
    return streamsAll([counter](const EventStream& stream) { return stream.latest.load() >= counter; }, waitMs);
}

// Every stream has received `events` documents.
bool streamsHave(int events, DWORD waitMs) {
    return streamsAll([events](const EventStream& stream) { return stream.events.load() >= events; }, waitMs);
}

int streamEventsReceived() {
    int total = 0;
    for (const EventStream& stream : streams) total += stream.events.load();
    return total;
}

// Opens the streams and starts their reader; true once each has its first document.
bool openStreams(HANDLE& reader) {
    for (EventStream& stream : streams) {
        stream.socket = sendToBridge(STREAM_REQUEST);
        stream.ended = stream.socket == INVALID_SOCKET;
    }
    stopStreamReader.exchange(0);
    reader = CreateThread(nullptr, 0, streamReaderMain, nullptr, 0, nullptr);
    return reader && streamsHave(1, STREAM_EVENT_WAIT_MS);
}

// The bridge looks at the connections it holds before it takes a new one: once a request made after
// the close is answered, the closed streams are gone from it as well.
void waitForBridgeTurn() {
    SOCKET s = sendToBridge(STATE_REQUEST);
    if (s == INVALID_SOCKET) return;
    DWORD timeoutMs = STREAM_EVENT_WAIT_MS;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    char chunk[4096];
    while (recv(s, chunk, (int)sizeof chunk, 0) > 0) {}
    closesocket(s);
}

void closeStreams(HANDLE reader) {
    stopStreamReader.exchange(1);
    if (reader) {
        WaitForSingleObject(reader, INFINITE);
        CloseHandle(reader);
    }
    for (EventStream& stream : streams) {
        if (stream.socket != INVALID_SOCKET) closesocket(stream.socket);
        stream.socket = INVALID_SOCKET;
        stream.pending.clear();
        stream.headRead = false;
        stream.ended = false;
        stream.events.exchange(0);
        stream.latest.exchange(-1);
    }
    waitForBridgeTurn();
}

// Due, and different from the document last published: the tick publishes it and wakes the bridge.
void prepareChangedDocument() {
    capture.captureCancelCounter.fetch_add(1);
    prepareRebuildDue();
}

// The rest of a frame: the game thread is busy drawing (here it spins) while the bridge sends the
// last tick's document on the other core. Returns how long the document took to reach every stream,
// in microseconds, or -1 if it did not within the frame.
double frameGap(double tickEnd, bool streamsOpen) {
    double reached = -1;
    long counter = (long)capture.captureCancelCounter.load();
    while (nowMicros() - tickEnd < FRAME_GAP_MS * 1000.0) {
        if (reached < 0 && streamsOpen && streamsReached(counter, 0)) reached = nowMicros() - tickEnd;
        YieldProcessor();
    }
    return reached;
}

// The game ticks once a frame, and the bridge sends each document between two ticks; ticks back to
// back would time the bridge's work queued behind them instead. Both blocks keep the same frame.
// A bridge slower than a frame shows as documents missing from the count.
void timeStreamBlock(bool streamsOpen, std::vector<double>& times, std::vector<double>& delivery) {
    for (int i = 0; i < STREAM_BLOCK_TICKS; ++i) {
        // The frame starts as the game's does, with its messages. Under Wine this also talks to its
        // server, which the bridge keeps busy in one block only: each tick then finds it as warm.
        pumpMessages();
        prepareChangedDocument();
        double start = nowMicros();
        runTick();
        double end = nowMicros();
        times.push_back(end - start);
        double reached = frameGap(end, streamsOpen);
        if (reached >= 0) delivery.push_back(reached);
    }
    if (streamsOpen) streamsReached((long)capture.captureCancelCounter.load(), STREAM_EVENT_WAIT_MS);
    pumpMessages();
}

struct StreamPhase {
    std::vector<double> none, eight;
    std::vector<double> delivery;  // from the tick's end to its document on every stream, us
    int blocks = 0;    // blocks run with the streams open
    int events = 0;    // documents the streams received after the one each opened with
    int expected = 0;  // one for each tick on each stream
    bool opened = true;
};

// Blocks of ticks with no stream open and with all of them, in turn, while the bridge still runs.
StreamPhase runStreamPhase() {
    StreamPhase phase;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        phase.opened = false;
        return phase;
    }
    DWORD started = GetTickCount();
    for (int pair = 0; pair < STREAM_BLOCK_PAIRS && GetTickCount() - started < STREAM_PHASE_LIMIT_MS; ++pair) {
        timeStreamBlock(false, phase.none, phase.delivery);
        HANDLE reader = nullptr;
        if (!openStreams(reader)) {
            phase.opened = false;
            closeStreams(reader);
            break;
        }
        timeStreamBlock(true, phase.eight, phase.delivery);
        ++phase.blocks;
        phase.events += streamEventsReceived() - STREAM_COUNT;
        phase.expected += STREAM_BLOCK_TICKS * STREAM_COUNT;
        closeStreams(reader);
    }
    WSACleanup();
    return phase;
}

// ---- results ----

struct Row {
    std::string path, unit, baseline, target;
    Stats ours;
    Stats base;
    double baselineMedian = 0;
};

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string rowJson(const Row& row) {
    char numbers[256];
    snprintf(numbers, sizeof numbers,
             "\"median\":%.4f,\"p99\":%.4f,\"worst\":%.4f,\"samples\":%u,\"baseline_median\":%.4f,\"baseline_p99\":%.4f,"
             "\"baseline_worst\":%.4f",
             row.ours.median, row.ours.p99, row.ours.worst, unsigned(row.ours.count), row.baselineMedian, row.base.p99,
             row.base.worst);
    return "{\"path\":" + jsonText(row.path) + ",\"unit\":" + jsonText(row.unit) + ",\"baseline\":" +
           jsonText(row.baseline) + ",\"target\":" + jsonText(row.target) + "," + numbers + "}";
}

Row timedRow(const char* path, const char* unit, const char* baseline, const char* target,
             const std::vector<double>& ours, const std::vector<double>& base) {
    Row row;
    row.path = path;
    row.unit = unit;
    row.baseline = baseline;
    row.target = target;
    row.ours = statsOf(ours);
    row.base = statsOf(base);
    row.baselineMedian = row.base.median;
    return row;
}

void printRow(const Row& row) {
    printf("  %-44s %10.2f %s (p99 %.2f, worst %.2f)   baseline %10.2f   n=%u\n", row.path.c_str(), row.ours.median,
           row.unit.c_str(), row.ours.p99, row.ours.worst, row.baselineMedian, unsigned(row.ours.count));
}

} // namespace

extern "C" __declspec(dllexport) int __cdecl gameMain(int argc, wchar_t** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    std::wstring resultsPath = argc > 1 ? argv[1] : L"plugin_bench.json";
    startUp();
    if (!native.nativeSupported) printf("plugin_bench: the executable check failed; the document is the short one\n");

    if (!bridgeListening()) {
        // Another program holds the port: the client must not talk to it.
        printf("plugin_bench: the bridge is not listening (port taken?)\n");
        writeFile(L"bridge.failed", "");
        cef_quit();
        return 3;
    }
    printf("plugin_bench: bridge phase (waiting for the client)\n");
    BridgePhase bridge = runBridgePhase();
    printf("plugin_bench: bridge phase %s, %d menu toggles\n", bridge.clientDone ? "done" : "TIMED OUT", bridge.toggles);
    printf("plugin_bench: the tick with %d event streams open\n", STREAM_COUNT);
    StreamPhase streamPhase = runStreamPhase();
    stopBridgeEarly();
    Stats delivery = statsOf(streamPhase.delivery);
    printf("  streams: %d of %d documents received on %d streams over %d blocks%s (a stream sends the latest); "
           "each tick's document on every stream within its frame after %zu of %zu ticks: %.0f us after the tick "
           "(p99 %.0f)\n",
           streamPhase.events, streamPhase.expected, STREAM_COUNT, streamPhase.blocks,
           streamPhase.opened ? "" : " (a stream did not open)", streamPhase.delivery.size(), streamPhase.eight.size(),
           delivery.median, delivery.p99);
    const MemoryReading* readings[] = {&bridge.startUp, &bridge.half, &bridge.after};
    for (const MemoryReading* reading : readings)
        printf("  memory: PrivateUsage %u, committed private %u, heap in use %u\n", unsigned(reading->privateUsage),
               unsigned(reading->committedPrivate), unsigned(reading->heapInUse));

    std::vector<Row> rows;
    std::vector<double> ours, base;
    documentBuffer.reserve(STATE_DOCUMENT_CAPACITY);

    const BenchPath steadyTick = {prepareThrottled, runTick};
    const BenchPath dueTick = {prepareRebuildDue, runTick};
    const BenchPath enumBaseline = {noPrepare, baselineTick};
    int before = windowsBeforeGame();
    measureCalls(steadyTick, enumBaseline, 10, 100000, 5000, ours, base);
    rows.push_back(timedRow("tick, steady state", "us", "EnumWindows + clock", "ratio <= 1.2", ours, base));
    printRow(rows.back());
    ours.clear();
    base.clear();

    measureCalls({noPrepare, runFindGameWindow}, enumBaseline, 10, 100000, 3000, ours, base);
    rows.push_back(timedRow("tick part: findGameWindow alone", "us", "EnumWindows + clock", "(none)", ours, base));
    printRow(rows.back());
    ours.clear();
    base.clear();

    measureCalls(dueTick, steadyTick, 5, 100000, 5000, ours, base);
    rows.push_back(timedRow("tick, snapshot rebuild due", "us", "steady tick", "extra < 50 us", ours, base));
    printRow(rows.back());
    ours.clear();
    base.clear();

    rows.push_back(timedRow("tick, 8 event streams open", "us", "no stream open", "ratio <= 1.05", streamPhase.eight,
                            streamPhase.none));
    printRow(rows.back());

    measureCalls({prepareBuildDocument, runBuildDocument}, {noPrepare, noPrepare}, 10, 100000, 3000, ours, base);
    rows.push_back(timedRow("buildStateDocument alone", "us", "(none)", "< 50 us", ours, base));
    printRow(rows.back());
    size_t documentBytes = documentBuffer.size();
    ours.clear();
    base.clear();

    calibrationRequest = emulationCalibrationRequest();
    calibrationBody = emulationCalibrationBody();
    measureCalls({noPrepare, runCalibration}, {noPrepare, noPrepare}, 10, 100000, 2000, ours, base);
    Stats calibration = statsOf(ours);
    printf("  emulation calibration round                   %10.2f us\n", calibration.median);
    ours.clear();
    base.clear();

    // The hook, called directly as Windows calls it, with the game window in front.
    SetForegroundWindow(gameWindow);
    pumpMessages();
    KBDLLHOOKSTRUCT keyA = {};
    keyA.vkCode = 'A';
    keyA.scanCode = 0x1E;
    measureHookBatches(keyboardHookProc, passThroughProc, WM_KEYDOWN, keyA, 1000, 61, ours, base);
    rows.push_back(timedRow("hook, common path (key A, no capture)", "ns", "CallNextHookEx only",
                            "ratio <= 1.1", ours, base));
    printRow(rows.back());
    ours.clear();
    base.clear();
    // The paths that log, call by call against the common path, with the log free and with another
    // thread holding it (as a disk or a scanner holding a write would).
    menu.escEnabled.exchange(1);
    menu.menuOpen.exchange(0);
    struct HookRow {
        const char* path;
        BenchPath run;
        bool stalled;
    };
    const HookRow hookRows[] = {
        {"hook, ESC path (ESC down: a request)", {prepareEscPress, runEscPress}, false},
        {"hook, capture path (key A down: captured)", {prepareCapture, runCapture}, false},
        {"hook, ESC path, log stalled", {prepareEscPress, runEscPress}, true},
        {"hook, capture path, log stalled", {prepareCapture, runCapture}, true},
    };
    for (const HookRow& hookRow : hookRows) {
        measureHookPath(hookRow.run, hookRow.stalled, ours, base);
        rows.push_back(timedRow(hookRow.path, "us", "common path, per call", "p99 <= 1000 us native", ours, base));
        printRow(rows.back());
        ours.clear();
        base.clear();
    }
    menu.escEnabled.exchange(0);

    // The same tick with the helper's windows on the desktop: first above the game window, so that
    // the search walks them all (the worst case), then with the game window in front, as in play.
    Crowd crowd;
    int crowdBefore = -1, crowdBehind = -1;
    if (startCrowd(crowd)) {
        SetWindowPos(gameWindow, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        pumpMessages();
        crowdBefore = windowsBeforeGame();
        measureCalls(steadyTick, enumBaseline, 5, 100000, 20000, ours, base);
        rows.push_back(timedRow("tick, +200 windows above the game window", "us", "EnumWindows + clock",
                                "ratio <= 1.2", ours, base));
        printRow(rows.back());
        ours.clear();
        base.clear();

        SetWindowPos(gameWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(gameWindow);
        pumpMessages();
        crowdBehind = windowsBeforeGame();
        measureCalls(steadyTick, enumBaseline, 10, 100000, 5000, ours, base);
        rows.push_back(timedRow("tick, +200 windows, game window in front", "us", "EnumWindows + clock",
                                "ratio <= 1.2", ours, base));
        printRow(rows.back());
        ours.clear();
        base.clear();
    } else {
        printf("plugin_bench: the window helper did not start\n");
    }
    stopCrowd(crowd);

    cef_quit();

    char extra[1024];
    snprintf(extra, sizeof extra,
             "\"calibration_us\":%.4f,\"native_supported\":%s,\"document_bytes\":%u,\"windows_before_game\":%d,"
             "\"windows_before_game_with_crowd\":%d,\"windows_before_game_in_front\":%d,\"crowd_windows\":%d,\"bridge_phase_done\":%s,\"menu_toggles\":%d,"
             "\"menu_generation\":%d,\"stream_events\":%d,\"stream_events_expected\":%d,"
             "\"stream_ticks\":%u,\"stream_ticks_delivered\":%u,\"stream_delivery_us\":[%.1f,%.1f],"
             "\"memory\":{\"private_usage\":[%u,%u,%u],\"committed_private\":[%u,%u,%u],\"heap_in_use\":[%u,%u,%u]}",
             calibration.median, native.nativeSupported ? "true" : "false", unsigned(documentBytes), before, crowdBefore, crowdBehind, CROWD_WINDOWS,
             bridge.clientDone ? "true" : "false", bridge.toggles / 2, int(menu.menuGeneration.load()), streamPhase.events, streamPhase.expected,
             unsigned(streamPhase.eight.size()), unsigned(streamPhase.delivery.size()), delivery.median, delivery.p99,
             unsigned(bridge.startUp.privateUsage),
             unsigned(bridge.half.privateUsage), unsigned(bridge.after.privateUsage),
             unsigned(bridge.startUp.committedPrivate), unsigned(bridge.half.committedPrivate),
             unsigned(bridge.after.committedPrivate), unsigned(bridge.startUp.heapInUse), unsigned(bridge.half.heapInUse),
             unsigned(bridge.after.heapInUse));
    std::string json = "{\"rows\":[";
    for (size_t i = 0; i < rows.size(); ++i) json += (i ? "," : "") + rowJson(rows[i]);
    json += "]," + std::string(extra) + "}\n";
    FILE* file = _wfopen(resultsPath.c_str(), L"wb");
    if (!file) return 1;
    fwrite(json.data(), 1, json.size(), file);
    fclose(file);
    return bridge.clientDone ? 0 : 1;
}
