// A Windows window that the end-to-end checks of vornik.exe type into. It appends one line to
// the file named by its argument, flushed at once, per key pressed ("key <scan code>"), per
// character ("char <code>"), per X button message ("xbutton <message>") and when it becomes
// or stops being the active window ("active", "inactive"), so that the driver on the Linux
// side can tell what reached a program, what the engine withheld and which window came to the
// front. Closing the window ends it.
// It opens at the right of a 1600 x 1200 screen, clear of the centred main window.
#include "win_api.h"
#include "winvalues.h"

#include <cstdio>

namespace {

constexpr uint32_t kMsgChar = 0x0102;
constexpr uint32_t kMsgActivate = 0x0006; // low word of wParam: 0 when another window takes over
FILE* g_log = nullptr;

void note(const char* what, unsigned value) {
    std::fprintf(g_log, "%s %u\n", what, value);
    std::fflush(g_log);
}

w::LResult __stdcall window_proc(w::Window window, uint32_t message, w::WParam wparam,
                                 w::LParam lparam) {
    switch (message) {
    case win::WM_KEYDOWN:
        // By scan code: Wine gives keys sent by scan code no virtual key, so no characters.
        note("key", static_cast<unsigned>((lparam >> 16) & 0xFF));
        return 0;
    case kMsgChar:
        note("char", static_cast<unsigned>(wparam));
        return 0;
    case kMsgActivate:
        note((wparam & 0xFFFF) ? "active" : "inactive", 0);
        return w::DefWindowProcW(window, message, wparam, lparam);
    case win::WM_LBUTTONDOWN:
        // There is no window manager: a click is what makes this the foreground window,
        // which receives the engine's synthesised keys.
        w::SetForegroundWindow(window);
        w::SetFocus(window);
        return 0;
    case win::WM_XBUTTONDOWN:
    case win::WM_XBUTTONUP:
        note("xbutton", message);
        return 1;
    case w::kMsgClose:
        w::DestroyWindow(window);
        return 0;
    case w::kMsgDestroy:
        note("closed", 0);
        return 0;
    default:
        return w::DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vornik_type_target <log file>\n");
        return 2;
    }
    g_log = std::fopen(argv[1], "wb");
    if (!g_log) return 1;

    w::WindowClass wc{};
    wc.proc = window_proc;
    wc.instance = w::GetModuleHandleW(nullptr);
    wc.class_name = L"vornik_type_target";
    if (!w::RegisterClassW(&wc)) return 1;
    w::Window window = w::CreateWindowExW(0, wc.class_name, L"vornik-type-target",
                                          w::kStyleOverlappedWindow | w::kStyleVisible, 1240, 40,
                                          320, 200, nullptr, nullptr, wc.instance, nullptr);
    if (!window) return 1;
    w::ShowWindow(window, w::kShowNormal);
    note("ready", 0);

    w::Message msg;
    for (;;) {
        w::MsgWaitForMultipleObjects(0, nullptr, 0, 100, w::kQueueAllInput);
        while (w::PeekMessageW(&msg, nullptr, 0, 0, w::kPeekRemove)) {
            if (msg.message == w::kMsgDestroy && msg.window == window) break;
            w::TranslateMessage(&msg);
            w::DispatchMessageW(&msg);
        }
        // The window is gone once it has handled its close.
        if (!w::IsWindow(window)) break;
    }
    std::fclose(g_log);
    return 0;
}
