// Checks engine.dll and capta.dll on a real Windows desktop (Wine on Xvfb in the test suite).
//
// The program owns one window that logs every key and button message it receives. It cannot
// make hardware input itself, so it asks its driver for it: a line "X <xdotool arguments>" on
// standard output. It never sleeps and hopes: after asking, it pumps its messages (which also
// runs the libraries' hooks) until the expected messages arrived or a generous timeout passed,
// and an unbound key or button sent last serves as the marker that everything sent before it
// has been delivered or withheld. Each check prints "PASS <name>" or "FAIL <name>: <detail>";
// "NOTE <text>" tells about the system underneath; "DONE" ends the run. The exit code is 1
// when a check failed.
//
// The engine's "open" action is pointed at vornik_shell_target.exe beside this program, which
// leaves a marker file when it starts.
//
// "--drive" runs every check with the stand-in python311.dll beside the program. The
// "--runtime ..." forms check how the engine finds a Python runtime (see runtime_checks).

#include "capta.h"
#include "engine.h"
#include "win_api.h"
#include "winvalues.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---- reporting and the driver ---------------------------------------------------------

int g_failures = 0;

void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool check(const char* name, bool ok, const std::string& detail = std::string()) {
    if (ok) {
        say("PASS %s", name);
    } else {
        ++g_failures;
        say("FAIL %s: %s", name, detail.empty() ? "not as expected" : detail.c_str());
    }
    return ok;
}

// Asks the driver for hardware input.
void xdo(const char* arguments) {
    say("X %s", arguments);
}

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// ---- the window and what it saw -----------------------------------------------------------

struct Seen {
    uint32_t message;
    uint32_t vk;      // key messages: wParam
    uint32_t scan;    // key messages: bits 16-23 of lParam
    uint32_t xbutton; // X button messages: high word of wParam
    bool extended;    // key messages: bit 24 of lParam
};

std::vector<Seen> g_seen;
w::Window g_window = nullptr;

bool is_key_message(uint32_t m) {
    return m == win::WM_KEYDOWN || m == win::WM_KEYUP || m == win::WM_SYSKEYDOWN ||
           m == win::WM_SYSKEYUP;
}

w::LResult __stdcall window_proc(w::Window window, uint32_t message, w::WParam wparam,
                                 w::LParam lparam) {
    if (is_key_message(message)) {
        const auto bits = static_cast<uint32_t>(lparam);
        g_seen.push_back({message, static_cast<uint32_t>(wparam), (bits >> 16) & 0xFF, 0,
                          ((bits >> 24) & 1) != 0});
        return 0;
    }
    switch (message) {
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONUP:
    case win::WM_MBUTTONDOWN:
    case win::WM_MBUTTONUP:
        g_seen.push_back({message, 0, 0, 0, false});
        return 0;
    case win::WM_XBUTTONDOWN:
    case win::WM_XBUTTONUP:
        g_seen.push_back({message, 0, 0, static_cast<uint32_t>((wparam >> 16) & 0xFFFF), false});
        return 1;
    default:
        return w::DefWindowProcW(window, message, wparam, lparam);
    }
}

