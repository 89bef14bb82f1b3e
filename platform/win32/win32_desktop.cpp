// The win32 backend: the real Windows calls. It is linked statically into each library, so
// engine.dll and capta.dll each carry their own hook table.
#include "platform.h"
#include "winvalues.h"

#include <cstdint>
#include <string>
#include <vector>

// The project's own values, taken before <windows.h> turns the same names into macros; they
// are checked against the system's below.
namespace {
namespace ours {
constexpr uint32_t wm_keydown = win::WM_KEYDOWN, wm_keyup = win::WM_KEYUP,
                   wm_syskeydown = win::WM_SYSKEYDOWN, wm_syskeyup = win::WM_SYSKEYUP,
                   wm_mousemove = win::WM_MOUSEMOVE, wm_lbuttondown = win::WM_LBUTTONDOWN,
                   wm_lbuttonup = win::WM_LBUTTONUP, wm_rbuttondown = win::WM_RBUTTONDOWN,
                   wm_rbuttonup = win::WM_RBUTTONUP, wm_mbuttondown = win::WM_MBUTTONDOWN,
                   wm_mbuttonup = win::WM_MBUTTONUP, wm_mousewheel = win::WM_MOUSEWHEEL,
                   wm_xbuttondown = win::WM_XBUTTONDOWN, wm_xbuttonup = win::WM_XBUTTONUP,
                   wm_mousehwheel = win::WM_MOUSEHWHEEL, wm_user = win::WM_USER;
constexpr uint32_t llkhf_extended = win::LLKHF_EXTENDED,
                   llkhf_lower_il_injected = win::LLKHF_LOWER_IL_INJECTED,
                   llkhf_injected = win::LLKHF_INJECTED, llkhf_altdown = win::LLKHF_ALTDOWN,
                   llkhf_up = win::LLKHF_UP, llmhf_injected = win::LLMHF_INJECTED,
                   llmhf_lower_il_injected = win::LLMHF_LOWER_IL_INJECTED;
constexpr uint32_t keyeventf_extendedkey = win::KEYEVENTF_EXTENDEDKEY,
                   keyeventf_keyup = win::KEYEVENTF_KEYUP,
                   keyeventf_unicode = win::KEYEVENTF_UNICODE,
                   keyeventf_scancode = win::KEYEVENTF_SCANCODE;
constexpr uint32_t mouseeventf_move = win::MOUSEEVENTF_MOVE,
                   mouseeventf_leftdown = win::MOUSEEVENTF_LEFTDOWN,
                   mouseeventf_leftup = win::MOUSEEVENTF_LEFTUP,
                   mouseeventf_rightdown = win::MOUSEEVENTF_RIGHTDOWN,
                   mouseeventf_rightup = win::MOUSEEVENTF_RIGHTUP,
                   mouseeventf_middledown = win::MOUSEEVENTF_MIDDLEDOWN,
                   mouseeventf_middleup = win::MOUSEEVENTF_MIDDLEUP,
                   mouseeventf_xdown = win::MOUSEEVENTF_XDOWN,
                   mouseeventf_xup = win::MOUSEEVENTF_XUP,
                   mouseeventf_wheel = win::MOUSEEVENTF_WHEEL,
                   mouseeventf_hwheel = win::MOUSEEVENTF_HWHEEL;
constexpr uint32_t xbutton1 = win::XBUTTON1, xbutton2 = win::XBUTTON2;
constexpr int wheel_delta = win::WHEEL_DELTA;
constexpr uint32_t vk_lbutton = win::VK_LBUTTON, vk_back = win::VK_BACK, vk_tab = win::VK_TAB,
                   vk_return = win::VK_RETURN, vk_shift = win::VK_SHIFT,
                   vk_control = win::VK_CONTROL, vk_menu = win::VK_MENU, vk_escape = win::VK_ESCAPE,
                   vk_space = win::VK_SPACE, vk_f1 = win::VK_F1, vk_f12 = win::VK_F12,
                   vk_lwin = win::VK_LWIN, vk_rwin = win::VK_RWIN, vk_lshift = win::VK_LSHIFT,
                   vk_rshift = win::VK_RSHIFT, vk_lcontrol = win::VK_LCONTROL,
                   vk_rcontrol = win::VK_RCONTROL, vk_lmenu = win::VK_LMENU,
                   vk_rmenu = win::VK_RMENU;
constexpr uint32_t mapvk_vk_to_vsc = win::MAPVK_VK_TO_VSC;
} // namespace ours
} // namespace

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: psapi.h relies on its types.
#include <objbase.h>
#include <psapi.h>
#include <shellapi.h>

