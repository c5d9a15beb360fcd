// Start-up of the main window's behaviour: its order, the settings it loads and the entries
// that loading writes back.
#include "tests/core/form/FormRig.h"

#include "core/rtl/DateTimeText.h"
#include "core/system/TimeZones.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace tavrine {
namespace {

using test::FormRig;
using test::FormRigOptions;
using test::logged;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// With no settings file, loading falls back to the defaults. The journal is compared as a whole,
// so the order counts too: caption, port selection and tray icon come before the loaded values,
// and the version status comes last.
TEST(MainFormStartup, FirstStartWithoutSettingsFile) {
    FormRig rig;
    rig.form.FormCreate();

    EXPECT_EQ(
        rig.view.journal,
        (std::vector<std::string>{"caption Tavrine [0.02a]", "selectFirstPort", "addTrayIcon",
                                  "interval := 10", "noAdjust := 60", "port := COM1", "CBRun := 0",
                                  "CBTemp := 0", "CBcsv := 0", "status Tavrine Version0.02a"}));
    // The fake's interval starts at "1", so loading 10 changes the text and fires the change
    // handler. The limit already reads "60", so setting it to 60 is journaled but fires nothing.
    EXPECT_EQ(rig.view.interval.text, "10");
    EXPECT_EQ(rig.view.noAdjust.text, "60");
    EXPECT_EQ(rig.view.port, "COM1");
    // Only the interval differs from the control's design value, so only it is written.
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=10\r\n");
    // The date in the name comes from the rig's clock, so the expected name is built from that
    // clock too.
    EXPECT_EQ(rig.state.Log.LogFileName,
              rig.dir.file("tavrine") + yymmdd(localDateTime(rig.clock.now())) + ".log");
    EXPECT_THAT(rig.logLines(), ElementsAre(logged("[Start Program] Tavrine Version0.02a")));
    EXPECT_FALSE(rig.state.IsOnline);
    EXPECT_FALSE(rig.form.Timer1().enabled());
    // The period is set from the loaded interval although the timer stays disabled: 10 minutes *
    // 60000 ms = 600000.
    EXPECT_EQ(rig.form.Timer1().interval(), 600000u);
    EXPECT_FALSE(rig.timer.armed);
    EXPECT_TRUE(rig.view.showOnStart);
    EXPECT_TRUE(rig.view.errors.empty());
    EXPECT_TRUE(rig.form.startupFinished());
}

// FormCreate itself goes online here and completes the first run before it returns, so the log,
// the status and the armed timer can be checked straight afterwards.
TEST(MainFormStartup, RunSetGoesOnlineAtOnceAndStartsHidden) {
    FormRig rig({.settings = "[Tavrine]\r\nRun=1\r\n"});
    rig.clock.setWallOffsetSeconds(-30);
    rig.form.FormCreate();

    const auto lines = rig.logLines();
    // Stops the test on a wrong count, because the lines below index up to lines[2].
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], logged("[Start Program] Tavrine Version0.02a"));
    EXPECT_EQ(lines[1], logged("ON Line"));
    EXPECT_THAT(lines[2], StartsWith(logged("[AdjustTime] (")));
    EXPECT_TRUE(rig.state.IsOnline);
    EXPECT_EQ(rig.view.onlineCaption, "オフライン");
    EXPECT_THAT(rig.view.status(), StartsWith("AdjustTime "));
    EXPECT_FALSE(rig.view.showOnStart);
    // Hiding is the last step, after the switch to online and its first run have reported their
    // results.
    EXPECT_EQ(rig.view.journal.back(), "startHidden");
    EXPECT_TRUE(rig.form.Timer1().enabled());
    EXPECT_EQ(rig.timer.armed, std::chrono::milliseconds(600000));
}

