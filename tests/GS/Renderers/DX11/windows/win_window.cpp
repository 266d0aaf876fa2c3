// A plain top-level window for the swap chain, made with the toolchain's Windows headers.
#include "tests/GS/Renderers/DX11/windows/win_test.h"

#include <windows.h>

namespace {

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd, msg, wp, lp); }

// AdjustWindowRect grows the client rectangle by the frame and caption of the given style, so left
// and top come out negative. Callers therefore take right - left and bottom - top, and the style
// must match the one given to CreateWindowExW.
RECT outer_rect(int w, int h) {
    RECT r = {0, 0, w, h};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    return r;
}

} // namespace

void* win_test::make_window(int client_width, int client_height) {
    static const wchar_t* kClass = L"QorD3D11TestWindow";
    // The static initialiser runs once per process. A second RegisterClassW of the same name would
    // fail, so later windows reuse the first result.
    static const bool registered = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered) return nullptr;
    const RECT r = outer_rect(client_width, client_height);
    HWND hwnd = CreateWindowExW(0, kClass, L"qor d3d11", WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return nullptr;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    pump_messages();
    return hwnd;
}

bool win_test::resize_window(void* window, int client_width, int client_height) {
    const RECT r = outer_rect(client_width, client_height);
    const bool ok = SetWindowPos(static_cast<HWND>(window), nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                                 SWP_NOMOVE | SWP_NOZORDER) != 0;
    pump_messages();
    RECT c{};
    GetClientRect(static_cast<HWND>(window), &c);
    // The system may limit a window's size, so success also needs the measured client area to
    // equal the request.
    return ok && c.right - c.left == client_width && c.bottom - c.top == client_height;
}

// A null window handle takes messages for all of the calling thread's windows, and the loop ends
// without waiting once the queue is empty.
void win_test::pump_messages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void win_test::destroy_window(void* window) {
    DestroyWindow(static_cast<HWND>(window));
    pump_messages();
}

double win_test::seconds_now() {
    LARGE_INTEGER v, f;
    QueryPerformanceCounter(&v);
    QueryPerformanceFrequency(&f);
    // The counter starts at an arbitrary point, so only differences between two calls mean
    // anything.
    return double(v.QuadPart) / double(f.QuadPart);
}
