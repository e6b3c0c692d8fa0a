// Our own Win32 window and message layer: one window class table, the program's one window,
// and the thread's two message queues with Win32's retrieval order: posted messages, then input
// (keyboard and mouse), then WM_QUIT, then WM_PAINT. The native side is behind backend.h.
#include <cstring>

#include "platform/win32/backend.h"
#include "platform/win32/inspect.h"
#include "platform/win32/update_region.h"

namespace {

constexpr int kMaxClasses = 4;
constexpr int kClassNameBytes = 64;
constexpr int kQueueLength = 256;
constexpr int kMaxEraseWidth = 4096;  // pixels; wider windows are erased this far
// The class brush of a system colour is the colour's index plus one.
constexpr INT_PTR kScrollbarBrush = COLOR_SCROLLBAR + 1;
constexpr uint32_t kScrollbarColour = 0x00C8C8C8;  // Windows' default scroll bar grey

struct WindowClass {
    bool used;
    char name[kClassNameBytes];
    UINT style;
    WNDPROC procedure;
    HBRUSH background;
};

struct Window {
    bool alive;
    bool visible;
    bool needsErase;      // the update region is to be erased with the class brush first
    UpdateRegion update;  // empty: nothing to paint
    const WindowClass* windowClass;
    int width, height;
};

struct QueuedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct MessageQueue {
    QueuedMessage entries[kQueueLength];
    int head;
    int count;
};

enum class MessageSource { kPosted, kInput, kQuit, kPaint };

WindowClass gClasses[kMaxClasses];
Window gWindow;
HWND__ gWindowHandle;  // the address is the handle; there is only ever one window
HDC__ gWindowDc;
HICON__ gArrowCursor;
HICON__ gCopiedCursors[8];
int gCopiedCursorCount;

MessageQueue gPosted;  // PostMessageA, TranslateMessage and the default handling's own posts
MessageQueue gInput;   // keyboard and mouse, from the backend
MessageSource gLastSource;
bool gQuitPosted;
int gQuitCode;

OwnCalls gCalls;
void (*gTraceHook)(const char*);

HWND TheHandle() { return &gWindowHandle; }
bool IsLiveWindow(HWND window) { return window == TheHandle() && gWindow.alive; }

const WindowClass* FindClass(LPCSTR name) {
    if (name == nullptr) return nullptr;
    for (const WindowClass& c : gClasses)
        if (c.used && std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

// What the keyboard and the mouse produce; the characters TranslateMessage makes are posted.
bool IsInputMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

bool PushMessage(MessageQueue& queue, UINT message, WPARAM wParam, LPARAM lParam) {
    if (queue.count == kQueueLength) return false;  // a full queue drops the message, as Win32's does
    queue.entries[(queue.head + queue.count) % kQueueLength] = {message, wParam, lParam};
    ++queue.count;
    return true;
}

bool Front(const MessageQueue& queue, MSG* out) {
    if (queue.count == 0) return false;
    const QueuedMessage& m = queue.entries[queue.head];
    out->hwnd = TheHandle();
    out->message = m.message;
    out->wParam = m.wParam;
    out->lParam = m.lParam;
    return true;
}

// Finds the next message in retrieval order without taking it, and notes where it came from.
// Returns false when none waits.
bool NextMessage(MSG* out) {
    std::memset(out, 0, sizeof *out);
    if (Front(gPosted, out)) {
        gLastSource = MessageSource::kPosted;
        return true;
    }
    if (Front(gInput, out)) {
        gLastSource = MessageSource::kInput;
        return true;
    }
    if (gQuitPosted) {
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(gQuitCode);
        gLastSource = MessageSource::kQuit;
        return true;
    }
    if (gWindow.alive && gWindow.visible && !gWindow.update.Empty()) {
        out->hwnd = TheHandle();
        out->message = WM_PAINT;
        gLastSource = MessageSource::kPaint;
        return true;
    }
    return false;
}

// Takes the message NextMessage found last. WM_PAINT stays until validated.
void RemoveMessage() {
    switch (gLastSource) {
        case MessageSource::kPosted:
            gPosted.head = (gPosted.head + 1) % kQueueLength;
            --gPosted.count;
            break;
        case MessageSource::kInput:
            gInput.head = (gInput.head + 1) % kQueueLength;
            --gInput.count;
            break;
        case MessageSource::kQuit:
            gQuitPosted = false;
            break;
        case MessageSource::kPaint:
            break;  // left for DefWindowProcA to validate
    }
}

// Fills the update region with the class brush. False when the class has none we can draw.
bool EraseWithClassBrush() {
    if (reinterpret_cast<INT_PTR>(gWindow.windowClass->background) != kScrollbarBrush) return false;
    static uint32_t row[kMaxEraseWidth];
    for (uint32_t& pixel : row) pixel = kScrollbarColour;
    for (int i = 0; i < gWindow.update.Count(); ++i) {
        const ClientRect& rect = gWindow.update.Rect(i);
        const int right = rect.right < kMaxEraseWidth ? rect.right : kMaxEraseWidth;
        if (rect.left < right) BackendPresent(rect.left, rect.top, right - rect.left, rect.bottom - rect.top, row, 0);
    }
    return true;
}

// Marks part of the window for painting, erased first. A hidden window is not painted (it has
// nothing on the screen) until it is shown, which marks the whole of it.
void Invalidate(const ClientRect& rect) {
    if (!gWindow.alive) return;
    gWindow.update.Add(rect, gWindow.width, gWindow.height);
    gWindow.needsErase = true;
}

// Virtual keys that produce a character, and the character.
int CharacterOfKey(WPARAM vk) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<int>(vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return static_cast<int>(vk);
    switch (vk) {
        case VK_SPACE:
        case VK_ESCAPE:
        case VK_RETURN:
        case VK_BACK:
        case VK_TAB:
            return static_cast<int>(vk);
        default:
            return -1;
    }
}

}  // namespace

const OwnCalls& OwnRecordedCalls() { return gCalls; }

void OwnSetTraceHook(void (*hook)(const char*)) { gTraceHook = hook; }

void OwnTrace(const char* operation) {
    if (gTraceHook) gTraceHook(operation);
}

void OwnPostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (gWindow.alive) PushMessage(IsInputMessage(message) ? gInput : gPosted, message, wParam, lParam);
}

void OwnInvalidateWindow() { Invalidate({0, 0, gWindow.width, gWindow.height}); }

void OwnInvalidateRect(int left, int top, int right, int bottom) { Invalidate({left, top, right, bottom}); }

bool OwnWindowClassHasDoubleClicks() {
    return gWindow.alive && (gWindow.windowClass->style & CS_DBLCLKS) != 0;
}

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass) {
    OwnTrace("RegisterClassExA");
    if (windowClass) {
        ++gCalls.registerCount;
        gCalls.lastClass = *windowClass;
    }
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) ||
        windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
        std::strlen(windowClass->lpszClassName) >= kClassNameBytes || FindClass(windowClass->lpszClassName))
        return 0;
    for (int i = 0; i < kMaxClasses; ++i) {
        WindowClass& c = gClasses[i];
        if (c.used) continue;
        c.used = true;
        std::strcpy(c.name, windowClass->lpszClassName);
        c.style = windowClass->style;
        c.procedure = windowClass->lpfnWndProc;
        c.background = windowClass->hbrBackground;
        return static_cast<ATOM>(0xC000 + i);
    }
    return 0;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    gCalls.arrowCursor = &gArrowCursor;
    if (instance == nullptr && cursorName == IDC_ARROW) return &gArrowCursor;
    return nullptr;
}

