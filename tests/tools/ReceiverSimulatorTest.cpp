// The receiver simulator as the program meets it: through the slave side of its pseudo-terminal.
#include "tools/receiver_sim/ReceiverSimulator.h"
#include "tools/receiver_sim/ReceiverClock.h"
#include "tools/receiver_sim/ReceiverReplies.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tavrine::sim {
namespace {

using namespace std::chrono_literals;

// The program's side of the line: the slave device opened the way a serial port is opened.
class SlaveLine {
public:
    explicit SlaveLine(const std::string& path)
        : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~SlaveLine() {
        if (fd_ >= 0) close(fd_);
    }
    SlaveLine(const SlaveLine&) = delete;
    SlaveLine& operator=(const SlaveLine&) = delete;

    int fd() const { return fd_; }

    void send(const std::string& bytes) const {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The bytes up to and including the first LF, or whatever came before a gap of `timeout`.
    std::string readLine(std::chrono::milliseconds timeout = 3000ms) const {
        std::string line;
        char c = 0;
        while (readByte(timeout, c)) {
            line += c;
            if (c == '\n') break;
        }
        return line;
    }

    // Up to `count` bytes, each within `timeout` of the one before.
    std::string readBytes(std::size_t count, std::chrono::milliseconds timeout = 3000ms) const {
        std::string bytes;
        char c = 0;
        while (bytes.size() < count && readByte(timeout, c))
            bytes += c;
        return bytes;
    }

    // Reads until the line stays quiet for `quiet`.
    void drainUntilQuiet(std::chrono::milliseconds quiet) const {
        char c = 0;
        while (readByte(quiet, c)) {
        }
    }

    short pollEvents(std::chrono::milliseconds timeout) const {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return 0;
        return p.revents;
    }

private:
    bool readByte(std::chrono::milliseconds timeout, char& c) const {
        if ((pollEvents(timeout) & POLLIN) == 0) return false;
        return read(fd_, &c, 1) == 1;
    }

    int fd_;
};

std::int64_t bootNowNs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string localText(std::int64_t seconds, const char* format) {
    const auto t = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&t, &local);
    char text[64];
    strftime(text, sizeof text, format, &local);
    return text;
}

std::string utcText(std::int64_t seconds, const char* format) {
    const auto t = static_cast<time_t>(seconds);
    tm utc{};
    gmtime_r(&t, &utc);
    char text[64];
    strftime(text, sizeof text, format, &utc);
    return text;
}

// The clock offset that makes the receiver's clock read `utcSecond` (seconds since the epoch) now.
double offsetToReach(std::int64_t utcSecond) {
    return static_cast<double>(utcSecond) - static_cast<double>(realtimeNanoseconds()) / 1e9;
}

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool holdsDigit(const std::string& text) {
    for (unsigned char c : text)
        if (std::isdigit(c)) return true;
    return false;
}

TEST(ReceiverSimReplyTexts, FormatsOfDateTimeAndCheckCharacters) {
    tm local{};
    local.tm_year = 2003 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 1;
    local.tm_wday = 4;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    EXPECT_EQ(receiverDateText(local), "2003/05/01 THU");
    EXPECT_EQ(receiverTimeText(local), "09:05:07");
    EXPECT_EQ(withCheckCharacters("JJY adjusted"), "JJY adjusted61");
    EXPECT_EQ(withCheckCharacters(""), "00");
    // Byte sums above 255 wrap; bytes count as unsigned.
    EXPECT_EQ(withCheckCharacters(std::string(2, '\xff')), std::string(2, '\xff') + "FE");
    EXPECT_EQ(withNulInMiddle("abcd"), std::string("ab\0cd", 5));
}

TEST(ReceiverSimDialogue, StatusRepliesFollowTheirOrderAndTheLastRepeats) {
    ReceiverBehaviour behaviour;
    behaviour.statusLines = {"JJY receiving", "JJY adjusted"};
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());
    ASSERT_GE(line.fd(), 0);

    for (const char* expected :
         {"JJY receivingC9\r\n", "JJY adjusted61\r\n", "JJY adjusted61\r\n"}) {
        line.send("STUS\r\n");
        EXPECT_EQ(line.readLine(), expected);
    }

