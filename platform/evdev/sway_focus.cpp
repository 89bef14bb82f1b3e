// Threads: none of its own; each call opens, uses and closes its own connection.
#include "sway_focus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace swayfocus {

namespace {

// Asks the compositor for its whole window tree as JSON and picks out the process of the focused
// window. focused_pid takes the socket path from the environment, get_tree sends one request and
// collects one reply through io, and Walker reads that text in a single recursive pass. A failure
// on the way gives 0, the same answer as no focused window. Nothing is kept between calls but the
// flag that limits the note on stderr to one.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr uint32_t kGetTree = 4;
constexpr size_t kMaxReply = 16u << 20;
// A busy compositor (a window being mapped) may take a while; the worker asks again later.
constexpr int kTimeoutMs = 2000;

// Just enough JSON to walk the tree: every object is visited, its "focused" and "pid"
// members read; strings, numbers and the rest are skipped.
class Walker {
public:
    explicit Walker(const std::string& text) : s_(text) {}
    // A syntax error met during the walk gives 0, even if a focused pid was seen before it.
    uint32_t run() {
        value();
        return ok_ ? found_ : 0;
    }

private:
    void blanks() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
            ++i_;
    }
    bool take(char c) {
        blanks();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    std::string string() {
        std::string out;
        if (!take('"')) {
            ok_ = false;
            return out;
        }
        while (i_ < s_.size() && s_[i_] != '"') {
            if (s_[i_] == '\\') ++i_; // escapes never matter for the names we look for
            if (i_ < s_.size()) out += s_[i_++];
        }
        if (i_ >= s_.size()) ok_ = false;
        // After an unterminated string i_ may stand one past the end; ok_ is already false then,
        // so value returns before scalar could call substr with it.
        ++i_;
        return out;
    }
    // A scalar's text (number, true, false, null).
    std::string scalar() {
        blanks();
        const size_t start = i_;
        while (i_ < s_.size() && std::strchr(",}] \n\r\t", s_[i_]) == nullptr) ++i_;
        if (i_ == start) ok_ = false;
        return s_.substr(start, i_ - start);
    }
    void value(bool* is_true = nullptr, long long* number = nullptr) {
        // Bounds the recursion. Each container around a window costs two levels, one for the
        // object and one for the array: root 1, its nodes 2, a child 3.
        if (!ok_ || ++depth_ > 256) {
            ok_ = false;
            return;
        }
        blanks();
        if (i_ >= s_.size()) {
            ok_ = false;
        } else if (s_[i_] == '{') {
            object();
        } else if (s_[i_] == '[') {
            ++i_;
            if (!take(']')) {
                do value();
                while (ok_ && take(','));
                if (!take(']')) ok_ = false;
            }
        } else if (s_[i_] == '"') {
            string();
        } else {
            const std::string t = scalar();
            if (is_true) *is_true = t == "true";
            if (number) {
                char* end = nullptr;
                const long long n = std::strtoll(t.c_str(), &end, 10);
                // The whole scalar must be an integer: null or 12.5 leaves the caller's 0 in
                // place.
                if (end && *end == 0) *number = n;
            }
        }
        --depth_;
    }
    // The two members are gathered in locals and judged at the closing brace, so their order is
    // free and a child's focus does not mix with its parent's pid.
    void object() {
        ++i_;
        bool focused = false;
        long long pid = 0;
        if (!take('}')) {
            do {
                const std::string key = string();
                if (!take(':')) ok_ = false;
                if (key == "focused")
                    value(&focused);
                else if (key == "pid")
                    value(nullptr, &pid);
                else
                    value();
            } while (ok_ && take(','));
            if (!take('}')) ok_ = false;
        }
        if (ok_ && focused && pid > 0 && pid <= 0x7FFFFFFF) found_ = static_cast<uint32_t>(pid);
    }

    const std::string& s_;
    size_t i_ = 0;
    int depth_ = 0;
    bool ok_ = true;
    uint32_t found_ = 0;
};

// Moves exactly size bytes, looping since a stream socket may pass fewer per call. A timeout, an
// error or a closed peer gives false; the time limit applies to each wait, not to the whole
// transfer.
bool io(int fd, void* data, size_t size, bool out) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        pollfd pf{fd, static_cast<short>(out ? POLLOUT : POLLIN), 0};
        if (::poll(&pf, 1, kTimeoutMs) <= 0) return false;
        const ssize_t n = out ? ::send(fd, p, size, MSG_NOSIGNAL) : ::recv(fd, p, size, 0);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool get_tree(const char* socket_path, std::string& reply) {
    sockaddr_un addr{};
    // Equal length is refused too: strcpy needs one more byte for the terminator.
    if (std::strlen(socket_path) >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // Six bytes of magic, then the length at 6 and the type at 10, in host byte order. Length 0
    // means no payload follows, and the reply's header reuses the buffer.
    char header[14];
    std::memcpy(header, kMagic, 6);
    const uint32_t length = 0, type = kGetTree;
    std::memcpy(header + 6, &length, 4);
    std::memcpy(header + 10, &type, 4);
    ok = ok && io(fd, header, sizeof header, true) && io(fd, header, sizeof header, false) &&
         std::memcmp(header, kMagic, 6) == 0;
    uint32_t size = 0, answer = 0;
    if (ok) {
        std::memcpy(&size, header + 6, 4);
        std::memcpy(&answer, header + 10, 4);
        // The size is the peer's word, so it is checked before the buffer is allocated.
        ok = answer == kGetTree && size <= kMaxReply;
    }
    if (ok) {
        reply.assign(size, '\0');
        ok = io(fd, &reply[0], size, false);
    }
    ::close(fd);
    return ok;
}

void note_once(const char* why) {
    static std::once_flag once;
    std::call_once(once, [why] {
        std::fprintf(stderr, "vornik: %s: profiles follow no program, the active one is used\n",
                     why);
    });
}

} // namespace

uint32_t focused_pid_of_tree(const std::string& json) {
    return Walker(json).run();
}

uint32_t focused_pid() {
    const char* path = std::getenv("SWAYSOCK");
    if (!path || !*path) {
        note_once("no sway IPC (SWAYSOCK unset)");
        return 0;
    }
    std::string reply;
    if (!get_tree(path, reply)) {
        note_once("the sway IPC does not answer");
        return 0;
    }
    return focused_pid_of_tree(reply);
}

} // namespace swayfocus