#include <system_error>
#include <thread>

namespace {

#define VORNIK_SAME(ours_name, system_name)                                                        \
    static_assert(ours::ours_name == static_cast<uint32_t>(system_name),                           \
                  #system_name " differs from the system's value")
VORNIK_SAME(wm_keydown, WM_KEYDOWN);
VORNIK_SAME(wm_keyup, WM_KEYUP);
VORNIK_SAME(wm_syskeydown, WM_SYSKEYDOWN);
VORNIK_SAME(wm_syskeyup, WM_SYSKEYUP);
VORNIK_SAME(wm_mousemove, WM_MOUSEMOVE);
VORNIK_SAME(wm_lbuttondown, WM_LBUTTONDOWN);
VORNIK_SAME(wm_lbuttonup, WM_LBUTTONUP);
VORNIK_SAME(wm_rbuttondown, WM_RBUTTONDOWN);
VORNIK_SAME(wm_rbuttonup, WM_RBUTTONUP);
VORNIK_SAME(wm_mbuttondown, WM_MBUTTONDOWN);
VORNIK_SAME(wm_mbuttonup, WM_MBUTTONUP);
VORNIK_SAME(wm_mousewheel, WM_MOUSEWHEEL);
VORNIK_SAME(wm_xbuttondown, WM_XBUTTONDOWN);
VORNIK_SAME(wm_xbuttonup, WM_XBUTTONUP);
VORNIK_SAME(wm_mousehwheel, WM_MOUSEHWHEEL);
VORNIK_SAME(wm_user, WM_USER);
VORNIK_SAME(llkhf_extended, LLKHF_EXTENDED);
VORNIK_SAME(llkhf_lower_il_injected, LLKHF_LOWER_IL_INJECTED);
VORNIK_SAME(llkhf_injected, LLKHF_INJECTED);
VORNIK_SAME(llkhf_altdown, LLKHF_ALTDOWN);
VORNIK_SAME(llkhf_up, LLKHF_UP);
VORNIK_SAME(llmhf_injected, LLMHF_INJECTED);
VORNIK_SAME(llmhf_lower_il_injected, LLMHF_LOWER_IL_INJECTED);
VORNIK_SAME(keyeventf_extendedkey, KEYEVENTF_EXTENDEDKEY);
VORNIK_SAME(keyeventf_keyup, KEYEVENTF_KEYUP);
VORNIK_SAME(keyeventf_unicode, KEYEVENTF_UNICODE);
VORNIK_SAME(keyeventf_scancode, KEYEVENTF_SCANCODE);
VORNIK_SAME(mouseeventf_move, MOUSEEVENTF_MOVE);
VORNIK_SAME(mouseeventf_leftdown, MOUSEEVENTF_LEFTDOWN);
VORNIK_SAME(mouseeventf_leftup, MOUSEEVENTF_LEFTUP);
VORNIK_SAME(mouseeventf_rightdown, MOUSEEVENTF_RIGHTDOWN);
VORNIK_SAME(mouseeventf_rightup, MOUSEEVENTF_RIGHTUP);
VORNIK_SAME(mouseeventf_middledown, MOUSEEVENTF_MIDDLEDOWN);
VORNIK_SAME(mouseeventf_middleup, MOUSEEVENTF_MIDDLEUP);
VORNIK_SAME(mouseeventf_xdown, MOUSEEVENTF_XDOWN);
VORNIK_SAME(mouseeventf_xup, MOUSEEVENTF_XUP);
VORNIK_SAME(mouseeventf_wheel, MOUSEEVENTF_WHEEL);
VORNIK_SAME(mouseeventf_hwheel, MOUSEEVENTF_HWHEEL);
VORNIK_SAME(xbutton1, XBUTTON1);
VORNIK_SAME(xbutton2, XBUTTON2);
VORNIK_SAME(wheel_delta, WHEEL_DELTA);
VORNIK_SAME(vk_lbutton, VK_LBUTTON);
VORNIK_SAME(vk_back, VK_BACK);
VORNIK_SAME(vk_tab, VK_TAB);
VORNIK_SAME(vk_return, VK_RETURN);
VORNIK_SAME(vk_shift, VK_SHIFT);
VORNIK_SAME(vk_control, VK_CONTROL);
VORNIK_SAME(vk_menu, VK_MENU);
VORNIK_SAME(vk_escape, VK_ESCAPE);
VORNIK_SAME(vk_space, VK_SPACE);
VORNIK_SAME(vk_f1, VK_F1);
VORNIK_SAME(vk_f12, VK_F12);
VORNIK_SAME(vk_lwin, VK_LWIN);
VORNIK_SAME(vk_rwin, VK_RWIN);
VORNIK_SAME(vk_lshift, VK_LSHIFT);
VORNIK_SAME(vk_rshift, VK_RSHIFT);
VORNIK_SAME(vk_lcontrol, VK_LCONTROL);
VORNIK_SAME(vk_rcontrol, VK_RCONTROL);
VORNIK_SAME(vk_lmenu, VK_LMENU);
VORNIK_SAME(vk_rmenu, VK_RMENU);
VORNIK_SAME(mapvk_vk_to_vsc, MAPVK_VK_TO_VSC);
#undef VORNIK_SAME

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

const wchar_t* wide(const char16_t* s) {
    return reinterpret_cast<const wchar_t*>(s);
}

const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValue[] = L"pellox_mouse";

// A hook procedure gets no context argument, so each installed hook owns one slot of a small
// fixed table, and each slot has a procedure of its own that knows its index. Hooks are
// installed, called and removed on one thread (the one that pumps its messages).
constexpr int kSlots = 4;

struct KeySlot {
    HHOOK hook = nullptr;
    plat::KeyHook callback = nullptr;
    void* context = nullptr;
};
struct MouseSlot {
    HHOOK hook = nullptr;
    plat::MouseHook callback = nullptr;
    void* context = nullptr;
};
KeySlot g_key_slots[kSlots];
MouseSlot g_mouse_slots[kSlots];

template <int N> LRESULT CALLBACK key_proc(int code, WPARAM wparam, LPARAM lparam) {
    const KeySlot slot = g_key_slots[N]; // a copy: the callback may remove its own hook
    if (code != HC_ACTION || !slot.callback) return CallNextHookEx(slot.hook, code, wparam, lparam);
    const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    const plat::KeyEvent event{static_cast<uint32_t>(wparam), static_cast<uint32_t>(k->vkCode),
                               static_cast<uint32_t>(k->scanCode), static_cast<uint32_t>(k->flags),
                               static_cast<uint32_t>(k->time)};
    if (slot.callback(slot.context, event) == plat::Verdict::withhold) return 1;
    return CallNextHookEx(slot.hook, code, wparam, lparam);
}

template <int N> LRESULT CALLBACK mouse_proc(int code, WPARAM wparam, LPARAM lparam) {
    const MouseSlot slot = g_mouse_slots[N];
    if (code != HC_ACTION || !slot.callback) return CallNextHookEx(slot.hook, code, wparam, lparam);
    const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
    const plat::MouseEvent event{static_cast<uint32_t>(wparam), static_cast<uint32_t>(m->mouseData),
                                 static_cast<uint32_t>(m->flags), static_cast<uint32_t>(m->time)};
    if (slot.callback(slot.context, event) == plat::Verdict::withhold) return 1;
    return CallNextHookEx(slot.hook, code, wparam, lparam);
}

const HOOKPROC kKeyProcs[kSlots] = {key_proc<0>, key_proc<1>, key_proc<2>, key_proc<3>};
const HOOKPROC kMouseProcs[kSlots] = {mouse_proc<0>, mouse_proc<1>, mouse_proc<2>, mouse_proc<3>};

template <typename Slot, typename Callback>
plat::HookHandle install(Slot (&slots)[kSlots], const HOOKPROC (&procs)[kSlots], int kind,
                         Callback callback, void* context) {
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = slots[i];
        if (slot.callback) continue;
        // Filled before the hook exists, so its first call finds it complete.
        slot.callback = callback;
        slot.context = context;
        slot.hook = SetWindowsHookExA(kind, procs[i], GetModuleHandleA(nullptr), 0);
        if (!slot.hook) {
            slot = Slot{};
            return 0;
        }
        return reinterpret_cast<plat::HookHandle>(slot.hook);
    }
    return 0; // every slot is taken
}

template <typename Slot> bool release(Slot (&slots)[kSlots], plat::HookHandle handle) {
    for (Slot& slot : slots) {
        if (!slot.callback || reinterpret_cast<plat::HookHandle>(slot.hook) != handle) continue;
        UnhookWindowsHookEx(slot.hook);
        slot = Slot{};
        return true;
    }
    return false;
}

// The Run key with the rights every autostart operation opens it with; null when it cannot
// be opened.
HKEY open_run_key() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Timers of this module. SetTimer without a window hands its procedure only the timer's id;
// timers run on the thread that started them, from its message loop, as do the hooks.
struct TimerSlot {
    UINT_PTR id;
    plat::TimerCallback callback;
    void* context;
};
std::vector<TimerSlot> g_timers;

void CALLBACK timer_proc(HWND, UINT, UINT_PTR id, DWORD) {
    for (const TimerSlot& t : g_timers) {
        if (t.id != id) continue;
        // The callback may stop timers, this one too.
        const plat::TimerCallback callback = t.callback;
        void* const context = t.context;
        callback(context);
        return;
    }
}

// Any object of this file: its address lies inside the library that links the backend.
const char module_anchor = 0;

// The clipboard: attempts to open it and the pause between them (about 200 ms in all).
constexpr int kClipboardAttempts = 10;
constexpr DWORD kClipboardRetryMs = 20;

constexpr DWORD kApartment = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE;

// The calling thread's apartment as this backend left it. The initialisation is kept until
// the thread ends, since a shell request may still be completing after ShellExecuteW has
// returned.
struct Apartment {
    int state = 0; // 0 not tried, 1 single-threaded, -1 another apartment
    ~Apartment() {
        if (state == 1) CoUninitialize();
    }
};

// Whether the calling thread is a single-threaded apartment, making it one on first use.
bool sta_ready() {
    static thread_local Apartment apartment;
    if (apartment.state == 0) {
        const HRESULT hr = CoInitializeEx(nullptr, kApartment);
        // S_FALSE: it already was one; that call still needs its CoUninitialize.
        apartment.state = SUCCEEDED(hr) ? 1 : -1;
    }
    return apartment.state == 1;
}

bool shell_call(const std::u16string& verb, const std::u16string& path) {
    const HINSTANCE result = ShellExecuteW(nullptr, wide(verb.c_str()), wide(path.c_str()), nullptr,
                                           nullptr, SW_SHOWNORMAL);
    // Values above 32 mean success.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

class Win32Desktop final : public plat::Desktop {
public:
    plat::HookHandle install_key_hook(plat::KeyHook hook, void* context) override {
        if (!hook) return 0;
        return install(g_key_slots, kKeyProcs, WH_KEYBOARD_LL, hook, context);
    }

    plat::HookHandle install_mouse_hook(plat::MouseHook hook, void* context) override {
        if (!hook) return 0;
        return install(g_mouse_slots, kMouseProcs, WH_MOUSE_LL, hook, context);
    }

    void remove_hook(plat::HookHandle handle) override {
        if (!handle) return;
        if (!release(g_key_slots, handle)) release(g_mouse_slots, handle);
    }

    bool send_key(const plat::KeyInput& input) override {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = input.vk;
        in.ki.wScan = input.scan;
        in.ki.dwFlags = input.flags;
        in.ki.time = input.time;
        in.ki.dwExtraInfo = 0;
        return SendInput(1, &in, sizeof(INPUT)) == 1;
    }

    bool send_mouse(const plat::MouseInput& input) override {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dx = 0;
        in.mi.dy = 0;
        in.mi.mouseData = input.mouse_data;
        in.mi.dwFlags = input.flags;
        in.mi.time = input.time;
        in.mi.dwExtraInfo = 0;
        return SendInput(1, &in, sizeof(INPUT)) == 1;
    }

    bool key_down(uint32_t vk) override {
        return (static_cast<unsigned short>(GetKeyState(static_cast<int>(vk))) & 0x8000) != 0;
    }

    bool async_key_down(uint32_t vk) override {
        return (static_cast<unsigned short>(GetAsyncKeyState(static_cast<int>(vk))) & 0x8000) != 0;
    }

    uint32_t vk_to_scan(uint32_t vk) override { return MapVirtualKeyA(vk, MAPVK_VK_TO_VSC); }

    plat::WindowHandle foreground_window() override {
        return reinterpret_cast<plat::WindowHandle>(GetForegroundWindow());
    }

    uint32_t window_process_id(plat::WindowHandle window) override {
        DWORD pid = 0;
        if (!GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &pid)) return 0;
        return pid;
    }

    bool process_image_path(uint32_t pid, char16_t* buffer, size_t capacity) override {
        if (!buffer || capacity == 0) return false;
        buffer[0] = 0;
        auto* out = reinterpret_cast<wchar_t*>(buffer);
        // At most capacity - 1 characters; the last element is always the terminator.
        const DWORD room = static_cast<DWORD>(capacity > 1 ? capacity - 1 : 1);

        // QueryFullProcessImageNameW needs only the limited query right, which the system
        // grants for more processes, and it works across the 32/64-bit line, where a 32-bit
        // process cannot read a 64-bit process's module list (Windows 7 and 8.1): without it
        // no profile would ever match a 64-bit game there.
        if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
            DWORD size = static_cast<DWORD>(capacity); // units, the terminator included
            const bool named = QueryFullProcessImageNameW(process, 0, out, &size) && size > 0;
            CloseHandle(process);
            if (named) {
                buffer[size < capacity ? size : capacity - 1] = 0;
                return true;
            }
            buffer[0] = 0;
        }

        // The module list, where the call above is missing or fails (Wine). It needs
        // PROCESS_VM_READ besides PROCESS_QUERY_INFORMATION; with the latter alone it fails
        // with access denied.
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
        if (!process) return false;
        if (K32GetModuleFileNameExW(process, nullptr, out, room) == 0) buffer[0] = 0;
        buffer[capacity - 1] = 0;
        CloseHandle(process);
        return true;
    }

