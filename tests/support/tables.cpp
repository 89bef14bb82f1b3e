/*
 * Builds the engine's nested lists: profiles hold bindings, and bindings hold macro steps. Records
 * come zeroed from allocate(), so links start null and each append walks to the first null one.
 * Tables owns every record: heap records are freed one by one, while revocable ones share a single
 * mapping that is released whole. Returned pointers are valid only as long as the object lives.
 */
#include "tables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace testing_support {

namespace {
// 8 MiB for all records of one object; the arena cannot grow, because records already handed out
// must not move.
constexpr size_t kArenaBytes = 8 << 20;

void copyText(engine_char* out, size_t capacity, const QString& text) {
    // No terminator is written: one unit is held back, and it is still zero from the allocation.
    const size_t n = std::min<size_t>(text.size(), capacity - 1);
    std::memcpy(out, text.utf16(), n * 2);
}
} // namespace

Tables::Tables(Memory memory) : memory_(memory) {
    if (memory_ == Memory::revocable) {
        void* p =
            mmap(nullptr, kArenaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        arena_ = static_cast<char*>(p);
    }
}

Tables::~Tables() {
    if (arena_) {
        munmap(arena_, kArenaBytes);
        return;
    }
    for (void* r : records_) std::free(r);
}

void* Tables::allocate(size_t bytes) {
    if (!arena_) {
        void* r = std::calloc(1, bytes);
        if (!r) std::abort();
        records_.push_back(r);
        return r;
    }
    // Rounds up to a multiple of 16 to keep records aligned: with 20 bytes used, the next starts
    // at 32.
    const size_t at = (arena_used_ + 15) & ~size_t(15);
    if (at + bytes > kArenaBytes) std::abort();
    arena_used_ = at + bytes;
    return arena_ + at; // fresh pages are zero
}

void Tables::revoke() {
    // The mapping is kept, not unmapped, so its addresses cannot be reused and a late read faults.
    if (arena_) mprotect(arena_, kArenaBytes, PROT_NONE);
}

engine_profile* Tables::profile(const QString& exe, int fallback) {
    auto* p = static_cast<engine_profile*>(allocate(sizeof(engine_profile)));
    copyText(p->exe, ENGINE_EXE_LEN, exe);
    p->fallback = fallback;
    // Pointing at the link itself lets the first profile set head_ by the same code that appends
    // later ones.
    engine_profile** tail = &head_;
    while (*tail) tail = &(*tail)->next;
    *tail = p;
    return p;
}

engine_binding* Tables::binding(engine_profile* profile, uint32_t code, int32_t action) {
    auto* b = static_cast<engine_binding*>(allocate(sizeof(engine_binding)));
    b->code = code;
    b->action = action;
    engine_binding** tail = &profile->bindings;
    while (*tail) tail = &(*tail)->next;
    *tail = b;
    return b;
}

macro_step* Tables::step(engine_binding* binding, uint32_t code, uint32_t delay) {
    auto* s = static_cast<macro_step*>(allocate(sizeof(macro_step)));
    s->code = code;
    s->delay = delay;
    macro_step** tail = &binding->steps;
    while (*tail) tail = &(*tail)->next;
    *tail = s;
    return s;
}

void Tables::setFile(engine_binding* b, const QString& file) {
    copyText(b->file, ENGINE_FILE_LEN, file);
}

void Tables::setPasteText(engine_binding* b, const QString& text) {
    // The added unit is the one copyText() holds back, so a full ENGINE_PASTE_UNITS of text fits.
    copyText(reinterpret_cast<engine_char*>(b->text), ENGINE_PASTE_UNITS + 1, text);
}

void Tables::setScript(engine_binding* b, const QByteArray& utf8) {
    std::memcpy(b->text, utf8.constData(), std::min<size_t>(utf8.size(), ENGINE_SCRIPT_BYTES));
}

} // namespace testing_support
