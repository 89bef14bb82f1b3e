#include "tables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace testing_support {

namespace {
template <typename T> T* zeroed() {
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

void copyText(engine_char* out, size_t capacity, const QString& text) {
    const size_t n = std::min<size_t>(text.size(), capacity - 1);
    std::memcpy(out, text.utf16(), n * 2);
}
} // namespace

Tables::~Tables() {
    for (void* r : records_) std::free(r);
}

engine_profile* Tables::profile(const QString& exe, int fallback) {
    auto* p = zeroed<engine_profile>();
    records_.push_back(p);
    copyText(p->exe, ENGINE_EXE_LEN, exe);
    p->fallback = fallback;
    engine_profile** tail = &head_;
    while (*tail) tail = &(*tail)->next;
    *tail = p;
    return p;
}

engine_binding* Tables::binding(engine_profile* profile, uint32_t code, int32_t action) {
    auto* b = zeroed<engine_binding>();
    records_.push_back(b);
    b->code = code;
    b->action = action;
    engine_binding** tail = &profile->bindings;
    while (*tail) tail = &(*tail)->next;
    *tail = b;
    return b;
}

macro_step* Tables::step(engine_binding* binding, uint32_t code, uint32_t delay) {
    auto* s = zeroed<macro_step>();
    records_.push_back(s);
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
    copyText(reinterpret_cast<engine_char*>(b->text), ENGINE_PASTE_UNITS + 1, text);
}

void Tables::setScript(engine_binding* b, const QByteArray& utf8) {
    std::memcpy(b->text, utf8.constData(), std::min<size_t>(utf8.size(), ENGINE_SCRIPT_BYTES));
}

} // namespace testing_support
