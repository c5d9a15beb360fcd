// A stand-in for the radio-clock receiver on the master side of a pseudo-terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrine::sim {

// What goes wrong with one reply, as noise on the line or a glitch of the receiver makes it.
enum class ReplyFaultKind {
    Lost,    // no reply at all
    Cut,     // the first half of the line, without its CR LF
    Garbled, // one to three bytes of the line replaced by other printable bytes
    Late,    // the whole reply, but `lateBy` later than it would come (past the time-outs)
    Shifted, // a DATE or STIM reply telling the receiver's time moved by `shiftSeconds`
    // The first byte `lateBy` after the moment it would leave, a "STIM" reply's after its second
    // boundary while still telling that boundary's second: as a slow line or a busy reader
    // makes a reply look.
    Delayed,
};

struct ReplyFault {
    std::string command; // "STUS", "DATE", "STIM" or "TEMP"
    // Which reply to that command since the behaviour was set, from 1; 0: every one.
    int occurrence = 0;
    ReplyFaultKind kind = ReplyFaultKind::Lost;
    double shiftSeconds = 0.0;
    std::chrono::milliseconds lateBy{2500}; // Late; also Delayed, where it is a few ms
};

// The fault of the `occurrence`-th reply to `command`, if `faults` gives it one (the first that
// matches).
const ReplyFault* faultFor(const std::vector<ReplyFault>& faults, const std::string& command,
                           int occurrence);

// How the simulated receiver answers. Everything may be changed while it runs (setBehaviour).
// Commands are lines ending in CR LF; every reply is one line ending in CR LF. Empty lines and
// unknown commands are recorded but not answered.
struct ReceiverBehaviour {
    // Offset of the receiver's clock from this machine's real-time clock, in seconds. Its date
    // and time are that clock in the receiver's zone (zone, utcOffsetSeconds).
    double clockOffsetSeconds = 0.0;
    // How fast the receiver's clock runs against this machine's, in parts per million (positive:
    // fast): it gains this much on the offset per second since the simulator started.
    double driftPpm = 0.0;
    // The zone the receiver tells its time in: this many seconds east of UTC, without daylight
    // saving (a JJY receiver: 32400, Japan time); empty: this machine's local zone.
    std::optional<int> utcOffsetSeconds;
    // The zone by its name in the system's database, summer time and all; wins over
    // utcOffsetSeconds. Empty: as utcOffsetSeconds says.
    std::string zone;
    // After the receiver's midnight its date reply still names the day before for this long (a
    // receiver that turns its date late).
    std::chrono::milliseconds dateLag{0};
    // Answers to "STUS", in order, one line each (the last one repeats); each gets the two
    // trailing check characters appended unless rawStatusLines is set. A setBehaviour with
    // other status lines starts again from the first.
    std::vector<std::string> statusLines = {"JJY adjusted"};
    bool rawStatusLines = false;
    // Temperature text of the "TEMP" reply (two trailing check characters are appended).
    std::string temperatureText = "25.0,24.5";
    // Answer "STIM" at the receiver's next second boundary with the second that begins then
    // (the reply's first byte marks the boundary). Off: answer at once (after replyDelay) with
    // the second current when the reply leaves.
    bool timeAtSecondBoundary = true;
    // Raise the thread to a real-time priority around each boundary where the system allows it,
    // so that a busy test machine does not make the simulator late. Off: normal priority, as a
    // real receiver's bytes meet the machine (the benchmark measures that).
    bool realtimePriority = true;
    // Exact reply lines (without CR LF) in place of the real date ("yyyy/mm/dd WWW") or time
    // ("hh:mm:ss"); the time still leaves on the boundary. They win over `garbage`.
    std::optional<std::string> dateReply;
    std::optional<std::string> timeReply;
    // Text after the real time ("hh:mm:ss" + this), as a receiver that adds check characters.
    std::string timeReplySuffix;
    // The line between receiver and program: every byte arrives `lineLatency` after it left, and
    // then only at the next tick of a free-running grid of `latencyGrid` (a USB adapter's latency
    // timer: 16 ms; 0: no grid).
    std::chrono::microseconds lineLatency{0};
    std::chrono::microseconds latencyGrid{0};
    // Before that, a UART's receive FIFO that hands bytes over when it holds this many, or four
    // character times after the last when it holds fewer (Linux sets a 16550A's to 8; 0: none).
    int fifoTrigger = 0;
    // Misbehaviour.
    bool silent = false;                     // never answers (still records commands)
    bool silentTime = false;                 // answers everything but "STIM"
    std::chrono::milliseconds replyDelay{0}; // before each reply; "STIM" then waits for the
                                             // boundary that follows the delay
    // Between the bytes of a reply; none: one character time at the speed the line is set to, as
    // a receiver sends them.
    std::optional<std::chrono::nanoseconds> byteDelay;
    bool garbage = false;                // DATE and STIM answered with bytes that hold
                                         // no digit
    bool nulBytes = false;               // a NUL byte in the middle of every reply line
    bool repeatedReplies = false;        // every reply line sent twice in a row
    std::string afterEachReply;          // bytes sent right after every reply line
    bool endlessLineAfterStatus = false; // STUS answered by "x" at 9600 baud, never an
                                         // LF, until the behaviour changes
    bool endlessStatusLines = false;     // STUS answered by "JJY receiving" lines at 9600
                                         // baud until the behaviour changes
    // Closes both sides of the line once this many commands have arrived since this behaviour
    // was set (0: at once; the last of them gets no answer). The holder of the device then sees
    // a hang-up, and the device disappears. Negative: never.
    int hangUpAfterCommands = -1;
    // Faults of single replies, by command and occurrence.
    std::vector<ReplyFault> faults;
};

// One "STIM" reply as sent.
struct TimeReplyRecord {
    // When the first byte left the receiver (CLOCK_BOOTTIME): right after its write returned, or
    // on a line that holds bytes (lineLatency, latencyGrid) the moment it set off, so that the
    // program's lateness includes the line's.
    std::int64_t firstByteBootNs = 0;
    std::string text; // the line sent, without CR LF
};

class ReceiverSimulator {
public:
    // Opens the pseudo-terminal and starts answering. Throws std::system_error when the system
    // has no pseudo-terminal to give.
    explicit ReceiverSimulator(ReceiverBehaviour behaviour = {});
    ~ReceiverSimulator(); // stops answering at once (even mid-reply) and closes the line
    ReceiverSimulator(const ReceiverSimulator&) = delete;
    ReceiverSimulator& operator=(const ReceiverSimulator&) = delete;

    // Path of the pseudo-terminal's slave side: the device the program opens. The simulator
    // holds the device open itself, so it stays raw and the program may close and reopen it.
    std::string devicePath() const;
    void setBehaviour(const ReceiverBehaviour& behaviour);
    // Command lines received so far ("STUS", "DATE", "STIM", "TEMP", "" for an empty line).
    std::vector<std::string> commands() const;
    std::vector<TimeReplyRecord> timeReplies() const;
    // The receiver's clock now: this machine's real-time clock (seconds since the Unix epoch)
    // plus the offset. It sends this instant's local date and time.
    double receiverTimeNow() const;
    // Receiver clock minus this machine's real-time clock at `realtimeNs` (nanoseconds since the
    // Unix epoch), in seconds: the offset plus what the drift has added by then.
    double receiverOffsetAt(std::int64_t realtimeNs) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavrine::sim
