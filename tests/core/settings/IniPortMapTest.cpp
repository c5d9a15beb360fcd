// COM names reach their Linux devices through the [Ports] section, read at every look-up.
#include "core/settings/IniPortMap.h"
#include "core/settings/SettingsFile.h"
#include "core/system/ExecutablePath.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

TEST(IniFilePortMap, MapsNamesFromThePortsSectionOnly) {
    test::TempDir dir;
    const std::string path = dir.file("clock.ini");
    test::writeFile(path, "[Tavrine]\r\nCOM=COM3\r\nCOM4=/dev/wrong\r\n"
                          "[ports]\r\n com3 = /dev/ttyUSB0 \r\nCOM5=\"/dev/ttyACM0\"\r\n");
    IniPortMap map(path);
    EXPECT_EQ(map.devicePathFor("COM3"), "/dev/ttyUSB0");
    EXPECT_EQ(map.devicePathFor("COM5"), "/dev/ttyACM0");
    EXPECT_EQ(map.devicePathFor("COM4"), "");
    EXPECT_EQ(map.devicePathFor("COM1"), "");
    EXPECT_EQ(IniPortMap(dir.file("none.ini")).devicePathFor("COM3"), "");
}

TEST(IniFilePortMap, AnEditAppliesAtTheNextLookUp) {
    test::TempDir dir;
    const std::string path = dir.file("clock.ini");
    IniPortMap map(path);
    EXPECT_EQ(map.devicePathFor("COM3"), "");
    test::writeFile(path, "[Ports]\r\nCOM3=/dev/ttyUSB0\r\n");
    EXPECT_EQ(map.devicePathFor("COM3"), "/dev/ttyUSB0");
    test::writeFile(path, "[Ports]\r\nCOM3=/dev/ttyUSB1\r\n");
    EXPECT_EQ(map.devicePathFor("COM3"), "/dev/ttyUSB1");
}

TEST(IniFileLocation, SitsBesideTheExecutableWithTheExtensionIni) {
    const std::string exe = executablePath();
    ASSERT_FALSE(exe.empty());
    // The test program has no extension, so ".ini" is added to its full path.
    EXPECT_EQ(settingsFilePath(), exe + ".ini");
    EXPECT_EQ(changeFileExt("/opt/tools/clock.exe", ".ini"), "/opt/tools/clock.ini");
}

} // namespace
} // namespace tavrine
