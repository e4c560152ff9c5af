// The game's main window: the visible, unowned window of the game's class that the plug-in looks
// for. It paints what the player would see (the game, and each visible browser as a labelled
// layer), reports the keys that reach the game, and lets ESC close the game's own menu.
#include "host.h"

#include "core/game_window.h"

HWND gameWindow = nullptr;

// GDI+ flat API (gdiplus.dll), enough to turn a PNG file into a bitmap.
struct GdiplusStartupInputFlat {
    UINT32 version;
    void* debugEventCallback;
    BOOL suppressBackgroundThread;
    BOOL suppressExternalCodecs;
};
extern "C" {
int WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInputFlat* input, void* output);
int WINAPI GdipCreateBitmapFromFile(const WCHAR* filename, void** bitmap);
int WINAPI GdipCreateHBITMAPFromBitmap(void* bitmap, HBITMAP* result, DWORD background);
int WINAPI GdipDisposeImage(void* image);
}

namespace {

// The picture of the real pages over the game, when the browser side sends one.
HBITMAP picture = nullptr;

// The byte the game sets while its own menu is shown.
volatile uint8_t* const GAME_MENU_ACTIVE = reinterpret_cast<volatile uint8_t*>(0xBA67A4);

const int WINDOW_WIDTH = 800;
const int WINDOW_HEIGHT = 600;

struct Layer {
    RECT place;
    COLORREF colour;
    const char* title;
};

// Where each browser sits on the screen.
Layer layerFor(uint32_t id) {
    switch (id) {
    case LOADING_BROWSER_ID: return {{0, 0, WINDOW_WIDTH, WINDOW_HEIGHT}, RGB(24, 24, 60), "LOADING SCREEN"};
    case PAUSE_BROWSER_ID: return {{150, 90, 650, 510}, RGB(70, 30, 90), "PAUSE MENU"};
    case HUD_BROWSER_ID: return {{560, 16, 784, 96}, RGB(30, 90, 40), "HUD"};
    case MINIMAP_BROWSER_ID: return {{16, 404, 196, 584}, RGB(40, 70, 110), "MINIMAP (server)"};
    case AUTH_BROWSER_ID: return {{40, 50, 760, 560}, RGB(110, 60, 20), "LOGIN PAGE (server)"};
    default: return {{230, 200, 570, 400}, RGB(90, 90, 90), "SERVER PAGE"};
    }
}

void drawText(HDC dc, int x, int y, const std::string& text, COLORREF colour) {
    SetTextColor(dc, colour);
    TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

bool paintPicture(HDC dc) {
    if (!picture) return false;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, picture);
    BITMAP size = {};
    GetObjectW(picture, sizeof size, &size);
    SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, 0, 0, WINDOW_WIDTH, WINDOW_HEIGHT, source, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    return true;
}

void paintScene(HDC dc) {
    if (paintPicture(dc)) return;
    RECT all = {0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
    HBRUSH backdrop = CreateSolidBrush(RGB(60, 110, 60));
    FillRect(dc, &all, backdrop);
    DeleteObject(backdrop);
    SetBkMode(dc, TRANSPARENT);
    drawText(dc, 16, 16, "GTA: San Andreas (game-shaped process)", RGB(230, 230, 200));
    // The same order as the screen model: lower layers first.
    for (const Browser* browser : browsersInLayerOrder()) {
        if (browser->hidden) continue;
        Layer layer = layerFor(browser->id);
        HBRUSH brush = CreateSolidBrush(layer.colour);
        FillRect(dc, &layer.place, brush);
        DeleteObject(brush);
        int x = layer.place.left + 10, y = layer.place.top + 10;
        drawText(dc, x, y, layer.title, RGB(255, 255, 255));
        drawText(dc, x, y + 18, browser->url, RGB(200, 200, 200));
        if (!browser->ready) drawText(dc, x, y + 36, "(not ready)", RGB(255, 160, 160));
        if (browser->focused) {
            HBRUSH focus = CreateSolidBrush(RGB(255, 220, 0));
            for (int inset = 0; inset < 4; inset++) {
                RECT frame = {layer.place.left + inset, layer.place.top + inset, layer.place.right - inset,
                              layer.place.bottom - inset};
                FrameRect(dc, &frame, focus);
            }
            DeleteObject(focus);
            drawText(dc, x, y + 54, "[input focus]", RGB(255, 220, 0));
        }
    }
    // The game's own menu (the map) is drawn by the game over everything.
    if (gameMenuActive()) {
        RECT menu = {220, 130, 700, 470};
        HBRUSH brush = CreateSolidBrush(RGB(10, 10, 10));
        FillRect(dc, &menu, brush);
        DeleteObject(brush);
        drawText(dc, 240, 150, "THE GAME'S OWN MENU", RGB(240, 200, 60));
    }
}

LRESULT CALLBACK gameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        paintScene(dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (lParam & (1 << 30)) return 0;  // auto-repeat: the first press said it
        sendEvent("gameKey", JsonObject().number("vk", static_cast<long long>(wParam)));
        // ESC closes the game's own menu, as it does in the game.
        if (wParam == VK_ESCAPE && gameMenuActive()) setGameMenuActive(false);
        return 0;
    case WM_CLOSE:
        sendEvent("close");
        closeRequested = true;
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

// Made hidden; showGameWindow makes it the visible game window the plug-in waits for.
HWND createGameWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = gameWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = GAME_WINDOW_CLASS;
    RegisterClassW(&windowClass);
    RECT frame = {0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    AdjustWindowRect(&frame, style, FALSE);
    gameWindow = CreateWindowExW(0, GAME_WINDOW_CLASS, L"GTA: San Andreas", style, 0, 0, frame.right - frame.left,
                                 frame.bottom - frame.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    return gameWindow;
}

void showGameWindow() {
    ShowWindow(gameWindow, SW_SHOW);
    UpdateWindow(gameWindow);
    bringGameToFront();
}

void repaintGameWindow() {
    if (gameWindow) InvalidateRect(gameWindow, nullptr, FALSE);
}

bool gameMenuActive() {
    return *GAME_MENU_ACTIVE != 0;
}

void setGameMenuActive(bool active) {
    *GAME_MENU_ACTIVE = active ? 1 : 0;
    repaintGameWindow();
}

void showPicture(const std::wstring& path) {
    static ULONG_PTR gdiplus = 0;
    if (picture) {
        DeleteObject(picture);
        picture = nullptr;
    }
    if (!path.empty()) {
        GdiplusStartupInputFlat input = {1, nullptr, FALSE, FALSE};
        if (!gdiplus) GdiplusStartup(&gdiplus, &input, nullptr);
        // The bitmap is copied out at once, so the file is free for the next picture.
        void* bitmap = nullptr;
        if (GdipCreateBitmapFromFile(path.c_str(), &bitmap) == 0) {
            GdipCreateHBITMAPFromBitmap(bitmap, &picture, 0xFF000000);
            GdipDisposeImage(bitmap);
        }
    }
    repaintGameWindow();
}