    behaviour.statusLines = {"adjusted"};
    behaviour.rawStatusLines = true;
    sim.setBehaviour(behaviour);
    line.send("STUS\r\n");
    EXPECT_EQ(line.readLine(), "adjusted\r\n");
    EXPECT_EQ(sim.commands(), (std::vector<std::string>{"STUS", "STUS", "STUS", "STUS"}));
}

TEST(ReceiverSimDialogue, DateReplyIsTheReceiversLocalDateAndWeekday) {
    ReceiverBehaviour behaviour;
    behaviour.clockOffsetSeconds = -10 * 86400 + 0.5; // another day than this machine's
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());

    const auto before = static_cast<std::int64_t>(std::floor(sim.receiverTimeNow()));
    line.send("DATE\r\n");
    const std::string reply = line.readLine();
    const auto after = static_cast<std::int64_t>(std::floor(sim.receiverTimeNow()));

    // Either side of a midnight that passed meanwhile.
    std::vector<std::string> expected;
    for (std::int64_t s : {before, after})
        expected.push_back(localText(s, "%Y/%m/%d ") + upper(localText(s, "%a")) + "\r\n");
    EXPECT_TRUE(reply == expected[0] || reply == expected[1]) << reply;
}

struct ZoneCase {
    const char* name;
    const char* zone;
    std::optional<int> utcOffsetSeconds; // set as well, to be overruled by the zone
    std::int64_t utcSecond;              // where the receiver's clock stands
    int zoneOffsetSeconds;               // the zone's offset from UTC there
};

void PrintTo(const ZoneCase& c, std::ostream* os) {
    *os << c.name;
}

class ReceiverSimZones : public testing::TestWithParam<ZoneCase> {};

// A named zone tells its own wall time, summer time included, whatever this machine's zone is.
TEST_P(ReceiverSimZones, DateAndTimeAreTheZonesWallTime) {
    const ZoneCase& c = GetParam();
    ReceiverBehaviour behaviour;
    behaviour.zone = c.zone;
    behaviour.utcOffsetSeconds = c.utcOffsetSeconds;
    behaviour.timeAtSecondBoundary = false;
    behaviour.clockOffsetSeconds = offsetToReach(c.utcSecond);
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());

    const auto before = static_cast<std::int64_t>(std::floor(sim.receiverTimeNow()));
    line.send("DATE\r\n");
    const std::string date = line.readLine();
    line.send("STIM\r\n");
    const std::string time = line.readLine();
    const auto after = static_cast<std::int64_t>(std::floor(sim.receiverTimeNow()));

    bool dateMatched = false, timeMatched = false;
    for (std::int64_t s = before; s <= after; ++s) {
        const std::int64_t wall = s + c.zoneOffsetSeconds;
        dateMatched =
            dateMatched || date == utcText(wall, "%Y/%m/%d ") + upper(utcText(wall, "%a")) + "\r\n";
        timeMatched = timeMatched || time == utcText(wall, "%H:%M:%S") + "\r\n";
    }
    EXPECT_TRUE(dateMatched) << date;
    EXPECT_TRUE(timeMatched) << time;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiverSimZones,
    testing::Values(
        // 2024-07-15 10:00 UTC: Berlin keeps summer time (UTC+2).
        ZoneCase{"BerlinSummer", "Europe/Berlin", std::nullopt, 1721037600, 2 * 3600},
        // 2024-01-15 10:00 UTC: Berlin keeps standard time (UTC+1).
        ZoneCase{"BerlinWinter", "Europe/Berlin", std::nullopt, 1705312800, 3600},
        // A zone west of UTC in its summer time, named beside a fixed Japan offset.
        ZoneCase{"NamedZoneWinsOverFixedOffset", "America/New_York", 9 * 3600, 1721037600,
                 -4 * 3600}),
    [](const testing::TestParamInfo<ZoneCase>& info) { return info.param.name; });

struct DateLagCase {
    const char* name;
    std::chrono::milliseconds dateLag;
    const char* expected;
};

void PrintTo(const DateLagCase& c, std::ostream* os) {
    *os << c.name;
}

class ReceiverSimDateLag : public testing::TestWithParam<DateLagCase> {};

