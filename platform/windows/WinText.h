// Text at the Win32 boundary: the program's UTF-8 against the system's UTF-16, and the
// system's own words for an error code.
#pragma once

#include <string>

namespace tavrine::win {

// Invalid UTF-8 becomes U+FFFD.
std::wstring widen(const std::string& utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(const std::wstring& utf16);
std::string narrow(const wchar_t* utf16, std::size_t length);

// FormatMessage's text for a Win32 error code, in the system's language, without the line
// break it ends with; "error N" when the system has no text for it.
std::string systemMessage(unsigned long error);

} // namespace tavrine::win
