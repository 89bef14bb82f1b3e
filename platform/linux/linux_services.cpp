// Threads: none; each call stands alone (starting a program forks from the caller).
#include "linux_services.h"

#include "utf.h"
#include "x11_autostart.h"
#include "x11_spawn.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace linuxservices {

bool process_image_path(uint32_t pid, char16_t* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return false;
    // Emptied before anything can fail, so the failures below leave an empty string.
    buffer[0] = 0;
    if (pid == 0) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%u/exe", pid);
    std::vector<char> target(4096);
    // readlink adds no NUL, so the string is built from the returned length n.
    const ssize_t n = ::readlink(link, target.data(), target.size() - 1);
    if (n <= 0) return false;
    std::string path(target.data(), static_cast<size_t>(n));
    const std::string deleted = " (deleted)"; // an image replaced since it started
    // "/opt/app (deleted)" has 18 characters and loses the last 10, leaving "/opt/app". A path
    // that is nothing but the suffix is kept.
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    const std::u16string units = utf::to_utf16(path);
    // One unit is held back for the NUL: a capacity of 8 takes at most 7 units. A longer path is
    // cut and the result is still true.
    const size_t count = std::min(units.size(), capacity - 1);
    std::copy_n(units.data(), count, buffer);
    buffer[count] = 0;
    return true;
}

bool shell_execute(const std::u16string& verb, const std::u16string& path) {
    const std::string target = utf::to_utf8(path);
    if (target.empty()) return false;
    if (verb == u"open") {
        if (x11spawn::is_executable_file(target)) return x11spawn::start_detached({target});
        return x11spawn::start_detached({"xdg-open", target});
    }
    if (verb == u"explore") return x11spawn::start_detached({"xdg-open", target});
    return false;
}

namespace {

bool read_file(const std::string& path, std::string& text, int& error) {
    // Cleared first, so that after a failed open errno does not hold a value left by an earlier
    // call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = errno;
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

bool make_dirs(const std::string& dir) {
    // Creates each parent in turn: "/home/u/.config" gives "/home", "/home/u", then the whole
    // path. Starting at 1 skips the leading slash, which would otherwise yield an empty name that
    // mkdir rejects.
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i != dir.size() && dir[i] != '/') continue;
        const std::string part = dir.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    // EEXIST also covers a plain file of that name, so the final path must prove to be a
    // directory.
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

plat::RegistryResult autostart_read(size_t max_bytes) {
    const std::string path = x11autostart::entry_path();
    if (path.empty()) return plat::RegistryResult::unavailable;
    std::string text;
    int error = 0;
    if (!read_file(path, text, error)) return plat::RegistryResult::failed;
    std::string command_line;
    x11autostart::command_line_of_entry(text, command_line); // an entry without one is empty
    // The size the value would have on Windows: the text and its NUL as UTF-16, plus a NUL.
    const size_t bytes = 2 * (utf::to_utf16(command_line).size() + 1) + 2;
    // A command line of 10 units counts as 2 * (10 + 1) + 2 = 24 bytes, so a max_bytes of 23 gives
    // failed although the entry exists.
    return bytes <= max_bytes ? plat::RegistryResult::ok : plat::RegistryResult::failed;
}

plat::RegistryResult autostart_write(const char16_t* data, size_t bytes) {
    const std::string path = x11autostart::entry_path();
    if (path.empty()) return plat::RegistryResult::unavailable;
    std::u16string units;
    // Stops at the first NUL or after bytes / 2 units, whichever comes first, so data need not be
    // terminated; null data gives an empty command line.
    for (size_t i = 0; data && i < bytes / 2 && data[i]; ++i) units.push_back(data[i]);
    const std::string dir = path.substr(0, path.rfind('/'));
    if (!make_dirs(dir)) return plat::RegistryResult::failed;
    // Written beside and renamed over, so a reader never sees half an entry.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << x11autostart::entry_text(utf::to_utf8(units));
        // Flushed before the test, so a write error such as a full disk shows here, while the old
        // entry is still untouched.
        out.flush();
        if (!out) {
            ::unlink(temporary.c_str());
            return plat::RegistryResult::failed;
        }
    }
    // The block above has closed the stream by now. Both names lie in one directory, so the rename
    // replaces the entry in a single step.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return plat::RegistryResult::failed;
    }
    return plat::RegistryResult::ok;
}

plat::RegistryResult autostart_delete() {
    const std::string path = x11autostart::entry_path();
    if (path.empty()) return plat::RegistryResult::unavailable;
    // An entry that does not exist also gives failed, since unlink reports it as an error.
    return ::unlink(path.c_str()) == 0 ? plat::RegistryResult::ok : plat::RegistryResult::failed;
}

} // namespace linuxservices
