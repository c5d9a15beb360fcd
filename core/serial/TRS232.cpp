#include "core/serial/TRS232.h"

#include "core/UConst.h"
#include "core/serial/PortName.h"

#include <algorithm>
#include <utility>

namespace tavrine {

TRS232::TRS232(SerialPortOpener& opener, const Clock& clock) : opener_(opener), clock_(clock) {}

void TRS232::Setup(const std::string& portName, int baudRate) {
    SetPort(portName);
    SetBaudRate(baudRate);
}

void TRS232::SetPort(const std::string& portName) {
    FPortName = portNameOfRun(portName);
}

void TRS232::SetBaudRate(int baudRate) {
    FBaudRate = (baudRate == 4800 || baudRate == 9600) ? baudRate : 9600;
}

bool TRS232::Open() {
    if (FOpened) return false;
    SerialOpenResult opened = opener_.open(FPortName, FBaudRate);
    FLastOpenFailure = std::move(opened.failure);
    if (!opened.device) return false;
    FHandle = std::move(opened.device);
    FLinePath = FHandle->linePath();
    FPending.clear();
    FTrailingBytesSeen = false;
    FOpened = true;
    return true;
}

std::unique_ptr<PortReservation> TRS232::ReservePort() {
    return opener_.reserve(FPortName);
}

bool TRS232::Close() {
    if (!FOpened) return false;
    bool closed = FHandle->close();
    FOpened = !closed;
    if (closed) {
        FHandle.reset();
        FPending.clear();
    }
    return closed;
}

bool TRS232::Send(const std::string& text) {
    if (!FOpened || text.size() > static_cast<std::size_t>(OutQueueSize)) return false;
    return FHandle->write(text);
}

SerialLinePath TRS232::LinePath() const {
    return FOpened ? FLinePath : SerialLinePath{};
}

int TRS232::LineRate() const {
    return FBaudRate > 0 ? FBaudRate : 9600;
}

std::int64_t TRS232::CharacterNs() const {
    return characterTimeAt(LineRate()).count();
}

bool TRS232::Fetch(std::chrono::milliseconds timeout) {
    char buffer[256];
    const std::size_t count = FHandle->read(timeout, buffer, sizeof buffer);
    const std::int64_t readNs = clock_.bootNanoseconds();
    if (FOnWait) FOnWait();
    if (count == 0) return false;
    const std::int64_t characterNs = CharacterNs();
    // The last byte of the read could be handed over no sooner than the device's character time
    // after it began; each byte before it began at least one character time earlier still.
    std::int64_t lastStartNs = readNs - FHandle->characterTime().count();
    // Fewer bytes than a UART's trigger came only by its FIFO's time-out, that long after the
    // last of them.
    if (FLinePath.kind == SerialLinePath::Kind::Uart &&
        count < static_cast<std::size_t>(std::max(FLinePath.receiveTrigger, 0)))
        lastStartNs -= FifoTimeoutCharacters * characterNs;
    for (std::size_t i = 0; i < count; ++i)
        FPending.push_back({buffer[i],
                            lastStartNs - static_cast<std::int64_t>(count - 1 - i) * characterNs,
                            readNs});
    return true;
}

std::string TRS232::ReadLine() {
    FLastLineComplete = false;
    if (!FOpened) return {};
    const bool got = !FPending.empty() || Fetch(FirstByteTimeout);
    FLastRecvTick = clock_.tickCount();
    FLastRecvBootNs = clock_.bootNanoseconds() - FHandle->characterTime().count();
    FLastRecvHeldNs = 0;
    std::int64_t firstReadNs = 0;
    std::string result;
    if (!got) return result;
    const std::int64_t characterNs = CharacterNs();
    const std::int64_t deadlineNs = clock_.bootNanoseconds() + MaxLineTimeAt(LineRate()).count();
    char byte = 0;
    for (std::size_t bytesRead = 0; byte != '\n' && bytesRead < MaxLineLength; ++bytesRead) {
        if (FPending.empty()) {
            // However its bytes are paced, the line ends within its time.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                std::chrono::nanoseconds(deadlineNs - clock_.bootNanoseconds()));
            if (left.count() <= 0 || !Fetch(std::min(NextByteTimeout, left))) break;
        }
        const ReceivedByte received = FPending.front();
        FPending.pop_front();
        byte = received.value;
        // The line's bytes came one after another: its first began at least this much earlier.
        const std::int64_t lineStartNs =
            received.latestStartNs - static_cast<std::int64_t>(bytesRead) * characterNs;
        if (bytesRead == 0) firstReadNs = received.readNs;
        FLastRecvBootNs = bytesRead == 0 ? lineStartNs : std::min(FLastRecvBootNs, lineStartNs);
        // The first byte stays whatever it is (a lone LF or CR is a line of its own).
        if (bytesRead == 0 || (byte != '\n' && byte != '\r')) result += byte;
    }
    FLastLineComplete = byte == '\n';
    if (!result.empty()) FLastRecvHeldNs = firstReadNs - FLastRecvBootNs;
    return result;
}

std::string TRS232::Query(const std::string& command) {
    if (!Send(command)) return {};
    return ReadLine();
}

std::string TRS232::DiscardInput() {
    std::string discarded;
    if (!FOpened) return discarded;
    constexpr std::size_t Limit = MaxLineLength * 4;
    // Waiting for a quiet line costs every command that much, and widens the window in which a
    // prompt receiver's second change is watched: only once the receiver has shown bytes after
    // its replies.
    const std::chrono::milliseconds quiet =
        FTrailingBytesSeen ? QuietTime() : std::chrono::milliseconds(0);
    do {
        for (; !FPending.empty() && discarded.size() < Limit; FPending.pop_front())
            discarded += FPending.front().value;
    } while (discarded.size() < Limit && Fetch(quiet));
    if (!discarded.empty()) FTrailingBytesSeen = true;
    return discarded;
}

std::chrono::milliseconds TRS232::QuietTime() const {
    // Two characters on the line, a UART's FIFO time-out, a USB adapter's latency timer (16 ms,
    // the usual default, when the system does not say).
    std::int64_t characters = 2;
    if (FLinePath.kind == SerialLinePath::Kind::Uart) characters += FifoTimeoutCharacters;
    std::int64_t ms = (characters * CharacterNs() + 999999) / 1000000;
    if (FLinePath.kind == SerialLinePath::Kind::UsbAdapter)
        ms += FLinePath.latencyTimerMs >= 0 ? FLinePath.latencyTimerMs : 16;
    return std::chrono::milliseconds(ms);
}

int TRS232::InQueueCount() {
    if (!FOpened) return 0;
    const int waiting = FHandle->inQueueCount();
    if (waiting < 0) return FPending.empty() ? waiting : static_cast<int>(FPending.size());
    return waiting + static_cast<int>(FPending.size());
}

} // namespace tavrine
