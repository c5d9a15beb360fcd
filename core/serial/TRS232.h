// The serial link to the radio-clock receiver: one port, command texts out, reply lines in.
#pragma once

#include "core/system/Clock.h"
#include "core/system/SerialDevice.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace tavrine {

class TRS232 {
public:
    // The receiver answers "STIM" at its next second boundary, so a reply's first byte can be
    // up to a second away; half a second more covers transmission and a busy machine.
    static constexpr std::chrono::milliseconds FirstByteTimeout{1500};
    // At 9600 baud bytes of one line follow each other within about a millisecond; a pause this
    // long means the receiver stopped sending.
    static constexpr std::chrono::milliseconds NextByteTimeout{500};
    // Receiver lines are a few dozen bytes; a longer one is garbage and must not hold the run.
    static constexpr std::size_t MaxLineLength = 1024;
    // What a line's path and a busy machine may add to a whole line's time on the line.
    static constexpr std::chrono::milliseconds LineMargin{1000};
    // How long a line may take from its first byte to its last at `baudRate`: the longest line
    // at the line's speed and the margin. A receiver that trickles its bytes, each just inside
    // NextByteTimeout, cannot hold the run longer; a slower pace than the line's still passes
    // for a line of the usual length.
    static constexpr std::chrono::nanoseconds MaxLineTimeAt(int baudRate) {
        return static_cast<long long>(MaxLineLength) * characterTimeAt(baudRate) + LineMargin;
    }
    // A 16550-style receive FIFO that holds fewer bytes than its trigger hands them over only
    // when no byte has come for this many character times.
    static constexpr int FifoTimeoutCharacters = 4;

    TRS232(SerialPortOpener& opener, const Clock& clock);

    // Called after every wait for the receiver's bytes, whether any came (a service's sign of
    // life: a read that the system never returns from gives none).
    void SetOnWait(std::function<void()> onWait) { FOnWait = std::move(onWait); }

    void Setup(const std::string& portName, int baudRate);
    void SetPort(const std::string& portName);
    void SetBaudRate(int baudRate);
    bool Open();
    bool Close();
    // Why the latest attempt to open the device failed, in words with the device path; empty
    // after one that succeeded. (Open on an open link attempts nothing and leaves it as it is.)
    const std::string& LastOpenFailure() const { return FLastOpenFailure; }
    // Keeps the port's device for this link's opener until the result goes, across Close and
    // Open; null when nothing could be kept (the next Open then tells why, if it fails).
    std::unique_ptr<PortReservation> ReservePort();
    bool Send(const std::string& text);
    // One line up to its LF, without CR and LF; what came when the bytes stopped for
    // NextByteTimeout, the line reached MaxLineLength or its time MaxLineTimeAt ran out (the
    // line then not complete); empty when no first byte came within FirstByteTimeout.
    std::string ReadLine();
    std::string Query(const std::string& command);
    // Takes every byte already waiting (read, not yet read, or in the device's queue) and
    // returns them: bytes there before a command are not its reply. Once a discard since the
    // port opened found any, also those that follow until the line has been quiet for a while:
    // noise right after a reply reaches the program a few character times (or what the line's
    // path holds it) later. At most MaxLineLength * 4, so that a receiver streaming without end
    // cannot hold the run.
    std::string DiscardInput();
    int InQueueCount();
    std::uint32_t LastRecvTick() const { return FLastRecvTick; }
    // The boot-clock instant (ns) by which the latest line's first byte had begun on the line:
    // the latest instant that every read of the line allows, since a byte that a read returned
    // with k more behind it came at least k character times before the read.
    std::int64_t LastRecvBootNs() const { return FLastRecvBootNs; }
    // How long before the read that returned the latest line's first byte that byte began on
    // the line: what the port's path held it back, which LastRecvBootNs already takes out.
    std::int64_t LastRecvHeldNs() const { return FLastRecvHeldNs; }
    // What stands between the line and the program, as the open port's system describes it.
    SerialLinePath LinePath() const;
    // Whether the latest line ended with its LF; false for one cut short by a time-out or by
    // the length limit, and for an empty result.
    bool LastLineComplete() const { return FLastLineComplete; }

    // Read-only views of the fields that the synchronisation run consults.
    bool Opened() const { return FOpened; }
    const std::string& PortName() const { return FPortName; }
    int BaudRate() const { return FBaudRate; }

private:
    // A received byte and the latest instant at which it can have begun on the line.
    struct ReceivedByte {
        char value;
        std::int64_t latestStartNs;
        std::int64_t readNs; // when the read that returned it returned
    };
    // One read of the device into FPending; false when nothing came within `timeout`.
    bool Fetch(std::chrono::milliseconds timeout);
    // The line's rate, 9600 before Setup.
    int LineRate() const;
    std::int64_t CharacterNs() const;
    // How long the line must stay silent before no more of what came before is on its way.
    std::chrono::milliseconds QuietTime() const;

    SerialPortOpener& opener_;
    const Clock& clock_;
    std::unique_ptr<SerialDevice> FHandle;
    SerialLinePath FLinePath;
    // Bytes read from the device but not yet taken by a line.
    std::deque<ReceivedByte> FPending;
    std::string FPortName;
    bool FOpened = false;
    std::string FLastOpenFailure;
    int FBaudRate = 0;
    std::uint32_t FLastRecvTick = 0;
    std::int64_t FLastRecvBootNs = 0;
    std::int64_t FLastRecvHeldNs = 0;
    bool FLastLineComplete = false;
    bool FTrailingBytesSeen = false; // a discard since the open found bytes
    std::function<void()> FOnWait;
};

} // namespace tavrine
