// CP932 conversion through glibc iconv ("SHIFT_JIS" lacks the Windows characters).
#include "core/system/AnsiText.h"

#include <iconv.h>

#include <cerrno>

namespace tavrine {
namespace {

// Converts byte by byte where iconv refuses, putting `replacement` for each refused sequence.
std::string convert(const char* to, const char* from, const std::string& in,
                    const std::string& replacement) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;
    std::string out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[256];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one byte (a whole UTF-8 sequence when converting from it).
            size_t skip = 1;
            if (std::string(from) == "UTF-8") {
                unsigned char c = static_cast<unsigned char>(*src);
                skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (skip > srcLeft) skip = srcLeft;
            }
            src += skip;
            srcLeft -= skip;
            out += replacement;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string toAnsi(const std::string& utf8) {
    return convert("CP932", "UTF-8", utf8, "?");
}

std::string fromAnsi(const std::string& ansi) {
    return convert("UTF-8", "CP932", ansi, "\xEF\xBF\xBD");
}

} // namespace tavrine
