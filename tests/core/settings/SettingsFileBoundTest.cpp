// A settings file is read whole, with one open, once per reading, and never when it holds more
// than 1 MiB: such a file is refused unopened, and never rewritten.
#include "core/settings/SettingsKeys.h"
#include "core/settings/TIniFile.h"
#include "tests/support/FileOpens.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tavrine {
namespace {

// Ends inside [Tavrine] with a line break, so lines appended to it, such as COM=COM3, still belong
// to that section.
const std::string Start = "[Tavrine]\r\nInterval=5\r\n";

TEST(SettingsFileBound, TenKeysOfOneReadingCostOneOpen) {
    test::TempDir dir;
    const std::string path = dir.file("tavrine.ini");
    test::writeFile(path, Start + "COM=COM3\r\nRun=1\r\n[Receiver]\r\nTimeZone=Asia/Tokyo\r\n"
                                  "TimeReplies=4\r\n[Ports]\r\nCOM3=/dev/ttyUSB0\r\n");
    // The counter starts after writeFile, so what it counts comes from TIniFile alone.
    test::FileOpens opens(path);
    const TIniFile ini(path);
    EXPECT_EQ(opens.count(), 0) << "making the object reads nothing";

    EXPECT_EQ(ini.ReadInteger(SettingsSection, KeyInterval, 10), 5);
    // The file has no such line, so the default passed in comes back; a missing key must not cost
    // a second open either.
    EXPECT_EQ(ini.ReadInteger(SettingsSection, KeyNoAdjustTime, 60), 60);
    // Where the file holds a key, the default differs from its value (COM1 against COM3), so a
    // match proves that the file was read.
    EXPECT_EQ(ini.ReadString(SettingsSection, KeyCom, "COM1"), "COM3");
    EXPECT_TRUE(ini.ReadBool(SettingsSection, KeyRun, false));
    EXPECT_FALSE(ini.ReadBool(SettingsSection, KeyTemperature, false));
    EXPECT_FALSE(ini.ReadBool(SettingsSection, KeyCsvLog, false));
    EXPECT_EQ(ini.ReadString(ReceiverSection, KeyTimeZone, "local"), "Asia/Tokyo");
    EXPECT_EQ(ini.ReadInteger(ReceiverSection, KeyTimeReplies, 3), 4);
    EXPECT_EQ(ini.ReadString(PortsSection, "COM3", ""), "/dev/ttyUSB0");
    EXPECT_EQ(ini.readProblem(), "");
    // Taken after the last read and after readProblem, so an extra open by either would show.
    EXPECT_EQ(opens.count(), 1);
}

TEST(SettingsFileBound, AFileAboveOneMebibyteIsRefusedUnopenedAndNeverRewritten) {
    struct Case {
        const char* name;
        // The bound is inclusive: 1048576 bytes are still read, 1048577 are refused.
        std::uintmax_t size;
        bool refused;
    } cases[] = {
        {"1 MiB exactly", MaxSettingsFileBytes, false},
        {"a byte more", MaxSettingsFileBytes + 1, true},
        {"2 MiB, sparse", 2 * MaxSettingsFileBytes, true},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::string path = dir.file("tavrine.ini");
        test::writeFile(path, Start);
        // Growing the file keeps Start at its front, so Interval=5 is there to be found in every
        // case and only the size decides.
        std::filesystem::resize_file(path, c.size); // the rest zeros, a hole on disk
        test::FileOpens opens(path);
        const TIniFile ini(path);
        if (!c.refused) {
            EXPECT_EQ(ini.ReadInteger(SettingsSection, KeyInterval, 10), 5) << c.name;
            EXPECT_EQ(ini.readProblem(), "") << c.name;
            continue;
        }
        // A refused file gives the caller's default, 10, not the 5 it holds. Nothing is thrown, so
        // only readProblem tells this from a missing key.
        EXPECT_EQ(ini.ReadInteger(SettingsSection, KeyInterval, 10), 10) << c.name;
        EXPECT_EQ(ini.readProblem(),
                  path + ": too big for a settings file (more than 1048576 bytes, 1 MiB)")
            << c.name;
        // Must come before the readFile below, which opens the file itself.
        EXPECT_EQ(opens.count(), 0) << c.name << ": refused by its size, unopened";

        // Rewriting it would lose what it holds, or take the time and memory of reading it.
        TIniFile writer(path);
        // The writer is a new object that has read nothing yet, so the refusal cannot lean on the
        // reading above.
        try {
            writer.WriteInteger(SettingsSection, KeyInterval, 20);
            // Reached only if WriteInteger returns normally; the failure is recorded and the
            // checks of the file below still run.
            ADD_FAILURE() << c.name << ": written";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(std::string(e.what()), path + " に書き込めません") << c.name;
        }
        // Size and beginning are checked together: a rewrite that dropped the zeros would change
        // the size, one that put 20 for 5 in place would change the first bytes.
        EXPECT_EQ(std::filesystem::file_size(path), c.size) << c.name;
        EXPECT_EQ(test::readFile(path).substr(0, Start.size()), Start) << c.name;
    }
}

} // namespace
} // namespace tavrine
