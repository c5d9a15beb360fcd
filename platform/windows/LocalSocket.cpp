// The client's end of the service's named pipe (\\.\pipe\tavrined): overlapped I/O, so that
// each send and read keeps its time-out, and a check that the pipe is the service's before a
// request goes out.
#include "core/system/LocalSocket.h"
#include "core/system/ReceivedLines.h"

#include "platform/windows/PipeServerIdentity.h"
#include "platform/windows/WinText.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>

namespace tavrine {
namespace {

using Clock = std::chrono::steady_clock;

// How long a client waits for a free instance while every one of the pipe's is taken.
constexpr DWORD BusyWaitMs = 2000;

DWORD remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

std::string lastError() {
    return win::systemMessage(GetLastError());
}

std::string sidText(PSID sid) {
    LPWSTR text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidW(sid, &text)) return {};
    std::string result = win::narrow(text);
    LocalFree(text);
    return result;
}

// The account a process's token names; empty when this user may not read it.
std::string tokenUserOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string sid;
    if (size > 0) {
        std::string buffer(size, '\0');
        if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            sid = sidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    }
    CloseHandle(token);
    return sid;
}

// The account serving the pipe: its process's token user. An ordinary user may not read the
// token of a service's process: then the pipe's owner, which its creator can name only as an
// account of its own token.
std::string serverAccountOf(HANDLE pipe) {
    ULONG pid = 0;
    if (GetNamedPipeServerProcessId(pipe, &pid)) {
        if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
            std::string sid = tokenUserOf(process);
            CloseHandle(process);
            if (!sid.empty()) return sid;
        }
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    std::string sid = sidText(owner);
    LocalFree(descriptor);
    return sid;
}

class PipeConnection final : public LocalConnection {
public:
    PipeConnection(HANDLE pipe, HANDLE event)
        : pipe_(pipe), event_(event), readEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~PipeConnection() override {
        // The system writes into readChunk_ until a pending read has ended.
        if (readPending_) {
            CancelIoEx(pipe_, &readOverlapped_);
            DWORD moved = 0;
            GetOverlappedResult(pipe_, &readOverlapped_, &moved, TRUE);
        }
        CloseHandle(pipe_);
        CloseHandle(event_);
        if (readEvent_) CloseHandle(readEvent_);
    }

    bool send(std::string_view bytes, std::chrono::milliseconds timeout) override {
        const auto deadline = Clock::now() + timeout;
        error_.clear();
        while (!bytes.empty()) {
            const DWORD chunk = bytes.size() > 65536 ? 65536 : static_cast<DWORD>(bytes.size());
            const std::optional<DWORD> written = write(bytes.data(), chunk, deadline);
            if (!written) {
                if (error_.empty()) error_ = "the service did not take the request";
                return false;
            }
            bytes.remove_prefix(*written);
        }
        return true;
    }

    std::optional<std::string> readLine(std::chrono::milliseconds timeout,
                                        std::size_t maxBytes) override {
        const auto deadline = Clock::now() + timeout;
        error_.clear();
        for (;;) {
            if (std::optional<std::string> line = received_.take(maxBytes)) return line;
            if (received_.tooLong(maxBytes)) {
                error_ = "the service sent a line too long";
                return std::nullopt;
            }
            const std::optional<DWORD> read = readSome(deadline);
            if (!read) return std::nullopt; // error_ says why; empty after a time-out
            // Empty messages would otherwise keep this loop past its time-out.
            if (*read == 0 && remainingMs(deadline) == 0) return std::nullopt;
            received_.append(readChunk_, *read);
        }
    }