// Dispatches messages (and with them the hooks) until done() holds or timeout_ms passed.
bool pump_until(const std::function<bool()>& done, uint32_t timeout_ms) {
    const uint32_t start = w::GetTickCount();
    for (;;) {
        w::Message msg{};
        while (w::PeekMessageW(&msg, nullptr, 0, 0, w::kPeekRemove)) {
            w::TranslateMessage(&msg);
            w::DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (w::GetTickCount() - start > timeout_ms) return false;
        w::MsgWaitForMultipleObjects(0, nullptr, 0, 20, w::kQueueAllInput);
    }
}

// Messages seen from index `from` on.
struct Since {
    size_t from;

    bool key(uint32_t message, uint32_t scan) const {
        for (size_t i = from; i < g_seen.size(); ++i)
            if (g_seen[i].message == message && g_seen[i].scan == scan) return true;
        return false;
    }
    bool key_vk(uint32_t message, uint32_t vk) const {
        for (size_t i = from; i < g_seen.size(); ++i)
            if (g_seen[i].message == message && g_seen[i].vk == vk) return true;
        return false;
    }
    // Every message of vk, and at least one of each of down and up, with the extended bit.
    bool extended_press_and_release(uint32_t vk) const {
        bool down = false, up = false;
        for (size_t i = from; i < g_seen.size(); ++i) {
            const Seen& e = g_seen[i];
            if (e.vk != vk || !is_key_message(e.message)) continue;
            if (!e.extended) return false;
            (e.message == win::WM_KEYDOWN || e.message == win::WM_SYSKEYDOWN ? down : up) = true;
        }
        return down && up;
    }
    bool any_key_scan(uint32_t scan) const {
        return key(win::WM_KEYDOWN, scan) || key(win::WM_KEYUP, scan) ||
               key(win::WM_SYSKEYDOWN, scan) || key(win::WM_SYSKEYUP, scan);
    }
    bool typed(uint32_t scan) const {
        return key(win::WM_KEYDOWN, scan) && key(win::WM_KEYUP, scan);
    }
    bool xbutton(uint32_t message, uint32_t button) const {
        for (size_t i = from; i < g_seen.size(); ++i)
            if (g_seen[i].message == message && g_seen[i].xbutton == button) return true;
        return false;
    }
    bool clicked_x(uint32_t button) const {
        return xbutton(win::WM_XBUTTONDOWN, button) && xbutton(win::WM_XBUTTONUP, button);
    }
    // The key messages as "down/up vk scan" items, for failure details.
    std::string describe() const {
        std::string out;
        for (size_t i = from; i < g_seen.size(); ++i) {
            const Seen& s = g_seen[i];
            char item[64];
            if (is_key_message(s.message))
                std::snprintf(
                    item, sizeof item, "[%s vk=%s scan=%s%s]",
                    s.message == win::WM_KEYDOWN || s.message == win::WM_SYSKEYDOWN ? "down" : "up",
                    hex(s.vk).c_str(), hex(s.scan).c_str(), s.extended ? " ext" : "");
            else
                std::snprintf(item, sizeof item, "[msg=%s x=%u]", hex(s.message).c_str(),
                              s.xbutton);
            out += item;
        }
        return out.empty() ? "nothing" : out;
    }
};

Since now() {
    return Since{g_seen.size()};
}

// Scan codes of the keys the checks type (set 1, US layout).
constexpr uint32_t kScanA = 0x1E, kScanB = 0x30, kScanC = 0x2E, kScanD = 0x20, kScanE = 0x12,
                   kScanF = 0x21, kScanG = 0x22, kScanH = 0x23, kScanI = 0x17, kScanJ = 0x24,
                   kScanK = 0x25, kScanL = 0x26, kScanX = 0x2D;

// An unbound key typed last: once it has arrived, everything typed before it has been
// delivered or withheld.
bool marker_key(Since since) {
    xdo("key b");
    return pump_until([&] { return since.typed(kScanB); }, 15000);
}

bool create_window() {
    w::WindowClass wc{};
    wc.proc = window_proc;
    wc.instance = w::GetModuleHandleW(nullptr);
    wc.class_name = L"vornik_wintest";
    if (!w::RegisterClassW(&wc)) return false;
    g_window = w::CreateWindowExW(0, wc.class_name, L"vornik-wintest",
                                  w::kStyleOverlappedWindow | w::kStyleVisible, 0, 0, 480, 360,
                                  nullptr, nullptr, wc.instance, nullptr);
    if (!g_window) return false;
    w::ShowWindow(g_window, w::kShowNormal);
    w::SetForegroundWindow(g_window);
    w::SetFocus(g_window);
    return true;
}

// The window must hold the keyboard focus before anything is typed; the first marker key may
// go astray while the display is still settling, so focus and try again a few times.
bool focus_window() {
    bool ready = false;
    Since first = now();
    for (int attempt = 0; attempt < 5 && !ready; ++attempt) {
        say("FOCUS vornik-wintest");
        xdo("mousemove 240 180");
        const Since s = now();
        xdo("key b");
        ready = pump_until([&] { return s.typed(kScanB); }, 4000);
    }
    return check("typed input reaches the focused window", ready, "saw " + first.describe());
}

// ---- files next to the program -------------------------------------------------------------

std::wstring program_path() {
    std::wstring path(4096, L'\0');
    const uint32_t n = w::GetModuleFileNameW(nullptr, &path[0], 4095);
    path.resize(n);
    return path;
}

// The program that the run action opens, and the file it leaves when it has been started.
std::wstring shell_target_path() {
    std::wstring path = program_path();
    path.resize(path.find_last_of(L'\\') + 1);
    return path + L"vornik_shell_target.exe";
}

std::wstring opened_marker_path() {
    return shell_target_path() + L".opened";
}

bool file_exists(const std::wstring& path) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

std::string read_file(const char* path) {
    std::string text;
    FILE* f = std::fopen(path, "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// The stand-in python311.dll appends one line per call to this file in the working folder.
constexpr const char* kPythonLog = "python311-standin.log";

// ---- engine tables -------------------------------------------------------------------------

class Tables {
public:
    ~Tables() {
        for (void* r : records_) std::free(r);
    }

    engine_profile* profile(int32_t fallback) {
        auto* p = alloc<engine_profile>();
        p->fallback = fallback;
        engine_profile** tail = &head_;
        while (*tail) tail = &(*tail)->next;
        *tail = p;
        return p;
    }
    engine_binding* binding(engine_profile* p, uint32_t code, int32_t action) {
        auto* b = alloc<engine_binding>();
        b->code = code;
        b->action = action;
        engine_binding** tail = &p->bindings;
        while (*tail) tail = &(*tail)->next;
        *tail = b;
        return b;
    }
    void step(engine_binding* b, uint32_t code, uint32_t delay) {
        auto* s = alloc<macro_step>();
        s->code = code;
        s->delay = delay;
        macro_step** tail = &b->steps;
        while (*tail) tail = &(*tail)->next;
        *tail = s;
    }
    static void set_exe(engine_profile* p, const std::wstring& exe) {
        for (size_t i = 0; i < exe.size() && i + 1 < ENGINE_EXE_LEN; ++i) p->exe[i] = exe[i];
    }
    static void set_file(engine_binding* b, const std::wstring& file) {
        for (size_t i = 0; i < file.size() && i + 1 < ENGINE_FILE_LEN; ++i) b->file[i] = file[i];
    }
    static void set_paste(engine_binding* b, const char16_t* text) {
        for (size_t i = 0; text[i] && i < ENGINE_PASTE_UNITS; ++i)
            std::memcpy(b->text + 2 * i, &text[i], 2);
    }
    static void set_script(engine_binding* b, const char* utf8) {
        std::strncpy(reinterpret_cast<char*>(b->text), utf8, ENGINE_SCRIPT_BYTES);
    }
    engine_profile* head() const { return head_; }

private:
    template <typename T> T* alloc() {
        T* r = static_cast<T*>(std::calloc(1, sizeof(T)));
        if (!r) std::abort();
        records_.push_back(r);
        return r;
    }
    engine_profile* head_ = nullptr;
    std::vector<void*> records_;
};

// ---- the libraries -------------------------------------------------------------------------

struct Library {
    w::Module module = nullptr;
    explicit Library(const wchar_t* name) : module(w::LoadLibraryW(name)) {}
    template <typename Fn> Fn get(const char* name) const {
        return module ? reinterpret_cast<Fn>(w::GetProcAddress(module, name)) : nullptr;
    }
};

// The windows messages of the paste action's Ctrl+V, in order.
bool saw_ctrl_v(Since s) {
    size_t i = s.from;
    const auto next = [&](uint32_t message, uint32_t vk) {
        for (; i < g_seen.size(); ++i)
            if (g_seen[i].message == message && g_seen[i].vk == vk) return true;
        return false;
    };
    return next(win::WM_KEYDOWN, win::VK_CONTROL) && next(win::WM_KEYDOWN, win::VK_V) &&
           next(win::WM_KEYUP, win::VK_V) && next(win::WM_KEYUP, win::VK_CONTROL);
}

// Set by a keyboard hook of our own once the engine's hooks are about to get a D press.
bool g_d_pressed = false;

w::LResult __stdcall watch_d(int32_t code, w::WParam wparam, w::LParam lparam) {
    const auto* e = reinterpret_cast<const w::KeyboardEvent*>(lparam);
    if (code == 0 && wparam == win::WM_KEYDOWN && e->scan == kScanD) g_d_pressed = true;
    return w::CallNextHookEx(nullptr, code, wparam, lparam);
}

std::u16string clipboard_text() {
    std::u16string text;
    if (!w::OpenClipboard(nullptr)) return text;
    if (w::Handle data = w::GetClipboardData(w::kClipboardUnicodeText)) {
        if (const auto* units = static_cast<const char16_t*>(w::GlobalLock(data))) {
            text = units;
            w::GlobalUnlock(data);
        }
    }
    w::CloseClipboard();
    return text;
}

// The macro of the bound key: left Shift + C pressed and released, left Shift let go, G
// pressed and released (G is bound too: the engine's own playback must pass its hooks), then
// an X button 2 click. Keys of a macro are sent by scan code. Wine leaves the virtual key of
// such input 0 where Windows derives it from the scan code, so C and G are recognised by
// their scan code and either virtual key is accepted.
struct Expected {
    uint32_t message;
    enum { by_vk, by_scan, by_xbutton } kind;
    uint32_t value;
    uint32_t windows_vk; // by_scan: the virtual key Windows gives the key
};

bool saw_macro(Since s, std::string* failure, std::string* note) {
    const Expected expected[] = {
        {win::WM_KEYDOWN, Expected::by_vk, win::VK_SHIFT, 0},
        {win::WM_KEYDOWN, Expected::by_scan, kScanC, 'C'},
        {win::WM_KEYUP, Expected::by_scan, kScanC, 'C'},
        {win::WM_KEYUP, Expected::by_vk, win::VK_SHIFT, 0},
        {win::WM_KEYDOWN, Expected::by_scan, kScanG, 'G'},
        {win::WM_KEYUP, Expected::by_scan, kScanG, 'G'},
        {win::WM_XBUTTONDOWN, Expected::by_xbutton, win::XBUTTON2, 0},
        {win::WM_XBUTTONUP, Expected::by_xbutton, win::XBUTTON2, 0},
    };
    size_t i = s.from;
    bool vk_zero = false;
    for (const Expected& x : expected) {
        for (; i < g_seen.size(); ++i) {
            const Seen& e = g_seen[i];
            if (e.message != x.message) continue;
            if (x.kind == Expected::by_vk && e.vk == x.value) break;
            if (x.kind == Expected::by_xbutton && e.xbutton == x.value) break;
            if (x.kind == Expected::by_scan && e.scan == x.value) {
                if (e.vk != x.windows_vk && e.vk != 0 && failure)
                    *failure = "scan " + hex(x.value) + " arrived with virtual key " + hex(e.vk);
                if (e.vk == 0) vk_zero = true;
                break;
            }
        }
        if (i == g_seen.size()) return false;
        ++i;
    }
    if (note)
        *note = vk_zero ? "keys sent by scan code arrived with virtual key 0 (Wine does not derive "
                          "it from the scan code); matched by scan code"
                        : "keys sent by scan code arrived with their virtual keys";
    return true;
}

void engine_checks(const Library& engine) {
    const auto start = engine.get<start_engine_fn>("start_engine");
    const auto stop = engine.get<stop_engine_fn>("stop_engine");
    if (!check("engine exports start_engine and stop_engine", start && stop)) return;

    Tables tables;
    engine_profile* profile = tables.profile(1);
    engine_binding* macro = tables.binding(profile, kScanA, ENGINE_ACTION_MACRO);
    const uint32_t lshift = 1u << 18;
    tables.step(macro, lshift | kScanC, 0);
    tables.step(macro, 0x1000000u | lshift | kScanC, 0);
    tables.step(macro, kScanG, 0);
    tables.step(macro, 0x1000000u | kScanG, 0);
    tables.step(macro, 0x20D, 0);
    tables.step(macro, 0x100020D, 0);
    tables.binding(profile, kScanG, 0); // bound, but only the macro presses it
    Tables::set_paste(tables.binding(profile, kScanD, ENGINE_ACTION_PASTE), u"v\u00f6rnik \u2713");
    Tables::set_script(tables.binding(profile, kScanE, ENGINE_ACTION_SCRIPT), "print('wine')");
    Tables::set_file(tables.binding(profile, kScanF, ENGINE_ACTION_RUN), shell_target_path());
    tables.binding(profile, 0x20C, 0); // X button 1: captured, does nothing
    // I plays right Ctrl + L: right Ctrl must go out as an extended key, or Windows takes it
    // for left Ctrl.
    engine_binding* right_ctrl = tables.binding(profile, kScanI, ENGINE_ACTION_MACRO);
    const uint32_t rctrl = 1u << 17;
    tables.step(right_ctrl, rctrl | kScanL, 0);
    tables.step(right_ctrl, 0x1000000u | rctrl | kScanL, 0);
    tables.binding(profile, (1u << 16) | kScanK, 0); // left Ctrl + K: captured, does nothing

    const int32_t started = start(tables.head());
    check("start_engine installs the hooks", started != 0 && started != 1,
          "result " + std::to_string(started));
    check("start_engine on a running engine returns 1", start(tables.head()) == 1);

    {
        const Since s = now();
        xdo("key a");
        const bool marker = marker_key(s);
        check("unbound key reaches the window", marker, "saw " + s.describe());
        check("bound key is withheld from the window", marker && !s.any_key_scan(kScanA),
              "saw " + s.describe());
        const bool played = pump_until([&] { return saw_macro(s, nullptr, nullptr); }, 10000);
        std::string failure, note;
        saw_macro(s, &failure, &note);
        check("bound key plays its macro into the window, through the engine's own hooks",
              played && failure.empty(),
              failure.empty() ? "saw " + s.describe() : failure + "; saw " + s.describe());
        if (played) say("NOTE %s", note.c_str());
    }
    {
        const Since s = now();
        xdo("click 8");
        xdo("click 9");
        const bool marker = pump_until([&] { return s.clicked_x(win::XBUTTON2); }, 15000);
        check("unbound X button 2 reaches the window", marker, "saw " + s.describe());
        check("bound X button 1 is withheld from the window",
              marker && !s.xbutton(win::WM_XBUTTONDOWN, win::XBUTTON1) &&
                  !s.xbutton(win::WM_XBUTTONUP, win::XBUTTON1),
              "saw " + s.describe());
    }
    {
        const Since s = now();
        xdo("key i");
        const bool played = pump_until(
            [&] {
                return s.key(win::WM_KEYUP, kScanL) && s.key_vk(win::WM_KEYUP, win::VK_CONTROL);
            },
            10000);
        check("a macro's right Ctrl is sent as an extended key",
              played && s.extended_press_and_release(win::VK_CONTROL), "saw " + s.describe());
    }
    {
        // The tracked modifiers follow the system's key state: a held left Ctrl stays held.
        const Since s = now();
        xdo("keydown Control_L key k keyup Control_L");
        const bool marker = marker_key(s);
        check("a key bound with left Ctrl is withheld while left Ctrl is held",
              marker && s.key_vk(win::WM_KEYUP, win::VK_CONTROL) && !s.any_key_scan(kScanK),
              "saw " + s.describe());
    }
    {
        const Since s = now();
        xdo("key d");
        const bool pasted = pump_until([&] { return saw_ctrl_v(s); }, 10000);
        check("paste action sends Ctrl+V", pasted, "saw " + s.describe());
        const std::u16string text = clipboard_text();
        check("paste action puts its text on the clipboard", text == u"v\u00f6rnik \u2713",
              "clipboard holds " + std::to_string(text.size()) + " units");
        check("paste action's trigger is withheld", !s.any_key_scan(kScanD), "saw " + s.describe());
    }
    {
        // Another program holding the clipboard for a moment does not make the paste fail:
        // this thread holds it while the engine's worker tries, and lets go 30 ms later.
        g_d_pressed = false;
        const w::Handle watch = w::SetWindowsHookExW(w::kKeyboardLowLevelHook, watch_d,
                                                     w::GetModuleHandleW(nullptr), 0);
        const bool held = w::OpenClipboard(g_window) != 0;
        const Since s = now();
        xdo("key d");
        const bool pressed = pump_until([] { return g_d_pressed; }, 15000);
        const uint32_t start = w::GetTickCount();
        pump_until([&] { return w::GetTickCount() - start >= 30; }, 1000);
        if (held) w::CloseClipboard();
        if (watch) w::UnhookWindowsHookEx(watch);
        const bool pasted = pump_until([&] { return saw_ctrl_v(s); }, 10000);
        check("paste waits for a clipboard that another program holds for a moment",
              watch && held && pressed && pasted,
              std::string(held ? "" : "could not hold the clipboard; ") + "saw " + s.describe());
    }
    {
        std::remove(kPythonLog);
        xdo("key e");
        const bool ran = pump_until(
            [] { return read_file(kPythonLog).find("run ") != std::string::npos; }, 10000);
        const std::string log = read_file(kPythonLog);
        // The first script starts the library's one interpreter; it is kept, not finalised.
        check("script action starts the interpreter and runs its text",
              ran && log == "init\nrun print('wine')\n", "python311 log: " + log);
    }
    {
        std::wstring marker = opened_marker_path();
        _wremove(marker.c_str());
        xdo("key f");
        check("run action opens its file through the shell",
              pump_until([&] { return file_exists(marker); }, 30000));
    }

    {
        // The mouse hook removed behind the engine's back, as Windows removes a hook that
        // overran its time-out: X button 1 reaches the window until the engine's watchdog
        // (a timer on this thread) notices input its hooks never saw and installs them again.
        w::UnhookWindowsHookEx(reinterpret_cast<w::Handle>(static_cast<intptr_t>(started)));
        const Since lost = now();
        xdo("click 8");
        xdo("click 9");
        const bool marker = pump_until([&] { return lost.clicked_x(win::XBUTTON2); }, 15000);
        check("a removed mouse hook lets X button 1 through",
              marker && lost.xbutton(win::WM_XBUTTONDOWN, win::XBUTTON1), "saw " + lost.describe());
        bool again = false;
        std::string seen;
        for (int round = 0; round < 40 && !again; ++round) {
            const Since s = now();
            xdo("click 8");
            xdo("click 9");
            if (!pump_until([&] { return s.clicked_x(win::XBUTTON2); }, 15000)) break;
            again = !s.xbutton(win::WM_XBUTTONDOWN, win::XBUTTON1) &&
                    !s.xbutton(win::WM_XBUTTONUP, win::XBUTTON1);
            seen = s.describe();
        }
        check("the engine installs a removed mouse hook again", again, "last saw " + seen);
    }

    stop();
    {
        const Since s = now();
        xdo("key a");
        xdo("click 8");
        const bool both =
            pump_until([&] { return s.typed(kScanA) && s.clicked_x(win::XBUTTON1); }, 15000);
        check("stop_engine removes the hooks", both, "saw " + s.describe());
    }

    // The foreground program's path comes from QueryFullProcessImageNameW, which needs only
    // the limited query right; the module list is read only where that call fails.
    {
        wchar_t name[1024] = {};
        uint32_t size = 1024;
        bool named = false;
        if (w::Handle self =
                w::OpenProcess(w::kProcessQueryLimitedInformation, 0, w::GetCurrentProcessId())) {
            named = w::QueryFullProcessImageNameW(self, 0, name, &size) != 0;
            w::CloseHandle(self);
        }
        const std::wstring path(name);
        const std::wstring suffix = L"\\vornik_wintest.exe";
        const bool ours = path.size() > suffix.size() &&
                          _wcsicmp(path.c_str() + path.size() - suffix.size(), suffix.c_str()) == 0;
        check("QueryFullProcessImageNameW with the limited query right names the test program",
              named && ours, "got " + std::to_string(path.size()) + " units");
    }

    // The current profile follows the foreground window's program: this one, named in upper
    // case by an application profile, wins over the fallback profile.
    Tables by_program;
    by_program.binding(by_program.profile(1), kScanJ, 0);
    engine_profile* ours = by_program.profile(0);
    Tables::set_exe(ours, L"VORNIK_WINTEST.EXE");
    by_program.binding(ours, kScanH, 0);
    const int32_t restarted = start(by_program.head());
    check("start_engine after a stop installs the hooks again", restarted != 0 && restarted != 1);
    {
        const Since s = now();
        xdo("key h");
        xdo("key j");
        const bool marker = marker_key(s);
        check("the foreground program's profile is current",
              marker && !s.any_key_scan(kScanH) && s.typed(kScanJ), "saw " + s.describe());
    }
    stop();
}

// ---- recorder -----------------------------------------------------------------------------

std::vector<uint32_t> g_reports;
void* g_report_context = nullptr;

void __cdecl on_report(uint32_t report, void* context) {
    g_reports.push_back(report);
    g_report_context = context;
}

bool has_report(uint32_t value) {
    for (uint32_t r : g_reports)
        if (r == value) return true;
    return false;
}

std::string describe_reports() {
    std::string out;
    for (uint32_t r : g_reports) out += hex(r) + " ";
    return out.empty() ? "none" : out;
}

// The event reports without the delay reports.
std::vector<uint32_t> events_reported() {
    std::vector<uint32_t> out;
    for (uint32_t r : g_reports)
        if (!(r & 0x80000000u)) out.push_back(r);
    return out;
}

void recorder_checks(const Library& capta) {
    const auto set = capta.get<set_hook_fn>("set_hook");
    const auto remove = capta.get<remove_hook_fn>("remove_hook");
    if (!check("capta exports set_hook and remove_hook", set && remove)) return;

    int context_tag = 0;
    {
        g_reports.clear();
        const Since s = now();
        check("set_hook installs the hooks", set(1, on_report, &context_tag) != 0);
        xdo("key x");
        // Explicit order: left Ctrl down, X down and up, left Ctrl up.
        xdo("keydown Control_L key x keyup Control_L");
        xdo("click 9");
        xdo("key F12");
        const bool ended = pump_until([] { return has_report(0); }, 15000);
        check("F12 ends the recording with report 0", ended, "reports " + describe_reports());
        const std::vector<uint32_t> events = events_reported();
        const std::vector<uint32_t> expected = {
            kScanX, 0x1000000u | kScanX, 0x10000u | kScanX, 0x1010000u | kScanX, 0x20D, 0x100020D,
            0};
        check("typed keys and buttons are reported in order, modifiers as bits", events == expected,
              "reports " + describe_reports());
        bool delays_ok = !g_reports.empty() && !(g_reports.front() & 0x80000000u);
        for (size_t i = 0; i + 1 < g_reports.size(); ++i)
            if ((g_reports[i] & 0x80000000u) &&
                (g_reports[i + 1] & 0x80000000u || g_reports[i + 1] == 0))
                delays_ok = false;
        check("delay reports only come between two events", delays_ok,
              "reports " + describe_reports());
        check("reports carry the context", g_report_context == &context_tag);
        const bool marker = marker_key(s);
        check("after F12 input reaches the window again", marker, "saw " + s.describe());
        check("recorded input is withheld from the window",
              !s.any_key_scan(kScanX) && !s.key_vk(win::WM_KEYDOWN, win::VK_CONTROL) &&
                  !s.xbutton(win::WM_XBUTTONDOWN, win::XBUTTON2),
              "saw " + s.describe());
    }
    {
        // The mouse hook removed behind the recorder's back: clicks reach the window until the
        // recorder's watchdog installs the hooks again, and then they are recorded.
        g_reports.clear();
        const int32_t mouse = set(0, on_report, &context_tag);
        w::UnhookWindowsHookEx(reinterpret_cast<w::Handle>(static_cast<intptr_t>(mouse)));
        bool again = false;
        for (int round = 0; round < 40 && !again; ++round) {
            const Since s = now();
            xdo("click 9");
            if (!pump_until([&] { return s.clicked_x(win::XBUTTON2) || has_report(0x20D); }, 15000))
                break;
            again = has_report(0x20D);
        }
        check("the recorder installs a removed mouse hook again", again,
              "reports " + describe_reports());
        remove();
    }
    {
        g_reports.clear();
        const Since s = now();
        set(0, on_report, &context_tag);
        xdo("key x");
        const bool got = pump_until([] { return has_report(0x1000000u | kScanX); }, 15000);
        check("without delays only events are reported",
              got && g_reports == std::vector<uint32_t>{kScanX, 0x1000000u | kScanX},
              "reports " + describe_reports());
        remove();
        check("remove_hook ends the recording", marker_key(s), "saw " + s.describe());
    }
}

// ---- autostart and script check ---------------------------------------------------------------

const wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValue[] = L"pellox_mouse";

struct RunValue {
    bool exists = false;
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

RunValue read_run_value() {
    RunValue v;
    w::RegKey key = nullptr;
    if (w::RegOpenKeyExW(w::current_user_root(), kRunKey, 0, w::kKeyQueryValue, &key) != w::kOk)
        return v;
    uint32_t size = 0;
    if (w::RegQueryValueExW(key, kRunValue, nullptr, &v.type, nullptr, &size) == w::kOk) {
        v.data.resize(size);
        v.exists =
            w::RegQueryValueExW(key, kRunValue, nullptr, &v.type, v.data.data(), &size) == w::kOk;
    }
    w::RegCloseKey(key);
    return v;
}

bool write_run_value(uint32_t type, const std::vector<uint8_t>& data) {
    w::RegKey key = nullptr;
    if (w::RegOpenKeyExW(w::current_user_root(), kRunKey, 0, w::kKeySetValue, &key) != w::kOk)
        return false;
    const bool ok = w::RegSetValueExW(key, kRunValue, 0, type, data.data(),
                                      static_cast<uint32_t>(data.size())) == w::kOk;
    w::RegCloseKey(key);
    return ok;
}

void delete_run_value() {
    w::RegKey key = nullptr;
    if (w::RegOpenKeyExW(w::current_user_root(), kRunKey, 0, w::kKeySetValue, &key) != w::kOk)
        return;
    w::RegDeleteValueW(key, kRunValue);
    w::RegCloseKey(key);
}

// The registry data set_run must store for a command line: its UTF-16 units, the terminator
// and one more zero unit.
std::vector<uint8_t> stored_form(const std::u16string& text) {
    std::vector<uint8_t> data((text.size() + 2) * 2, 0);
    std::memcpy(data.data(), text.data(), text.size() * 2);
    return data;
}

void autostart_checks(const Library& engine) {
    const auto get_run = engine.get<get_run_fn>("get_run");
    const auto set_run = engine.get<set_run_fn>("set_run");
    if (!check("engine exports get_run and set_run", get_run && set_run)) return;

    delete_run_value();
    check("set_run(null) without a value fails", set_run(nullptr) == -1);
    check("get_run without a value returns 0", get_run() == 0);

    const char* command = "\"C:\\Program Files\\v\xc3\xb6rnik\\vornik.exe\" /min \xd0\xbf\xd1\x83"
                          "\xd1\x81\xd0\xba \xe2\x82\xac \xf0\x9f\x96\xb1";
    const std::u16string expected = u"\"C:\\Program Files\\v\u00f6rnik\\vornik.exe\" /min "
                                    u"\u043f\u0443\u0441\u043a \u20ac \U0001F5B1";
    check("set_run stores a command line", set_run(command) == 0);
    RunValue v = read_run_value();
    check("the Run value holds the command line as UTF-16, non-ASCII included",
          v.exists && v.type == w::kRegString && v.data == stored_form(expected),
          v.exists
              ? "type " + std::to_string(v.type) + ", " + std::to_string(v.data.size()) + " bytes"
              : std::string("no value"));
    check("get_run sees the value", get_run() == 1);

    check("set_run with an empty text stores an empty string", set_run("") == 0);
    v = read_run_value();
    check("the empty command line is stored as two zero units",
          v.exists && v.type == w::kRegString && v.data == stored_form(u""));
    check("get_run sees the empty value", get_run() == 1);

    write_run_value(w::kRegNumber, {1, 0, 0, 0});
    check("get_run accepts a value of another type", get_run() == 1);
    write_run_value(w::kRegString, std::vector<uint8_t>(4094, 'a'));
    check("get_run counts a value longer than 4092 bytes as absent", get_run() == 0);

    check("set_run(null) deletes the value", set_run(nullptr) == 0 && !read_run_value().exists);
    check("get_run after the deletion returns 0", get_run() == 0);
}

void script_checks(const Library& engine) {
    const auto check_script = engine.get<check_script_fn>("check_script");
    if (!check("engine exports check_script", check_script != nullptr)) return;
    std::remove(kPythonLog);
    check("check_script of a good script returns 0", check_script("print(1)") == 0);
    check("check_script of a failing script returns -1", check_script("raise ValueError") == -1);
    const std::string log = read_file(kPythonLog);
    // The checks run in the interpreter that the script action started (if it did not, the
    // first check starts it); none starts a second one or finalises it.
    const std::string runs = "run print(1)\nrun raise ValueError\n";
    check("checks share the library's one interpreter", log == runs || log == "init\n" + runs,
          "python311 log: " + log);
}

// ---- the Python runtime, found when a script needs it --------------------------------------

const wchar_t kInstallPathKey[] = L"Software\\Python\\PythonCore\\3.11-32\\InstallPath";

// Registers folder as the user's 32-bit Python 3.11, as Python's installer does.
bool register_python(const std::wstring& folder) {
    w::RegKey key = nullptr;
    if (w::RegCreateKeyExW(w::current_user_root(), kInstallPathKey, 0, nullptr, 0, w::kKeySetValue,
                           nullptr, &key, nullptr) != w::kOk)
        return false;
    const bool ok = w::RegSetValueExW(key, nullptr, 0, w::kRegString,
                                      reinterpret_cast<const uint8_t*>(folder.c_str()),
                                      static_cast<uint32_t>((folder.size() + 1) * 2)) == w::kOk;
    w::RegCloseKey(key);
    return ok;
}

std::wstring folder_of(std::wstring path) {
    const size_t slash = path.find_last_of(L"\\/");
    path.resize(slash == std::wstring::npos ? 0 : slash);
    return path;
}

std::string ascii(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The file the process loaded as python311.dll, empty when it loaded none.
std::wstring loaded_runtime() {
    w::Module module = w::GetModuleHandleW(L"python311.dll");
    if (!module) return {};
    std::wstring path(4096, L'\0');
    path.resize(w::GetModuleFileNameW(module, &path[0], 4095));
    return path;
}

// No runtime anywhere: every action but a script's works, the script action is skipped and
// the actions after it run, the stop is as quick as ever, and check_script fails.
void no_runtime_checks(const Library& engine) {
    const auto start = engine.get<start_engine_fn>("start_engine");
    const auto stop = engine.get<stop_engine_fn>("stop_engine");
    const auto check_script = engine.get<check_script_fn>("check_script");
    if (!check("engine exports its entry points", start && stop && check_script)) return;
    Tables tables;
    engine_profile* profile = tables.profile(1);
    Tables::set_paste(tables.binding(profile, kScanD, ENGINE_ACTION_PASTE), u"no python");
    Tables::set_script(tables.binding(profile, kScanE, ENGINE_ACTION_SCRIPT), "print('wine')");
    Tables::set_file(tables.binding(profile, kScanF, ENGINE_ACTION_RUN), shell_target_path());
    const int32_t started = start(tables.head());
    check("start_engine installs the hooks without a Python runtime", started != 0 && started != 1,
          "result " + std::to_string(started));
    {
        const Since s = now();
        xdo("key e");
        xdo("key d");
        const bool pasted = pump_until([&] { return saw_ctrl_v(s); }, 10000);
        check("the paste after a skipped script action is carried out",
              pasted && clipboard_text() == u"no python", "saw " + s.describe());
        check("the script action's trigger is still withheld", !s.any_key_scan(kScanE),
              "saw " + s.describe());
    }
    {
        std::wstring marker = opened_marker_path();
        _wremove(marker.c_str());
        xdo("key f");
        check("run action opens its file without a Python runtime",
              pump_until([&] { return file_exists(marker); }, 30000));
    }
    const uint32_t before = w::GetTickCount();
    stop();
    const uint32_t took = w::GetTickCount() - before;
    check("stop_engine returns at once", took < 1500, std::to_string(took) + " ms");
    check("check_script says there is no runtime",
          check_script("print(1)") == ENGINE_SCRIPT_NO_RUNTIME &&
              check_script("print(2)") == ENGINE_SCRIPT_NO_RUNTIME);
    check("no python311.dll was loaded", loaded_runtime().empty(), ascii(loaded_runtime()));
}

// The stand-in is found beside the program or through the user's registered Python in
// registered: check_script runs in it, and a registered one is the interpreter's home.
void found_runtime_checks(const Library& engine, const std::wstring& registered, bool beside) {
    const auto check_script = engine.get<check_script_fn>("check_script");
    if (!check("engine exports check_script", check_script != nullptr)) return;
    std::remove(kPythonLog);
    check("check_script runs in the runtime found", check_script("print(1)") == 0);
    const std::wstring expected = beside ? folder_of(program_path()) : registered;
    const std::string loaded = ascii(folder_of(loaded_runtime()));
    check(beside ? "the runtime beside the program wins over the registered one"
                 : "the runtime is found through the user's registered Python 3.11 (32-bit)",
          lower(loaded) == lower(ascii(expected)), "loaded from " + loaded);
    const std::string log = read_file(kPythonLog);
    const std::string init = beside ? "init\n" : "init home " + ascii(registered) + "\n";
    check(beside ? "a runtime beside the program is started without a home"
                 : "the registered folder is the interpreter's home",
          log == init + "run print(1)\n", "python311 log: " + log);
}

// --runtime none | --runtime registered <folder> | --runtime beside <registered folder>
int runtime_checks(int argc, char** argv) {
    const std::string how = argv[2];
    std::wstring registered;
    if (argc > 3)
        for (const char* c = argv[3]; *c; ++c) registered.push_back(static_cast<wchar_t>(*c));
    if (how != "none" && !check("the Python folder is registered for the user",
                                !registered.empty() && register_python(registered)))
        return 1;
    const Library engine(L"engine.dll");
    if (check(how == "none" ? "engine.dll loads with no Python runtime anywhere"
                            : "engine.dll loads",
              engine.module != nullptr)) {
        if (how == "none") {
            if (check("the test window opens", create_window() && focus_window()))
                no_runtime_checks(engine);
        } else {
            found_runtime_checks(engine, registered, how == "beside");
        }
    }
    if (g_window) w::DestroyWindow(g_window);
    say("DONE");
    return g_failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool runtime = argc >= 3 && std::strcmp(argv[1], "--runtime") == 0;
    if (!runtime && (argc < 2 || std::strcmp(argv[1], "--drive") != 0)) {
        std::fprintf(stderr, "usage: vornik_wintest --drive | --runtime none|registered|beside "
                             "[folder]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (runtime) return runtime_checks(argc, argv);

    if (!check("the test window opens", create_window())) return 1;
    if (!focus_window()) {
        say("DONE");
        return 1;
    }

    const Library engine(L"engine.dll");
    const Library capta(L"capta.dll");
    if (check("engine.dll loads with python311.dll beside it", engine.module != nullptr))
        engine_checks(engine);
    if (check("capta.dll loads", capta.module != nullptr)) recorder_checks(capta);
    if (engine.module) {
        autostart_checks(engine);
        script_checks(engine);
    }
    w::DestroyWindow(g_window);
    say("DONE");
    return g_failures ? 1 : 0;
}
