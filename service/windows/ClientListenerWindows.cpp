// The service's named pipe. Every connection is one instance of the pipe, its bytes moved by
// ReadFileEx and WriteFileEx: their completion routines run in the serving thread's alertable
// wait, which so covers any number of connections with a few handles (the wakes and the
// waiting instance's connect event). All of a listener's I/O is started by the thread that
// serves it, and the listener and its connections must end in that thread too: the completion
// routines of their cancelled I/O can only run there.
#include "service/ClientListener.h"

#include "platform/windows/WinText.h"
#include "service/windows/PipeListener.h"
#include "service/windows/PipePeer.h"
#include "service/windows/ServiceAccounts.h"

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <cstring>

namespace tavrine {
namespace {

constexpr DWORD ReadChunk = 4096;
constexpr std::size_t WriteChunk = 8192;
// What the system is asked to buffer for each direction of an instance.
constexpr DWORD OutBufferBytes = 8192;
constexpr DWORD InBufferBytes = 4096;
// A connection the server has done with keeps its last write so long for the client to take
// it (a refusal's line, the answer before a close); then it is cancelled.
constexpr ULONGLONG LingerMs = 2000;
// How soon a listener that could not make a waiting instance tries again.
constexpr DWORD RetryMs = 1000;

// Who may open the pipe. The system, administrators and the service's own account have full
// control: the service makes its further instances with it. Interactive users and the group
// `tavrine` may read and write, which is all a client needs, and not FILE_CREATE_PIPE_INSTANCE
// (part of GENERIC_WRITE): with it a user could serve instances of this pipe to others.
// Clients therefore open it with GENERIC_READ | FILE_WRITE_DATA. Network logons are denied
// (remote clients are also refused by the pipe itself), and nobody else, anonymous included,
// is let in. The integrity level is the default: a low-integrity process cannot write.
constexpr const wchar_t* ClientRights =
    L"0x12018b"; // FILE_GENERIC_READ|FILE_WRITE_DATA|FILE_WRITE_ATTRIBUTES

std::wstring pipeSecurityText(const std::string& serviceAccount) {
    // Owned by the service's account, whatever its token's default owner: clients that cannot
    // read the server's token check the pipe's owner instead.
    std::wstring text = L"O:" + win::widen(serviceAccount) +
                        L"D:P(D;;GA;;;NU)(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;" +
                        win::widen(serviceAccount) + L")(A;;" + ClientRights + L";;;IU)";
    if (const auto& group = serviceGroup())
        text += L"(A;;" + std::wstring(ClientRights) + L";;;" + win::widen(group->text) + L")";
    return text;
}

// One instance's transfers with its client. It outlives its connection while a cancelled or
// last transfer is still under way, as the system writes into it until their routines ran.
struct PipeIo {
    struct Operation {
        OVERLAPPED overlapped{}; // first: the completion routine's pointer is to it
        PipeIo* io = nullptr;
    };

    explicit PipeIo(HANDLE pipe) : pipe(pipe) {}
    ~PipeIo() { CloseHandle(pipe); }
    PipeIo(const PipeIo&) = delete;
    PipeIo& operator=(const PipeIo&) = delete;

    bool busy() const { return readPending || writePending; }
    void startRead();
    void startWrite();