    char16_t path_separator() const override { return u'\\'; }

    bool set_clipboard_text(const std::u16string& text) override {
        const size_t bytes = 2 * text.size() + 2;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (!block) return false;
        void* target = GlobalLock(block);
        if (!target) {
            GlobalFree(block);
            return false;
        }
        auto* units = static_cast<char16_t*>(target);
        text.copy(units, text.size());
        units[text.size()] = 0;
        GlobalUnlock(block);

        // Another program often holds the clipboard for a moment (a clipboard manager, a
        // remote session reading it): try again for a short while before giving up.
        bool opened = false;
        for (int attempt = 0; attempt < kClipboardAttempts && !opened; ++attempt) {
            if (attempt) Sleep(kClipboardRetryMs);
            opened = OpenClipboard(nullptr) != 0;
        }
        if (!opened) {
            GlobalFree(block);
            return false;
        }
        EmptyClipboard();
        // On success the clipboard owns the block.
        const bool placed = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        CloseClipboard();
        if (!placed) GlobalFree(block);
        return placed;
    }

    bool shell_execute(const std::u16string& verb, const std::u16string& path) override {
        // The shell may hand the request to extensions that are COM objects, so it must run on
        // a thread initialised as a single-threaded apartment. The calling thread (the
        // worker) becomes one for the rest of its life; a thread already in another apartment
        // (a script may have made it one) hands the call to a short-lived thread of its own.
        if (sta_ready()) return shell_call(verb, path);
        bool result = false;
        try {
            std::thread helper([&] {
                const HRESULT hr = CoInitializeEx(nullptr, kApartment);
                result = shell_call(verb, path);
                if (SUCCEEDED(hr)) CoUninitialize();
            });
            helper.join();
        } catch (const std::system_error&) {
            return false; // no thread to be had
        }
        return result;
    }