// Three seconds after the receiver's midnight (2024-03-01 00:00:03 UTC) its date names the day
// before while the lag lasts, and the new day once the lag is over.
TEST_P(ReceiverSimDateLag, DateTurnsOnlyAfterTheLag) {
    ReceiverBehaviour behaviour;
    behaviour.utcOffsetSeconds = 0;
    behaviour.dateLag = GetParam().dateLag;
    behaviour.clockOffsetSeconds = offsetToReach(1709251203);
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());
    line.send("DATE\r\n");
    EXPECT_EQ(line.readLine(), std::string(GetParam().expected) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceiverSimDateLag,
                         testing::Values(DateLagCase{"StillYesterday", 10s, "2024/02/29 THU"},
                                         DateLagCase{"LagOver", 1s, "2024/03/01 FRI"}),
                         [](const testing::TestParamInfo<DateLagCase>& info) {
                             return info.param.name;
                         });

TEST(ReceiverSimDialogue, TimeReplyBeginsOnTheSecondItNames) {
    ReceiverBehaviour behaviour;
    behaviour.clockOffsetSeconds = 3600.25; // a boundary a quarter second off this machine's
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());

    const std::int64_t sentNs = bootNowNs();
    const double sentReceiverTime = sim.receiverTimeNow();
    line.send("STIM\r\n");
    const std::string reply = line.readLine();
    const double readReceiverTime = sim.receiverTimeNow();
    const std::int64_t readNs = bootNowNs();

    // The named second began after the command went out and before the reply was read.
    std::optional<std::int64_t> named;
    for (auto s = static_cast<std::int64_t>(std::floor(sentReceiverTime)) + 1;
         s <= readReceiverTime; ++s)
        if (reply == localText(s, "%H:%M:%S") + "\r\n") named = s;
    ASSERT_TRUE(named) << reply;

    const auto replies = sim.timeReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].text + "\r\n", reply);
    EXPECT_GE(replies[0].firstByteBootNs, sentNs);
    EXPECT_LE(replies[0].firstByteBootNs, readNs);
    // The first byte left inside the second it names (the receiver clock read back through the
    // monotonic clock; a little slack for the two readings).
    const double firstByteReceiverTime =
        readReceiverTime - static_cast<double>(readNs - replies[0].firstByteBootNs) / 1e9;
    EXPECT_GE(firstByteReceiverTime, static_cast<double>(*named) - 0.01);
    EXPECT_LT(firstByteReceiverTime, static_cast<double>(*named) + 1.0);
}

TEST(ReceiverSimDialogue, DriftingClockGainsItsRateAndStillAnswersOnItsOwnBoundary) {
    ReceiverBehaviour behaviour;
    behaviour.clockOffsetSeconds = 0.25;
    behaviour.driftPpm = 200000; // a fifth fast: a boundary timed at the plain rate is 0.2 s off
    ReceiverSimulator sim(behaviour);
    const std::int64_t t0 = realtimeNanoseconds();
    EXPECT_NEAR(sim.receiverOffsetAt(t0 + 10 * nanosecondsPerSecond) - sim.receiverOffsetAt(t0),
                2.0, 1e-9);

    SlaveLine line(sim.devicePath());
    line.send("STIM\r\n");
    const std::string reply = line.readLine();
    const ClockPair now = readClockPair();
    const auto replies = sim.timeReplies();
    ASSERT_EQ(replies.size(), 1u);
    const std::int64_t firstByteRealNs = now.realtimeNs - (now.bootNs - replies[0].firstByteBootNs);
    const double receiverAtFirstByte =
        static_cast<double>(firstByteRealNs) / 1e9 + sim.receiverOffsetAt(firstByteRealNs);
    const auto named = static_cast<std::int64_t>(std::llround(receiverAtFirstByte));
    EXPECT_EQ(reply, localText(named, "%H:%M:%S") + "\r\n");
    // The first byte left on the boundary of the receiver's own second (a little slack for a
    // late wake-up of the simulator on a busy machine).
    EXPECT_GE(receiverAtFirstByte, static_cast<double>(named) - 1e-4);
    EXPECT_LT(receiverAtFirstByte, static_cast<double>(named) + 0.02);
}