    HANDLE pipe;
    Operation reading;
    Operation writing;
    bool readPending = false;
    bool writePending = false;
    bool ended = false; // a transfer failed: the client hung up, or the pipe broke
    char in[ReadChunk];
    DWORD inSize = 0;  // what the last read brought
    DWORD inTaken = 0; // of it, what receive() has taken
    std::string out;   // the write under way
    ULONGLONG lingerUntil = 0;
    bool writeCancelled = false;
};

PipeIo& ioOf(OVERLAPPED* overlapped) {
    return *reinterpret_cast<PipeIo::Operation*>(overlapped)->io;
}

void CALLBACK readCompleted(DWORD error, DWORD bytes, OVERLAPPED* overlapped) {
    PipeIo& io = ioOf(overlapped);
    io.readPending = false;
    if (error != ERROR_SUCCESS) {
        io.ended = true;
        return;
    }
    io.inSize = bytes;
    io.inTaken = 0;
}

void CALLBACK writeCompleted(DWORD error, DWORD bytes, OVERLAPPED* overlapped) {
    PipeIo& io = ioOf(overlapped);
    io.writePending = false;
    if (error != ERROR_SUCCESS) {
        io.ended = true;
        io.out.clear();
        return;
    }
    io.out.erase(0, std::min<std::size_t>(bytes, io.out.size()));
    if (!io.out.empty() && !io.writeCancelled) io.startWrite();
}

void PipeIo::startRead() {
    reading = {{}, this};
    inSize = inTaken = 0;
    if (ReadFileEx(pipe, in, sizeof in, &reading.overlapped, readCompleted))
        readPending = true;
    else
        ended = true;
}

void PipeIo::startWrite() {
    writing = {{}, this};
    if (WriteFileEx(pipe, out.data(), static_cast<DWORD>(out.size()), &writing.overlapped,
                    writeCompleted))
        writePending = true;
    else {
        ended = true;
        out.clear();
    }
}

class PipeListener;

class PipeConnection final : public ClientConnection {
public:
    PipeConnection(std::unique_ptr<PipeIo> io, Peer peer, PipeListener& listener)
        : io_(std::move(io)), peer_(std::move(peer)), listener_(listener) {}
    ~PipeConnection() override;

    const Peer& peer() const override { return peer_; }

    Transfer receive(char* buffer, std::size_t size) override {
        PipeIo& io = *io_;
        if (io.inTaken < io.inSize) {
            const std::size_t n = std::min<std::size_t>(size, io.inSize - io.inTaken);
            std::memcpy(buffer, io.in + io.inTaken, n);
            io.inTaken += static_cast<DWORD>(n);
            if (io.inTaken == io.inSize && !io.ended) io.startRead();
            return {n, false};
        }
        if (!io.readPending && !io.ended) io.startRead();
        return {0, io.ended};
    }

    Transfer send(std::string_view bytes) override {
        PipeIo& io = *io_;
        if (io.ended) return {0, true};
        if (io.writePending) return {0, false};
        const std::size_t n = std::min(bytes.size(), WriteChunk);
        io.out.assign(bytes.data(), n);
        io.startWrite();
        return {io.ended ? 0 : n, io.ended};
    }

    // Windows does not tell what the client has yet to read of what a pipe holds for it: only
    // a write still under way counts. A write completes once the pipe's buffer has taken it, so
    // a watcher that leaves its events unread counts as having taken them until they fill that
    // buffer and a write waits; only then does the idle time run against it.
    std::size_t unreadByClient() const override { return io_->writePending ? io_->out.size() : 0; }

    // Whether a transfer the wait is for can move now, without waiting.
    bool canMove(const ConnectionInterest& interest) const {
        const PipeIo& io = *io_;
        if (interest.receive && (io.ended || io.inTaken < io.inSize)) return true;
        return interest.send && (io.ended || !io.writePending);
    }

private:
    std::unique_ptr<PipeIo> io_;
    Peer peer_;
    PipeListener& listener_;
};

class PipeListener final : public ClientListener {
public:
    PipeListener(std::wstring name, PSECURITY_DESCRIPTOR security, HANDLE first, HANDLE event,
                 PipePeerReader peerOf)
        : name_(std::move(name)), security_(security), waiting_(first), connectEvent_(event),
          peerOf_(std::move(peerOf)) {}

