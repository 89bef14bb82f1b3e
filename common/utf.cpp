/*
 * Converts text between UTF-8 and UTF-16 by way of code points. The string overloads forward to
 * the pointer versions, so conversion ends at the first zero unit, even one inside the string. A
 * null pointer gives an empty string.
 */
#include "utf.h"

#include <cstdint>

namespace utf {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_utf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
        // 0x200, give 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Does not check cp; to_utf8 replaces lone surrogates before calling.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

std::u16string to_utf16(const char* s) {
    std::u16string out;
    if (!s) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        const unsigned char b = *p;
        int extra = 0;
        // min is the smallest code point that needs this length. It rejects overlong forms: C0 80
        // decodes to 0, below 0x80.
        char32_t cp = 0, min = 0;
        if (b < 0x80) {
            out.push_back(b);
            ++p;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, min = 0x10000;
        } else {
            // A stray continuation byte or a lead of F8 and above costs one replacement per byte.
            out.push_back(kReplacement);
            ++p;
            continue;
        }
        int taken = 1;
        bool ok = true;
        for (; taken <= extra; ++taken) {
            // The terminating zero fails this test too, so a sequence cut off at the end is never
            // read past.
            if ((p[taken] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[taken] & 0x3F);
        }
        // After a break, taken is the index of the offending byte, which is then decoded afresh:
        // E2 82 41 gives U+FFFD and then A. A complete but invalid sequence, such as the surrogate
        // ED A0 80, becomes a single U+FFFD.
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            p += taken; // the lead byte and every continuation byte seen so far
            continue;
        }
        append_utf16(out, cp);
        p += taken;
    }
    return out;
}

std::u16string to_utf16(const std::string& s) {
    return to_utf16(s.c_str());
}

std::string to_utf8(const char16_t* s) {
    std::string out;
    if (!s) return out;
    for (; *s; ++s) {
        char32_t cp = *s;
        // Reading s[1] stays in bounds because s[0] is not the terminator; a high surrogate at the
        // very end sees the zero and falls through to the replacement.
        if (cp >= 0xD800 && cp <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[1] - 0xDC00);
            ++s;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        append_utf8(out, cp);
    }
    return out;
}

std::string to_utf8(const std::u16string& s) {
    return to_utf8(s.c_str());
}

} // namespace utf