// A delayed time reply leaves that long after its boundary and still names the boundary's second,
// as a reply held up on its way looks to the program.
TEST(ReceiverSimDialogue, DelayedTimeReplyNamesTheSecondItWasLateFor) {
    ReceiverBehaviour behaviour;
    behaviour.faults = {
        {.command = "STIM", .occurrence = 1, .kind = ReplyFaultKind::Delayed, .lateBy = 40ms}};
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());
    line.send("STIM\r\n");
    const std::string reply = line.readLine();
    const ClockPair now = readClockPair();
    const auto replies = sim.timeReplies();
    ASSERT_EQ(replies.size(), 1u);
    const std::int64_t firstByteRealNs = now.realtimeNs - (now.bootNs - replies[0].firstByteBootNs);
    const std::int64_t second = firstByteRealNs / nanosecondsPerSecond;
    EXPECT_EQ(reply, localText(second, "%H:%M:%S") + "\r\n");
    // At least the delay after the boundary (a busy machine only adds to it).
    EXPECT_GE(firstByteRealNs - second * nanosecondsPerSecond, 40'000'000);
}

TEST(ReceiverSimDialogue, TimeReplyOffTheBoundaryIsTheCurrentSecond) {
    ReceiverBehaviour behaviour;
    behaviour.clockOffsetSeconds = -7200.5;
    behaviour.timeAtSecondBoundary = false;
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());

    const double before = sim.receiverTimeNow();
    line.send("STIM\r\n");
    const std::string reply = line.readLine();
    const double after = sim.receiverTimeNow();

    bool matched = false;
    for (auto s = static_cast<std::int64_t>(std::floor(before)); s <= after; ++s)
        matched = matched || reply == localText(s, "%H:%M:%S") + "\r\n";
    EXPECT_TRUE(matched) << reply;
}

// A prompt receiver with a reply delay answers that long after the command, naming the second
// current when the reply leaves, not the one when the command came.
TEST(ReceiverSimDialogue, DelayedPromptTimeReplyNamesTheSecondItLeavesIn) {
    ReceiverBehaviour behaviour;
    behaviour.timeAtSecondBoundary = false;
    behaviour.replyDelay = 1200ms; // always into a later second than the command's
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());

    const std::int64_t sentNs = bootNowNs();
    const double before = sim.receiverTimeNow();
    line.send("STIM\r\n");
    ASSERT_NE(line.pollEvents(3000ms) & POLLIN, 0);
    const std::int64_t arrivedNs = bootNowNs();
    const std::string reply = line.readLine();
    const double after = sim.receiverTimeNow();

    EXPECT_GE(arrivedNs - sentNs, 1'200'000'000);
    bool matched = false;
    for (auto s = static_cast<std::int64_t>(std::floor(before + 1.2)); s <= after; ++s)
        matched = matched || reply == localText(s, "%H:%M:%S") + "\r\n";
    EXPECT_TRUE(matched) << reply;
}

struct ExactReplyCase {
    const char* name;
    void (*adjust)(ReceiverBehaviour&);
    const char* command;
    std::string expected;
};

