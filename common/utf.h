#pragma once
// UTF-8 <-> UTF-16 conversion with the system's rules: an invalid sequence becomes U+FFFD
// and never stops the conversion, so any byte string converts.

#include <string>

namespace utf {

std::u16string to_utf16(const char* utf8);
std::u16string to_utf16(const std::string& utf8);
std::string to_utf8(const std::u16string& utf16);
std::string to_utf8(const char16_t* utf16);

} // namespace utf
