// Whole runs, in virtual time, against a receiver that sends a byte every 0.45 s, just inside the
// serial link's next-byte time-out: each ends within seconds as the cut reply it is, whether its
// line is a status of the usual length or garbage without end.
#include "tests/support/VirtualRun.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using namespace std::chrono_literals;

TEST(TricklingReceiverRun, EndsWithinItsLineTimeAsAReplyCutShort) {
    struct Case {
        const char* what;
        std::string status;
    } cases[] = {
        {"a status of the usual length", "JJY adjusted"},
        {"a status of 2000 bytes", std::string(2000, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ReceiverBehaviour receiver;
        receiver.statusLines = {c.status};
        receiver.byteDelay = 450ms;
        test::VirtualRun run({.receiver = receiver});
        const std::int64_t startNs = run.clock.peekNanoseconds();
        const RunReport report = run.sync.TimeGetSet();
        const std::int64_t tookNs = run.clock.peekNanoseconds() - startNs;
        EXPECT_EQ(report.outcome, RunOutcome::ReceiverFault);
        EXPECT_EQ(report.receiverFault, "a status reply was cut short");
        EXPECT_TRUE(run.clock.sets().empty());
        EXPECT_EQ(run.logLines(), std::vector<std::string>{"[T] [Error] Communication Error"});
        EXPECT_EQ(run.commands(), std::vector<std::string>{"STUS"});
        EXPECT_FALSE(run.state.RS232.Opened());
        // The status wait, then the line's first byte at once (it waits in the queue) and what
        // follows within the line's time.
        const std::chrono::nanoseconds bound = 2s + TRS232::MaxLineTimeAt(9600);
        EXPECT_LE(tookNs, (bound + 10ms).count()) << tookNs / 1000000 << " ms";
    }
}

} // namespace
} // namespace tavrine
