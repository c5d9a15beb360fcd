// The standard handles written directly: a console as wide text (WriteConsoleW), anything else
// as the UTF-8 bytes. The C run-time's streams would hand a console the bytes in its code page.
#include "core/system/StandardStreams.h"

#include "platform/windows/WinText.h"

#include <windows.h>

#include <streambuf>
#include <string>

namespace tavrine {
namespace {

// How many leading bytes of `text` end on a whole UTF-8 sequence: a sequence cut by a write
// waits for its rest, so that the console is never given half a character.
std::size_t wholeSequencesLength(const std::string& text) {
    std::size_t start = text.size();
    for (int back = 0; back < 4 && start > 0; ++back) {
        const auto byte = static_cast<unsigned char>(text[start - 1]);
        if ((byte & 0xC0) != 0x80) {
            const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            const std::size_t have = text.size() - (start - 1);
            return have >= needed ? text.size() : start - 1;
        }
        --start;
    }
    return text.size(); // not UTF-8's shape: written as it is
}

class HandleBuffer : public std::streambuf {
public:
    explicit HandleBuffer(DWORD which) : handle_(GetStdHandle(which)) {
        DWORD mode = 0;
        console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
                   GetConsoleMode(handle_, &mode) != 0;
    }
    ~HandleBuffer() override { write(pending_.size()); }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        pending_.push_back(traits_type::to_char_type(c));
        if (pending_.size() >= FlushSize) write(wholeSequencesLength(pending_));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<std::size_t>(n));
        if (pending_.size() >= FlushSize) write(wholeSequencesLength(pending_));
        return n;
    }
    int sync() override {
        write(wholeSequencesLength(pending_));
        return 0;
    }

private:
    static constexpr std::size_t FlushSize = 4096;

    // Writes the first `length` pending bytes; a closed or broken handle loses them, as a
    // closed standard stream does.
    void write(std::size_t length) {
        if (length == 0) return;
        if (console_) {
            const std::wstring wide = win::widen(pending_.substr(0, length));
            for (std::size_t done = 0; done < wide.size();) {
                DWORD written = 0;
                if (!WriteConsoleW(handle_, wide.data() + done,
                                   static_cast<DWORD>(wide.size() - done), &written, nullptr) ||
                    written == 0)
                    break;
                done += written;
            }
        } else if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            for (std::size_t done = 0; done < length;) {
                DWORD written = 0;
                if (!WriteFile(handle_, pending_.data() + done, static_cast<DWORD>(length - done),
                               &written, nullptr) ||
                    written == 0)
                    break;
                done += written;
            }
        }
        pending_.erase(0, length);
    }

    HANDLE handle_;
    bool console_ = false;
    std::string pending_;
};

// Built at the first use and flushed at the program's end by the buffers' destructors.
struct Streams {
    HandleBuffer outBuffer{STD_OUTPUT_HANDLE};
    HandleBuffer errBuffer{STD_ERROR_HANDLE};
    std::ostream out{&outBuffer};
    std::ostream err{&errBuffer};
    Streams() { err.setf(std::ios::unitbuf); }
};

Streams& streams() {
    static Streams instance;
    return instance;
}

} // namespace

std::ostream& standardOutput() {
    return streams().out;
}

std::ostream& standardError() {
    return streams().err;
}

} // namespace tavrine
