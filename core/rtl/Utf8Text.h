// Texts made safe to print: receiver bytes may be anything, the command's output is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tavrine {

// `bytes` with each invalid UTF-8 sequence (a stray byte, a cut or overlong sequence, a
// surrogate, a value past U+10FFFF) and each control character (C0 but tab, DEL, C1) replaced
// by U+FFFD, so that a receiver's bytes cannot steer the terminal; the maximal part of a
// sequence that could have been valid counts as one, as Unicode recommends.
std::string printableText(std::string_view bytes);

} // namespace tavrine
