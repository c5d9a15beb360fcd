// Conversion between the program's UTF-8 texts and the ANSI code page (CP932) of its files.
#pragma once

#include <string>

namespace tavrine {

// UTF-8 to CP932 bytes; a character CP932 lacks becomes "?".
std::string toAnsi(const std::string& utf8);
// CP932 bytes to UTF-8; an invalid byte becomes U+FFFD.
std::string fromAnsi(const std::string& ansi);

} // namespace tavrine