HICON WINAPI CopyIcon(HICON icon) {
    if (icon == nullptr) return nullptr;
    constexpr int kCopies = static_cast<int>(sizeof gCopiedCursors / sizeof gCopiedCursors[0]);
    if (gCopiedCursorCount == kCopies) return nullptr;
    return &gCopiedCursors[gCopiedCursorCount++];
}

int WINAPI GetSystemMetrics(int index) {
    OwnTrace("GetSystemMetrics");
    return BackendSystemMetric(index);
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    OwnTrace("CreateWindowExA");
    ++gCalls.createCount;
    gCalls.lastCreate = {exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, param};
    const WindowClass* windowClass = FindClass(className);
    if (windowClass == nullptr || gWindow.alive) return nullptr;
    if (!BackendCreateWindow(x, y, width, height, windowName ? windowName : "")) return nullptr;
    gWindow = Window{true, false, false, UpdateRegion{}, windowClass, width, height};
    if (windowClass->procedure(TheHandle(), WM_CREATE, 0, 0) == -1) {
        DestroyWindow(TheHandle());
        return nullptr;
    }
    return TheHandle();
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    OwnTrace("ShowWindow");
    if (!IsLiveWindow(window)) return FALSE;
    const BOOL wasVisible = gWindow.visible ? TRUE : FALSE;
    if (showCommand != SW_HIDE && !gWindow.visible) {
        gWindow.visible = true;
        OwnInvalidateWindow();
        BackendShowWindow();
    }
    return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND window) {
    OwnTrace("UpdateWindow");
    if (!IsLiveWindow(window)) return FALSE;
    if (gWindow.visible && !gWindow.update.Empty()) SendMessageA(window, WM_PAINT, 0, 0);
    return TRUE;
}