// A table of settings files: what the controls show after loading, and the file afterwards.
TEST(MainFormStartup, LoadingFiresTheHandlersOfChangedControls) {
    // The three middle fields are control texts after loading; `after` is the whole file, byte for
    // byte. An entry is written back only when loading changes its control's text or mark. 0x14
    // turns "1" into "20", so the file gets 20, while 0 is clamped to 1, equals the starting text
    // and leaves the file alone. 0xFFFFFFFB is -5 as a signed 32-bit number, and the limit control
    // has no bounds to clamp it.
    struct Case {
        const char* name;
        const char* before;
        const char* interval;
        const char* noAdjust;
        const char* port;
        const char* after;
    } cases[] = {
        {"hexadecimal interval rewritten in decimal", "[Tavrine]\r\nInterval=0x14\r\n", "20", "60",
         "COM1", "[Tavrine]\r\nInterval=20\r\n"},
        {"interval that is no number gives the default", "[Tavrine]\r\nInterval=abc\r\n", "10",
         "60", "COM1", "[Tavrine]\r\nInterval=10\r\n"},
        {"interval 0 shows 1, like the design value, so the entry keeps 0",
         "[Tavrine]\r\nInterval=0\r\n", "1", "60", "COM1", "[Tavrine]\r\nInterval=0\r\n"},
        {"interval above the maximum", "[Tavrine]\r\nInterval=1000000000\r\n", "999999999", "60",
         "COM1", "[Tavrine]\r\nInterval=999999999\r\n"},
        {"negative limit kept and rewritten in decimal",
         "[Tavrine]\r\nInterval=10\r\nNoAdjustTime=0xFFFFFFFB\r\n", "10", "-5", "COM1",
         "[Tavrine]\r\nInterval=10\r\nNoAdjustTime=-5\r\n"},
        {"the port is loaded but never written", "[Tavrine]\r\nInterval=1\r\nCOM=COM3\r\n", "1",
         "60", "COM3", "[Tavrine]\r\nInterval=1\r\nCOM=COM3\r\n"},
        {"a check box entry rewritten as 1", "[Tavrine]\r\nInterval=10\r\nCSVlog=5\r\n", "10", "60",
         "COM1", "[Tavrine]\r\nInterval=10\r\nCSVlog=1\r\n"},
        {"boolean that is no number gives the default", "[Tavrine]\r\nInterval=10\r\nRun=yes\r\n",
         "10", "60", "COM1", "[Tavrine]\r\nInterval=10\r\nRun=yes\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own rig, since both the file and the controls' starting texts decide
        // what is written.
        FormRig rig({.settings = c.before, .portsLeadNowhere = true});
        rig.form.FormCreate();
        EXPECT_EQ(rig.view.interval.text, c.interval);
        EXPECT_EQ(rig.view.noAdjust.text, c.noAdjust);
        EXPECT_EQ(rig.view.port, c.port);
        EXPECT_EQ(rig.settingsText(), c.after);
        EXPECT_TRUE(rig.view.errors.empty());
    }
}

TEST(MainFormStartup, CheckBoxesSetTheLogsFormatAndTemperature) {
    FormRig rig({.settings = "[Tavrine]\r\nInterval=10\r\nTemperature=1\r\nCSVlog=1\r\n"});
    rig.form.FormCreate();
    EXPECT_TRUE(rig.view.checked(CheckBoxId::CBTemp));
    EXPECT_TRUE(rig.state.Log.RecordTemperature);
    EXPECT_TRUE(rig.state.Log.CsvLog);
    // The extension shows that the CSV setting is already in force when start-up names the log.
    EXPECT_THAT(rig.state.Log.LogFileName, ::testing::EndsWith(".csv"));

    // The check box writes "temperature"; key names ignore case, so it is the same entry.
    rig.view.click(CheckBoxId::CBTemp);
    // The click clears the mark that loading had set, and its handler updates the log and the file
    // together.
    EXPECT_FALSE(rig.state.Log.RecordTemperature);
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=10\r\nTemperature=0\r\nCSVlog=1\r\n");
}

TEST(MainFormStartup, RefusedWriteWhileLoadingEndsTheStartUp) {
    FormRig rig({.settingsInMissingFolder = true});
    rig.form.FormCreate();

    // The interval's handler is the first to write; its refusal ends the loading there.
    EXPECT_EQ(rig.view.errors,
              (std::vector<std::string>{rig.files.settingsFile + " に書き込めません."}));
    EXPECT_EQ(rig.view.journal.back(), "error " + rig.view.errors[0]);
    // This is the fake's starting text, not a loaded value: loading stopped at the interval before
    // reaching the limit.
    EXPECT_EQ(rig.view.noAdjust.text, "60");
    EXPECT_TRUE(rig.state.Log.LogFileName.empty());
    EXPECT_TRUE(std::filesystem::is_empty(rig.dir.path())) << "nothing may be logged";
    // The version status normally closes a start-up, so an empty list shows that the end was never
    // reached.
    EXPECT_TRUE(rig.view.statuses.empty());
    EXPECT_TRUE(rig.view.showOnStart);
    EXPECT_FALSE(rig.form.startupFinished());
}

// A settings file the program cannot read is never replaced by defaults: each write it would
// make is refused as one the system refuses. Too big to read (above 1 MiB) is one such file.
TEST(MainFormStartup, ASettingsFileItCannotReadIsNeverOverwritten) {
    // 5 differs from the default of 10, so the interval shown later tells whether the file was
    // read.
    const std::string start = "[Tavrine]\r\nInterval=5\r\n";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"a folder in its place",
         [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"2 MiB",
         [&](const std::string& path) {
             test::writeFile(path, start);
             // Growing the file pads it with zero bytes to 2 << 20 = 2097152 bytes, twice the 1
             // MiB limit, while its beginning stays a valid settings text.
             std::filesystem::resize_file(path, 2 << 20);
         }},
    };
    for (const Case& c : cases) {
        FormRig rig;
        // The obstacle must be in place before FormCreate, which reads the settings.
        c.make(rig.files.settingsFile);
        rig.form.FormCreate();
        const std::string refused = rig.files.settingsFile + " に書き込めません.";
        EXPECT_EQ(rig.view.errors, std::vector<std::string>{refused}) << c.name;
        EXPECT_EQ(rig.view.interval.text, "10") << c.name;
        EXPECT_FALSE(rig.form.startupFinished()) << c.name;
        // The handlers still work after a failed start-up, so this click attempts a write of its
        // own and brings a second, identical error.
        rig.view.click(CheckBoxId::CBTemp);
        EXPECT_EQ(rig.view.errors, (std::vector<std::string>{refused, refused})) << c.name;
        // Only the oversized file has contents to compare; the folder case ends with the error
        // checks above.
        if (std::filesystem::is_regular_file(rig.files.settingsFile)) {
            // An unchanged size and an unchanged beginning together show that no write shortened
            // the file or replaced its entries.
            EXPECT_EQ(std::filesystem::file_size(rig.files.settingsFile), 2u << 20) << c.name;
            EXPECT_EQ(test::readFile(rig.files.settingsFile).substr(0, start.size()), start);
        }
    }
}

} // namespace
} // namespace tavrine
