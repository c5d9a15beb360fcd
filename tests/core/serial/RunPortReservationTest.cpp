// A synchronisation run keeps its port for itself from its first open to its last close, and
// leaves it free for others afterwards, whichever way the run ends.
#include "core/rtl/DateTimeText.h"
#include "tests/support/SyncRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavrine {
namespace {

using test::SyncRig;
using test::SyncRigOptions;

TEST(RunPortReservation, PortIsFreeForOthersAfterEveryKindOfRun) {
    struct Case {
        const char* name;
        std::function<void(sim::ReceiverBehaviour&)> receiver;
    } cases[] = {
        {"answered", [](sim::ReceiverBehaviour&) {}},
        {"silent receiver", [](sim::ReceiverBehaviour& b) { b.silent = true; }},
        {"date that does not exist",
         [](sim::ReceiverBehaviour& b) { b.dateReply = "2003/02/30 SUN"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncRigOptions o;
        o.clockSpeed = 0;
        o.receiver.timeAtSecondBoundary = false;
        c.receiver(o.receiver);
        SyncRig rig(o);
        try {
            rig.sync.TimeGetSet(RunMode::Query);
        } catch (const EConvertError&) {
            // a date that does not exist leaves the run this way; the port must be free all the
            // same
        }
        auto other = makeSystemSerialPortOpener(&rig.ports);
        EXPECT_NE(other->reserve("COM3"), nullptr);
        SerialOpenResult opened = other->open("COM3", 9600);
        EXPECT_NE(opened.device, nullptr) << opened.failure;
    }
}

// Between the run's close and reopen (the receiver's wake-up) only the run's reservation keeps
// the port: another program's open meets the lock file, whoever runs it.
TEST(RunPortReservation, AReservedPortIsRefusedToOthersWhileTheRunHasItClosed) {
    SyncRig rig;
    auto run = makeSystemSerialPortOpener(&rig.ports);
    std::unique_ptr<PortReservation> reservation = run->reserve("COM3");
    ASSERT_NE(reservation, nullptr);
    auto other = makeSystemSerialPortOpener(&rig.ports);
    SerialOpenResult refused = other->open("COM3", 9600);
    EXPECT_EQ(refused.device, nullptr);
    EXPECT_EQ(refused.failure, rig.receiver.devicePath() + ": held by another program");

    SerialOpenResult own = run->open("COM3", 9600);
    ASSERT_NE(own.device, nullptr) << own.failure;
    EXPECT_TRUE(own.device->close());
    reservation.reset();
    SerialOpenResult freed = other->open("COM3", 9600);
    EXPECT_NE(freed.device, nullptr) << freed.failure;
}

} // namespace
} // namespace tavrine