    ~PipeListener() override {
        for (const auto& io : lingering_)
            CancelIoEx(io->pipe, nullptr);
        // The cancelled transfers' routines run in this alertable sleep; then nothing writes
        // into their buffers any more.
        while (std::any_of(lingering_.begin(), lingering_.end(),
                           [](const auto& io) { return io->busy(); }))
            SleepEx(100, TRUE);
        lingering_.clear();
        if (waiting_ != INVALID_HANDLE_VALUE) {
            if (state_ == Connect::Pending) {
                CancelIoEx(waiting_, &connecting_);
                DWORD ignored;
                GetOverlappedResult(waiting_, &connecting_, &ignored, TRUE);
            }
            CloseHandle(waiting_);
        }
        CloseHandle(connectEvent_);
        LocalFree(security_);
    }

    std::unique_ptr<ClientConnection> accept() override {
        if (waiting_ == INVALID_HANDLE_VALUE) renewWaiting();
        // A client that came and went before it was taken costs a look, not the round.
        for (int tries = 0; tries < 4 && waiting_ != INVALID_HANDLE_VALUE; ++tries) {
            if (state_ == Connect::NotStarted) startConnect();
            if (state_ == Connect::Pending) {
                if (WaitForSingleObject(connectEvent_, 0) != WAIT_OBJECT_0) return nullptr;
                DWORD ignored;
                state_ = GetOverlappedResult(waiting_, &connecting_, &ignored, FALSE)
                             ? Connect::Connected
                             : Connect::Failed;
            }
            const HANDLE taken = waiting_;
            const bool connected = state_ == Connect::Connected;
            // The next instance is there before this one is handed on or closed: the pipe's
            // name is never free for another process to take.
            renewWaiting();
            if (!connected) {
                CloseHandle(taken);
                continue;
            }
            auto io = std::make_unique<PipeIo>(taken);
            Peer peer = peerOf_(taken);
            io->startRead();
            return std::make_unique<PipeConnection>(std::move(io), std::move(peer), *this);
        }
        return nullptr;
    }

    void wait(const std::vector<ConnectionInterest>& interests,
              std::initializer_list<Waitable> wakes, int timeoutMs) override {
        releaseLingering();
        if (waiting_ != INVALID_HANDLE_VALUE && state_ == Connect::NotStarted) startConnect();
        if (waiting_ != INVALID_HANDLE_VALUE && state_ != Connect::Pending) return;
        for (const ConnectionInterest& interest : interests)
            if (static_cast<const PipeConnection*>(interest.connection)->canMove(interest)) return;
        std::vector<HANDLE> handles;
        for (Waitable wake : wakes)
            handles.push_back(reinterpret_cast<HANDLE>(wake));
        DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
        if (waiting_ != INVALID_HANDLE_VALUE)
            handles.push_back(connectEvent_);
        else
            timeout = std::min(timeout, RetryMs);
        const ULONGLONG now = GetTickCount64();
        for (const auto& io : lingering_)
            if (!io->writeCancelled)
                timeout = std::min<DWORD>(
                    timeout, static_cast<DWORD>(io->lingerUntil > now ? io->lingerUntil - now : 0));
        WaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout,
                                 TRUE);
        releaseLingering();
    }

    // Takes over the transfers of a connection that ends.
    void retire(std::unique_ptr<PipeIo> io) {
        if (io->readPending) CancelIoEx(io->pipe, &io->reading.overlapped);
        if (!io->busy()) return;
        io->lingerUntil = GetTickCount64() + LingerMs;
        lingering_.push_back(std::move(io));
    }

private:
    enum class Connect { NotStarted, Pending, Connected, Failed };

    // Started by the serving thread, as all I/O: the listener may be made by another.
    void startConnect() {
        ResetEvent(connectEvent_);
        connecting_ = {};
        connecting_.hEvent = connectEvent_;
        if (ConnectNamedPipe(waiting_, &connecting_)) {
            state_ = Connect::Connected;
            return;
        }
        switch (GetLastError()) {
        case ERROR_IO_PENDING:
            state_ = Connect::Pending;
            return;
        case ERROR_PIPE_CONNECTED:
            state_ = Connect::Connected;
            return;
        default: // a client that has already closed its end, or a broken instance
            state_ = Connect::Failed;
            return;
        }
    }

