/*
 * Opens the pipe for overlapped I/O but waits in each call until its operation has finished or
 * been cancelled, so callers see blocking calls with a time-out. Received bytes gather in one
 * buffer, from which lines are cut or the whole rest is taken. Reads and writes share one event,
 * so an object serves one call at a time.
 */
#include "tests/windows/service/PipeClient.h"

#include "platform/windows/WinText.h"

#include <windows.h>

#include <utility>

namespace tavrine::wintest {
namespace {

using namespace std::chrono_literals;

HANDLE open(const std::wstring& name) {
    const ULONGLONG deadline = GetTickCount64() + 10'000;
    while (GetTickCount64() < deadline) {
        // What the pipe's security lets a client have: no FILE_CREATE_PIPE_INSTANCE.
        const HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | FILE_WRITE_DATA, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) return pipe;
        // Only a busy pipe is worth another try. Other failures end at once, as null rather than
        // INVALID_HANDLE_VALUE, because connected() tests for null.
        if (GetLastError() != ERROR_PIPE_BUSY) return nullptr;
        // The result does not matter: another client may take the freed instance first, so the
        // loop tries CreateFileW again either way.
        WaitNamedPipeW(name.c_str(), 1000);
    }
    return nullptr;
}

} // namespace

PipeClient::PipeClient(const std::string& pipeName) {
    const HANDLE pipe = open(win::widen(pipeName));
    if (!pipe) return;
    pipe_ = pipe;
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

PipeClient::~PipeClient() {
    if (pipe_) CloseHandle(pipe_);
    if (event_) CloseHandle(event_);
}

bool PipeClient::send(std::string_view bytes) {
    if (!pipe_) return false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_;
    DWORD written = 0;
    if (!WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped) &&
        GetLastError() != ERROR_IO_PENDING)
        return false;
    // A cancelled write may still be under way, so the next call waits for its real end;
    // `overlapped` lies on this stack frame and must outlive the operation. A write cut short
    // counts as a failure.
    if (WaitForSingleObject(event_, 10'000) != WAIT_OBJECT_0) CancelIoEx(pipe_, &overlapped);
    return GetOverlappedResult(pipe_, &overlapped, &written, TRUE) && written == bytes.size();
}

bool PipeClient::readSome(std::chrono::milliseconds timeout) {
    if (!pipe_ || ended_) return false;
    char buffer[4096];
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_;
    DWORD read = 0;
    if (!ReadFile(pipe_, buffer, sizeof buffer, nullptr, &overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
        ended_ = true;
        return false;
    }
    if (WaitForSingleObject(event_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
        CancelIoEx(pipe_, &overlapped);
    const bool done = GetOverlappedResult(pipe_, &overlapped, &read, TRUE);
    // An aborted read is only this call's time-out and leaves the pipe usable; other errors mean
    // the end.
    if (!done && GetLastError() != ERROR_OPERATION_ABORTED) ended_ = true;
    in_.append(buffer, read);
    return read > 0;
}

std::optional<std::string> PipeClient::readLine(std::chrono::milliseconds timeout) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout.count());
    for (;;) {
        // The buffer is searched before the deadline and the end are checked, so lines already
        // received are still handed out after the pipe has closed. If one read brings "a\nb\n",
        // this call returns "a" and the next returns "b" without reading.
        if (const std::size_t end = in_.find('\n'); end != std::string::npos) {
            std::string line = in_.substr(0, end);
            in_.erase(0, end + 1);
            return line;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline || ended_) return std::nullopt;
        readSome(std::chrono::milliseconds(deadline - now));
    }
}

std::optional<std::string> PipeClient::readToEnd(std::chrono::milliseconds timeout) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout.count());
    while (!ended_) {
        const ULONGLONG now = GetTickCount64();
        // On a time-out the bytes so far stay in `in_` for a later call.
        if (now >= deadline) return std::nullopt;
        readSome(std::chrono::milliseconds(deadline - now));
    }
    return std::exchange(in_, {});
}

} // namespace tavrine::wintest