void PrintTo(const ExactReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class ReceiverSimExactReplies : public testing::TestWithParam<ExactReplyCase> {};

TEST_P(ReceiverSimExactReplies, AnswersWithTheExpectedBytes) {
    ReceiverBehaviour behaviour;
    behaviour.timeAtSecondBoundary = false; // keeps the table fast
    GetParam().adjust(behaviour);
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());
    line.send(std::string(GetParam().command) + "\r\n");
    EXPECT_EQ(line.readLine(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiverSimExactReplies,
    testing::Values(
        ExactReplyCase{"Temperature", [](ReceiverBehaviour& b) { b.temperatureText = "21.5"; },
                       "TEMP", "21.5C6\r\n"},
        ExactReplyCase{"DateOverride", [](ReceiverBehaviour& b) { b.dateReply = "2003/05/01"; },
                       "DATE", "2003/05/01\r\n"},
        ExactReplyCase{"TimeOverride", [](ReceiverBehaviour& b) { b.timeReply = "23:59:50"; },
                       "STIM", "23:59:50\r\n"},
        ExactReplyCase{"EmptyTimeOverride", [](ReceiverBehaviour& b) { b.timeReply = ""; }, "STIM",
                       "\r\n"},
        ExactReplyCase{"NulInStatus", [](ReceiverBehaviour& b) { b.nulBytes = true; }, "STUS",
                       std::string("JJY adj\0usted61\r\n", 17)},
        ExactReplyCase{"NulInTime",
                       [](ReceiverBehaviour& b) {
                           b.nulBytes = true;
                           b.timeReply = "12:34:56";
                       },
                       "STIM", "12:3" + std::string(1, '\0') + "4:56\r\n"},
        ExactReplyCase{"SlowBytes",
                       [](ReceiverBehaviour& b) { b.byteDelay = std::chrono::milliseconds(3); },
                       "STUS", "JJY adjusted61\r\n"}),
    [](const testing::TestParamInfo<ExactReplyCase>& info) { return info.param.name; });

TEST(ReceiverSimMisbehaviour, GarbageDateAndTimeHoldNoDigits) {
    ReceiverBehaviour behaviour;
    behaviour.garbage = true;
    behaviour.timeAtSecondBoundary = false;
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());
    for (const char* command : {"DATE\r\n", "STIM\r\n"}) {
        line.send(command);
        const std::string reply = line.readLine();
        ASSERT_GE(reply.size(), 3u) << command;
        EXPECT_EQ(reply.substr(reply.size() - 2), "\r\n");
        EXPECT_FALSE(holdsDigit(reply)) << reply;
    }
}

TEST(ReceiverSimMisbehaviour, SilentReceiverRecordsButNeverAnswers) {
    ReceiverBehaviour behaviour;
    behaviour.silent = true;
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());
    line.send("STUS\r\nSTIM\r\n");
    EXPECT_EQ(line.readLine(300ms), "");
    EXPECT_EQ(sim.commands(), (std::vector<std::string>{"STUS", "STIM"}));
}

TEST(ReceiverSimMisbehaviour, EmptyAndUnknownLinesAreRecordedButNotAnswered) {
    ReceiverSimulator sim;
    SlaveLine line(sim.devicePath());
    line.send("\r\nHELLO\r\nSTUS\r\n");
    // Had the first two lines been answered, their replies would come before this one.
    EXPECT_EQ(line.readLine(), "JJY adjusted61\r\n");
    EXPECT_EQ(sim.commands(), (std::vector<std::string>{"", "HELLO", "STUS"}));
}

TEST(ReceiverSimMisbehaviour, ReplyDelayHoldsTheReplyBack) {
    ReceiverBehaviour behaviour;
    behaviour.replyDelay = 600ms;
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());
    line.send("STUS\r\n");
    EXPECT_EQ(line.pollEvents(100ms) & POLLIN, 0);
    EXPECT_EQ(line.readLine(), "JJY adjusted61\r\n");
}

// A line with a latency and a USB adapter's timer: the time reply's bytes reach the program no
// earlier than the latency after each left, held and handed over together at the timer's ticks,
// while the record keeps the instant the first byte left on the receiver's boundary.
TEST(ReceiverSimLine, LatencyGridDeliversTheTimeReplyLateAndInBatches) {
    ReceiverBehaviour behaviour;
    behaviour.lineLatency = 60ms;
    behaviour.latencyGrid = 40ms;
    behaviour.byteDelay = 2ms; // ten bytes over 18 ms: at most one tick falls among them
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());
    line.send("STIM\r\n");

    struct Batch {
        std::int64_t atNs;
        std::string bytes;
    };
    std::vector<Batch> batches;
    std::string received;
    while (received.find('\n') == std::string::npos && (line.pollEvents(3000ms) & POLLIN) != 0) {
        const std::int64_t atNs = bootNowNs();
        char buffer[64];
        const ssize_t n = read(line.fd(), buffer, sizeof buffer);
        if (n <= 0) break;
        batches.push_back({atNs, std::string(buffer, static_cast<std::size_t>(n))});
        received += batches.back().bytes;
    }
    const ClockPair now = readClockPair();
    const auto replies = sim.timeReplies();
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_EQ(received, replies[0].text + "\r\n");

    // Without the timer the bytes would come one by one, 2 ms apart.
    EXPECT_LE(batches.size(), 2u);
    const std::int64_t leftNs = replies[0].firstByteBootNs;
    EXPECT_GE(batches.front().atNs, leftNs + 60'000'000);
    EXPECT_GE(batches.back().atNs, leftNs + 18'000'000 + 60'000'000); // the last byte's latency

    // The record is the boundary the reply left on, not its arrival (a little slack for a late
    // wake-up of the simulator on a busy machine).
    const std::int64_t leftRealNs = now.realtimeNs - (now.bootNs - leftNs);
    const double receiverAtLeaving =
        static_cast<double>(leftRealNs) / 1e9 + sim.receiverOffsetAt(leftRealNs);
    const auto named = static_cast<std::int64_t>(std::llround(receiverAtLeaving));
    EXPECT_EQ(replies[0].text, localText(named, "%H:%M:%S"));
    EXPECT_GE(receiverAtLeaving, static_cast<double>(named) - 1e-4);
    EXPECT_LT(receiverAtLeaving, static_cast<double>(named) + 0.04);
}