    // A new instance waits in place of the last one, which its caller keeps or closes; none
    // when the system cannot make one just now.
    void renewWaiting() {
        waiting_ = createPipeInstance(name_, security_, false);
        state_ = Connect::NotStarted;
        if (waiting_ != INVALID_HANDLE_VALUE) startConnect();
    }

    // Ends the lingering transfers whose time is up, and frees those that have completed.
    void releaseLingering() {
        const ULONGLONG now = GetTickCount64();
        for (const auto& io : lingering_)
            if (io->writePending && !io->writeCancelled && now >= io->lingerUntil) {
                io->writeCancelled = true;
                CancelIoEx(io->pipe, &io->writing.overlapped);
            }
        std::erase_if(lingering_, [](const auto& io) { return !io->busy(); });
    }

public:
    static HANDLE createPipeInstance(const std::wstring& name, PSECURITY_DESCRIPTOR security,
                                     bool first) {
        SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
        return CreateNamedPipeW(
            name.c_str(),
            PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            PIPE_UNLIMITED_INSTANCES, OutBufferBytes, InBufferBytes, 0, &attributes);
    }

private:
    std::wstring name_;
    PSECURITY_DESCRIPTOR security_;
    HANDLE waiting_;
    Connect state_ = Connect::NotStarted;
    OVERLAPPED connecting_{};
    HANDLE connectEvent_;
    PipePeerReader peerOf_;
    std::vector<std::unique_ptr<PipeIo>> lingering_;
};

PipeConnection::~PipeConnection() {
    listener_.retire(std::move(io_));
}

ListenResult failed(const std::string& name, const std::string& why) {
    return {nullptr, name + ": " + why};
}

// Whether a pipe of this name is there: a client's open finds it, free or busy, or is denied.
// (A free instance takes the open as a client's that leaves at once.)
bool pipeExists(const std::wstring& name) {
    const HANDLE probe =
        CreateFileW(name.c_str(), 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return true;
    }
    const DWORD error = GetLastError();
    return error == ERROR_PIPE_BUSY || error == ERROR_ACCESS_DENIED;
}

} // namespace

ListenResult listenOnPipe(const std::string& name, PipePeerReader peerOf) {
    constexpr std::string_view Prefix = "\\\\.\\pipe\\";
    if (name.size() <= Prefix.size() || name.compare(0, Prefix.size(), Prefix) != 0)
        return failed(name, "not a pipe's name (\\\\.\\pipe\\...)");
    const AccountSid& account = serviceAccount();
    if (account.text.empty()) return failed(name, "cannot read the service's own account");
    PSECURITY_DESCRIPTOR security = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            pipeSecurityText(account.text).c_str(), SDDL_REVISION_1, &security, nullptr))
        return failed(name, "the pipe's security: " + win::systemMessage(GetLastError()));
    const std::wstring wideName = win::widen(name);
    // A pipe another process made is not joined. The look first gives the reason where the
    // system does not keep to the first instance's flag (Wine); the flag closes the gap after.
    const std::string taken = "another process serves a pipe of this name";
    if (pipeExists(wideName)) {
        LocalFree(security);
        return failed(name, taken);
    }
    const HANDLE first = PipeListener::createPipeInstance(wideName, security, true);
    if (first == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        LocalFree(security);
        if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) return failed(name, taken);
        return failed(name, win::systemMessage(error));
    }
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) {
        const DWORD error = GetLastError();
        CloseHandle(first);
        LocalFree(security);
        return failed(name, win::systemMessage(error));
    }
    return {std::make_unique<PipeListener>(wideName, security, first, event, std::move(peerOf)),
            {}};
}

ListenResult listenForClients(const std::string& name) {
    return listenOnPipe(name, peerOfPipeClient);
}

} // namespace tavrine