    plat::RegistryResult autostart_read(size_t max_bytes) override {
        HKEY key = open_run_key();
        if (!key) return plat::RegistryResult::unavailable;
        std::vector<BYTE> data(max_bytes > 0 ? max_bytes : 1, 0);
        DWORD size = static_cast<DWORD>(max_bytes);
        const LSTATUS status =
            RegQueryValueExW(key, kRunValue, nullptr, nullptr, data.data(), &size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? plat::RegistryResult::ok : plat::RegistryResult::failed;
    }

    plat::RegistryResult autostart_write(const char16_t* data, size_t bytes) override {
        HKEY key = open_run_key();
        if (!key) return plat::RegistryResult::unavailable;
        const LSTATUS status =
            RegSetValueExW(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                           static_cast<DWORD>(bytes));
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? plat::RegistryResult::ok : plat::RegistryResult::failed;
    }

    plat::RegistryResult autostart_delete() override {
        HKEY key = open_run_key();
        if (!key) return plat::RegistryResult::unavailable;
        const LSTATUS status = RegDeleteValueW(key, kRunValue);
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? plat::RegistryResult::ok : plat::RegistryResult::failed;
    }

    uint32_t tick_ms() override { return GetTickCount(); }

    void sleep_ms(uint32_t ms) override { Sleep(ms); }

    bool last_input_tick(uint32_t& tick) override {
        LASTINPUTINFO info{};
        info.cbSize = sizeof(info);
        if (!GetLastInputInfo(&info)) return false;
        tick = info.dwTime;
        return true;
    }

    plat::TimerHandle start_timer(uint32_t period_ms, plat::TimerCallback callback,
                                  void* context) override {
        if (!callback) return 0;
        const UINT_PTR id = SetTimer(nullptr, 0, period_ms, timer_proc);
        if (!id) return 0;
        g_timers.push_back({id, callback, context});
        return static_cast<plat::TimerHandle>(id);
    }

    void stop_timer(plat::TimerHandle timer) override {
        for (auto it = g_timers.begin(); it != g_timers.end(); ++it) {
            if (it->id != static_cast<UINT_PTR>(timer)) continue;
            KillTimer(nullptr, it->id);
            g_timers.erase(it);
            return;
        }
    }

    void debug_line(const char* utf8) override {
        // The lines are ASCII; a debugger (or DebugView) shows them.
        std::string line(utf8 ? utf8 : "");
        line += '\n';
        OutputDebugStringA(line.c_str());
    }

    void keep_module_loaded() override {
        // This backend is linked into the library itself, so its own address names the module.
        HMODULE module = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&module_anchor), &module);
    }
};

} // namespace

namespace plat {

Desktop& desktop() {
    static Win32Desktop instance;
    return instance;
}

const char* backend_name() {
    return "win32";
}

} // namespace plat
