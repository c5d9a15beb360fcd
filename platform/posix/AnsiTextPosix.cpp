// CP932 conversion through glibc iconv ("SHIFT_JIS" lacks the Windows characters).
#include "core/system/AnsiText.h"

#include <iconv.h>

#include <cerrno>

namespace tavrine {
namespace {

// The bytes at `bytes` that one replacement stands for when iconv refuses them as UTF-8: a
// whole character that CP932 lacks, or the longest start of a character before the first byte
// that cannot continue it (at least one byte), as Unicode recommends and Windows does. The
// byte after a bad one is never swallowed with it.
std::size_t refusedUtf8Length(const unsigned char* bytes, std::size_t left) {
    const unsigned char lead = bytes[0];
    std::size_t length = 1;
    unsigned char low = 0x80, high = 0xBF; // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // shorter forms are overlong
        if (lead == 0xED) high = 0x9F; // beyond it lie the surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;  // shorter forms are overlong
        if (lead == 0xF4) high = 0x8F; // beyond it lies no character
    }
    std::size_t taken = 1;
    while (taken < length && taken < left && bytes[taken] >= low && bytes[taken] <= high) {
        ++taken;
        low = 0x80;
        high = 0xBF;
    }
    return taken;
}

// Converts what iconv takes, putting `replacement` for each refused character or bad sequence
// and going on after it.
std::string convert(const char* to, const char* from, const std::string& in,
                    const std::string& replacement) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;
    const bool fromUtf8 = std::string(from) == "UTF-8";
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
            // EILSEQ or EINVAL at `src`. A CP932 lead byte whose trail is refused stands
            // alone, so that the trail is read again as a character of its own.
            const size_t skip =
                fromUtf8 ? refusedUtf8Length(reinterpret_cast<unsigned char*>(src), srcLeft) : 1;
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
