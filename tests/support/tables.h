#pragma once
// Builds engine tables by hand for tests and frees them afterwards.

#include "engine_tables.h"

#include <QString>
#include <vector>

namespace testing_support {

class Tables {
public:
    // heap: each record from calloc, freed by the destructor. revocable: every record in one
    // mapping of its own, which revoke() makes unreadable, so that any later read of the
    // tables (the engine reading tables the GUI has freed) crashes at once.
    enum class Memory { heap, revocable };

    explicit Tables(Memory memory = Memory::heap);
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;
    ~Tables();

    // Appends a profile at the tail of the list.
    engine_profile* profile(const QString& exe = QString(), int fallback = 0);
    // Appends a binding at the tail of profile's list.
    engine_binding* binding(engine_profile* profile, uint32_t code, int32_t action);
    // Appends a step at the tail of binding's macro.
    macro_step* step(engine_binding* binding, uint32_t code, uint32_t delay = 0);

    static void setFile(engine_binding* b, const QString& file);
    static void setPasteText(engine_binding* b, const QString& text);
    static void setScript(engine_binding* b, const QByteArray& utf8);

    engine_profile* head() const { return head_; }

    // Revocable tables only: no record can be read or written from now on.
    void revoke();

private:
    void* allocate(size_t bytes);

    engine_profile* head_ = nullptr;
    std::vector<void*> records_;
    Memory memory_;
    char* arena_ = nullptr;
    size_t arena_used_ = 0;
};

} // namespace testing_support
