// Key names and step lines over arbitrary 32-bit codes: every code gives a line of plain
// ASCII, an extended number always a name, and nothing crashes.
#include "fuzz_require.h"
#include "key_names.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

bool ascii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() == 0 || c.unicode() > 0x7E) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    while (in.remaining_bytes() >= 4) {
        const uint32_t code = in.ConsumeIntegral<uint32_t>();
        const QString plain = keyName(code, false);
        const QString extended = keyName(code, true);
        require(ascii(plain), "plain key name is ASCII");
        require(!extended.isEmpty() && ascii(extended), "extended key name is ASCII, never empty");
        const QString line = eventText(code);
        require(!line.isEmpty() && ascii(line), "step line is ASCII, never empty");
        require(ascii(delayText(code)), "delay line is ASCII");
    }
    return 0;
}
