// tavrine-sync-sim --print-refclock: the lines each server needs for the feed of the options or
// of the settings file, their bounds from query runs on the port, and lines still when the port
// cannot be measured.
#include "tests/cli/CommandRig.h"

#include <gtest/gtest.h>

#include <regex>

namespace tavrine {
namespace {

using test::CommandRig;

// The value of `option` in the line that begins with `start`; none without such a line.
std::optional<double> optionIn(const std::string& text, const std::string& start,
                               const std::string& option) {
    std::smatch m;
    const std::regex line("(^|\n)" + start + "[^\n]* " + option + " ([0-9.]+)");
    if (!std::regex_search(text, m, line)) return std::nullopt;
    return std::stod(m[2]);
}

TEST(SyncCommandRefclock, ChronysLinesCarryTheBoundsMeasuredOnThePort) {
    // A pseudo-terminal holds nothing back but the scheduler's wake-up: a boundary receiver's
    // samples are good to a character time, never to nothing at all. A prompt one's second is
    // placed by watching it change, within half that window: milliseconds.
    const struct {
        const char* name;
        bool onBoundary;
        double lowest, highest;
    } cases[] = {{"on its boundaries", true, 1e-6, 0.00105}, {"at once", false, 0.001, 0.06}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ReceiverBehaviour receiver = test::promptReceiver();
        receiver.timeAtSecondBoundary = c.onBoundary;
        CommandRig rig(receiver);
        rig.writeSettings();
        const test::ChildResult r = rig.run({"--print-refclock", "chrony", "--chrony-socket",
                                             "/run/chrony.tavrine.sock", "--ntp-shm", "2"});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_NE(r.out.find("# 5 of 5 query runs: the first byte held "), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("\n# (the shared memory of unit 2 is for an NTP server"),
                  std::string::npos);
        EXPECT_EQ(r.out.find("\nrefclock SHM"), std::string::npos) << "one receiver, one source";
        const std::string start = "refclock SOCK /run/chrony.tavrine.sock refid JJY poll 7";
        const std::optional<double> delay = optionIn(r.out, start, "delay");
        const std::optional<double> precision = optionIn(r.out, start, "precision");
        ASSERT_TRUE(delay && precision) << r.out;
        EXPECT_GE(*precision, c.lowest);
        EXPECT_LE(*precision, c.highest);
        EXPECT_NEAR(*delay, 2 * *precision, 2e-6);
        EXPECT_EQ(optionIn(r.out, start, "offset"), 0.0);
        EXPECT_TRUE(rig.logLines().empty()) << "measuring logs nothing";
    }
}

TEST(SyncCommandRefclock, NtpLinesComeFromTheSettingsFileAndNeedNoMeasurement) {
    CommandRig rig;
    test::writeFile(rig.settingsFile,
                    "[Tavrine]\r\nCOM=COM3\r\n[Ports]\r\nCOM3=" + rig.dir.file("no-such-device") +
                        "\r\n[Ntp]\r\nShmUnit=1\r\nInterval=64\r\n");
    const test::ChildResult ntpd = rig.run({"--print-refclock", "ntpd"});
    ASSERT_EQ(ntpd.exitStatus, 0) << ntpd.err;
    EXPECT_NE(ntpd.out.find("\nserver 127.127.28.1 minpoll 6 maxpoll 6\n"
                            "fudge 127.127.28.1 time1 0.0 refid JJY\n"),
              std::string::npos)
        << ntpd.out;
    EXPECT_NE(ntpd.out.find("# not measured (1 query runs gave no reading: the port could not "
                            "be opened ("),
              std::string::npos)
        << ntpd.out;
    EXPECT_NE(ntpd.out.find("# unit 1's segment is only its maker's"), std::string::npos);

    const test::ChildResult ntpsec = rig.run({"--print-refclock", "ntpsec", "--ntp-shm", "3"});
    ASSERT_EQ(ntpsec.exitStatus, 0) << ntpsec.err;
    EXPECT_NE(ntpsec.out.find("\nrefclock shm unit 3 refid JJY minpoll 4 maxpoll 4 time1 0.0\n"),
              std::string::npos)
        << ntpsec.out;
    EXPECT_NE(ntpsec.out.find("# the feed writes precision -9 (2^-9 s)"), std::string::npos);

    test::writeFile(rig.settingsFile, "[Tavrine]\r\nCOM=COM3\r\n[Ntp]\r\nShmUnit=300\r\n");
    const test::ChildResult bad = rig.run({"--print-refclock", "ntpd"});
    EXPECT_EQ(bad.exitStatus, 64);
    EXPECT_NE(bad.err.find("[Ntp] ShmUnit '300' is not a unit from 0 to 255"), std::string::npos)
        << bad.err;
}

} // namespace
} // namespace tavrine