    std::string error() const override { return error_; }

private:
    // One read into readChunk_ by `deadline`: the bytes it brought, or empty (error_ says why;
    // empty on a time-out). A read that times out stays pending for the next call: cancelling it
    // could lose what arrives in that moment, as a reader that polls in short slices would see.
    std::optional<DWORD> readSome(Clock::time_point deadline) {
        if (!readEvent_) return failed(ERROR_NOT_ENOUGH_MEMORY);
        if (!readPending_) {
            readOverlapped_ = {};
            readOverlapped_.hEvent = readEvent_;
            ResetEvent(readEvent_);
            if (!ReadFile(pipe_, readChunk_, sizeof readChunk_, nullptr, &readOverlapped_) &&
                GetLastError() != ERROR_IO_PENDING)
                return failed(GetLastError());
            readPending_ = true;
        }
        if (WaitForSingleObject(readEvent_, remainingMs(deadline)) != WAIT_OBJECT_0)
            return std::nullopt;
        readPending_ = false;
        DWORD moved = 0;
        if (GetOverlappedResult(pipe_, &readOverlapped_, &moved, FALSE)) return moved;
        const DWORD why = GetLastError();
        // A message longer than the buffer (a pipe in message mode): the rest follows.
        if (why == ERROR_MORE_DATA) return moved;
        return failed(why);
    }

    // One write done by `deadline`: the bytes taken, or empty (error_ says why; empty on a
    // time-out). A time-out cancels it and waits for it to end.
    std::optional<DWORD> write(const char* data, DWORD size, Clock::time_point deadline) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event_;
        ResetEvent(event_);
        const BOOL done = WriteFile(pipe_, data, size, nullptr, &overlapped);
        if (!done && GetLastError() != ERROR_IO_PENDING) return failed(GetLastError());
        if (!done && WaitForSingleObject(event_, remainingMs(deadline)) != WAIT_OBJECT_0)
            CancelIoEx(pipe_, &overlapped);
        DWORD moved = 0;
        if (GetOverlappedResult(pipe_, &overlapped, &moved, TRUE)) return moved;
        const DWORD why = GetLastError();
        if (why == ERROR_OPERATION_ABORTED) return std::nullopt; // the time-out
        return failed(why);
    }

    std::optional<DWORD> failed(DWORD why) {
        error_ = why == ERROR_BROKEN_PIPE || why == ERROR_PIPE_NOT_CONNECTED || why == ERROR_NO_DATA
                     ? "the service closed the connection"
                     : win::systemMessage(why);
        return std::nullopt;
    }

    HANDLE pipe_;
    HANDLE event_;
    HANDLE readEvent_;
    OVERLAPPED readOverlapped_{};
    char readChunk_[4096];
    bool readPending_ = false;
    ReceivedLines received_;
    std::string error_;
};

} // namespace

LocalConnectResult connectLocalSocket(const std::string& path) {
    LocalConnectResult result;
    const std::wstring name = win::widen(path);
    const auto deadline = Clock::now() + std::chrono::milliseconds(BusyWaitMs);
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        // Identification only: the service may tell who asks, but never act as this user. Write
        // as FILE_WRITE_DATA: GENERIC_WRITE would ask for the right to make instances of the
        // pipe too, which its access list gives users not.
        pipe = CreateFileW(name.c_str(), GENERIC_READ | FILE_WRITE_DATA, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                           nullptr);
        if (pipe != INVALID_HANDLE_VALUE) break;
        const DWORD why = GetLastError();
        if (why == ERROR_PIPE_BUSY && remainingMs(deadline) > 0) {
            // Every instance taken: the service makes another as it takes each connection.
            WaitNamedPipeW(name.c_str(), remainingMs(deadline));
            continue;
        }
        result.error = path + ": " + win::systemMessage(why);
        result.absent = why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
        result.denied = why == ERROR_ACCESS_DENIED;
        return result;
    }

    const std::string server = serverAccountOf(pipe);
    if (!win::mayServeThePipe(server, tokenUserOf(GetCurrentProcess()))) {
        CloseHandle(pipe);
        result.error = path + ": " +
                       (server.empty() ? "cannot tell which account serves the pipe"
                                       : "the pipe is served by the account " + server +
                                             ", not by the service (LOCAL SERVICE or SYSTEM)");
        return result;
    }
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        result.error = path + ": " + lastError();
        CloseHandle(pipe);
        return result;
    }
    result.connection = std::make_unique<PipeConnection>(pipe, event);
    return result;
}

} // namespace tavrine