TEST(ReceiverSimLine, ClosingAndReopeningTheDeviceKeepsTheDialogue) {
    ReceiverSimulator sim;
    for (int round = 0; round < 3; ++round) {
        SlaveLine line(sim.devicePath());
        ASSERT_GE(line.fd(), 0) << round;
        line.send("STUS\r\n");
        EXPECT_EQ(line.readLine(), "JJY adjusted61\r\n") << round;
    }
}

TEST(ReceiverSimLine, HangUpAfterCommandsClosesTheLineUnanswered) {
    ReceiverBehaviour behaviour;
    behaviour.hangUpAfterCommands = 2;
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());
    line.send("\r\nSTUS\r\n");

    EXPECT_NE(line.pollEvents(3000ms) & POLLHUP, 0);
    char c = 0;
    EXPECT_LE(read(line.fd(), &c, 1), 0); // end of file, no reply byte
    errno = 0;
    EXPECT_EQ(write(line.fd(), "STUS\r\n", 6), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_LT(open(sim.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC), 0);
    EXPECT_EQ(sim.commands(), (std::vector<std::string>{"", "STUS"}));
}

TEST(ReceiverSimLine, HangUpOfZeroCommandsClosesAtOnce) {
    ReceiverSimulator sim;
    SlaveLine line(sim.devicePath());
    line.send("STUS\r\n");
    EXPECT_EQ(line.readLine(), "JJY adjusted61\r\n");

    ReceiverBehaviour behaviour;
    behaviour.hangUpAfterCommands = 0;
    sim.setBehaviour(behaviour);
    EXPECT_NE(line.pollEvents(3000ms) & POLLHUP, 0);
}

TEST(ReceiverSimStreams, EndlessLineNeverReachesLfAndStopsWithTheSimulator) {
    std::optional<ReceiverSimulator> sim(std::in_place, [] {
        ReceiverBehaviour b;
        b.endlessLineAfterStatus = true;
        return b;
    }());
    SlaveLine line(sim->devicePath());
    line.send("STUS\r\n");
    const std::string stream = line.readBytes(200);
    EXPECT_EQ(stream, std::string(200, 'x'));

    sim.reset(); // must return while the stream runs
    EXPECT_NE(line.pollEvents(3000ms) & POLLHUP, 0);
}

TEST(ReceiverSimStreams, EndlessStatusLinesRunUntilTheBehaviourChanges) {
    ReceiverBehaviour behaviour;
    behaviour.endlessStatusLines = true;
    ReceiverSimulator sim(behaviour);
    SlaveLine line(sim.devicePath());
    line.send("STUS\r\n");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(line.readLine(), "JJY receivingC9\r\n") << i;

    sim.setBehaviour(ReceiverBehaviour{});
    line.drainUntilQuiet(200ms);
    tcflush(line.fd(), TCIFLUSH); // the tail of a line cut short
    line.send("STUS\r\n");
    EXPECT_EQ(line.readLine(), "JJY adjusted61\r\n");
}

TEST(ReceiverSimStreams, DestructionInterruptsAWaitForTheBoundary) {
    std::optional<ReceiverSimulator> sim(std::in_place);
    SlaveLine line(sim->devicePath());
    line.send("STIM\r\n");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (sim->commands().empty() && std::chrono::steady_clock::now() < deadline)
        usleep(1000);
    ASSERT_FALSE(sim->commands().empty()) << "the command never arrived";
    sim.reset(); // returns without waiting for the boundary
    EXPECT_NE(line.pollEvents(3000ms) & POLLHUP, 0);
}

} // namespace
} // namespace tavrine::sim