HDC WINAPI GetDC(HWND window) {
    OwnTrace("GetDC");
    return IsLiveWindow(window) ? &gWindowDc : nullptr;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND, UINT, UINT, UINT removeFlags) {
    OwnTrace("PeekMessageA");
    BackendPumpEvents();
    MSG next;
    if (!NextMessage(&next)) return FALSE;
    if (removeFlags & PM_REMOVE) RemoveMessage();
    if (msg) *msg = next;
    return TRUE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND, UINT, UINT) {
    MSG next;
    for (;;) {
        BackendPumpEvents();
        if (NextMessage(&next)) break;
        BackendSleep(1);
    }
    RemoveMessage();
    if (msg) *msg = next;
    return next.message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN) return FALSE;
    const int character = CharacterOfKey(msg->wParam);
    if (character < 0) return FALSE;
    PushMessage(gPosted, WM_CHAR, static_cast<WPARAM>(character), msg->lParam);
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || !IsLiveWindow(msg->hwnd)) return 0;
    return gWindow.windowClass->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsLiveWindow(window)) return FALSE;
    return PushMessage(gPosted, message, wParam, lParam) ? TRUE : FALSE;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsLiveWindow(window)) return 0;
    return gWindow.windowClass->procedure(window, message, wParam, lParam);
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int, int, BOOL) {
    if (!IsLiveWindow(window)) return FALSE;
    BackendMoveWindow(x, y);
    return TRUE;
}

BOOL WINAPI DestroyWindow(HWND window) {
    OwnTrace("DestroyWindow");
    if (!IsLiveWindow(window)) return FALSE;
    gWindow.windowClass->procedure(window, WM_DESTROY, 0, 0);
    BackendDestroyWindow();
    gWindow.alive = false;
    gWindow.visible = false;
    gWindow.update.Clear();
    gWindow.needsErase = false;
    gPosted.count = 0;  // whatever was queued for the window goes with it
    gInput.count = 0;
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
    OwnTrace("PostQuitMessage");
    gQuitPosted = true;
    gQuitCode = exitCode;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    constexpr LPARAM kAltDown = 1 << 29;
    switch (message) {
        case WM_PAINT:
            // As BeginPaint and EndPaint: the background first, through the window procedure.
            if (!IsLiveWindow(window)) return 0;
            if (gWindow.needsErase) {
                gWindow.needsErase = false;
                SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(&gWindowDc), 0);
            }
            if (IsLiveWindow(window)) gWindow.update.Clear();
            return 0;
        case WM_ERASEBKGND:
            return IsLiveWindow(window) && EraseWithClassBrush() ? 1 : 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4 && (lParam & kAltDown)) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        default:
            return 0;
    }
}

int WINAPI SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                             UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info, UINT) {
    if (dc != &gWindowDc || !gWindow.alive || bits == nullptr || info == nullptr) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB ||
        h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1)
        return 0;
    const long long dibWidth = h.biWidth;
    const long long dibHeight = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    // Only whole-bitmap transfers of in-range rectangles: what the program does.
    if (startScan != 0 || scanLines < dibHeight || xSrc < 0 || ySrc < 0 || xSrc + static_cast<long long>(width) > dibWidth ||
        ySrc + static_cast<long long>(height) > dibHeight)
        return 0;
    const uint32_t* pixels = static_cast<const uint32_t*>(bits);
    int pitch = static_cast<int>(dibWidth);
    const uint32_t* topRow = pixels + static_cast<long long>(ySrc) * dibWidth + xSrc;
    if (h.biHeight > 0) {  // bottom-up: the last stored row is the top
        topRow = pixels + (dibHeight - 1 - ySrc) * dibWidth + xSrc;
        pitch = -pitch;
    }
    BackendPresent(xDest, yDest, static_cast<int>(width), static_cast<int>(height), topRow, pitch);
    return static_cast<int>(height);
}

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    OwnTrace("MessageBoxA");
    return BackendMessageBox(text ? text : "", caption ? caption : "Error", type);
}
