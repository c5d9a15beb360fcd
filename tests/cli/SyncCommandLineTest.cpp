// The command line of tavrine-sync: what each option sets and how a bad one is refused.
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

// Both spellings of a value, "--name value" and "--name=value", are mixed on purpose, since each
// takes its own way to the value.
TEST(SyncCommandLine, OptionsAndTheirValues) {
    // The -5 after --no-adjust has to be taken as its value, although it begins with a dash like
    // an option.
    auto parsed = parseCommandLine({"--config", "/etc/tavrine.ini", "--log-dir=/var/log/tavrine",
                                    "--port", "com3", "--no-adjust", "-5", "--temperature",
                                    "--no-csv", "--query", "--json"});
    ASSERT_EQ(parsed.error, "");
    const CommandOptions& o = parsed.options;
    EXPECT_EQ(o.configFile, "/etc/tavrine.ini");
    EXPECT_EQ(o.logDirectory, "/var/log/tavrine");
    EXPECT_EQ(o.port, "com3"); // passed on as typed, as the window passes its combo box text
    EXPECT_EQ(o.noAdjustLimit, -5);
    EXPECT_EQ(o.temperature, true);
    EXPECT_EQ(o.csvLog, false);
    EXPECT_TRUE(o.query);
    EXPECT_TRUE(o.json);
    EXPECT_FALSE(o.help);

    // An empty command line is no error and leaves these six unset instead of filling in defaults,
    // so a value that was given can be told from one that was not.
    auto none = parseCommandLine({});
    EXPECT_EQ(none.error, "");
    EXPECT_FALSE(none.options.port || none.options.noAdjustLimit || none.options.temperature ||
                 none.options.csvLog || none.options.configFile || none.options.logDirectory);

    // The last of several wins, also between an option and its opposite: 5 then +7 gives 7, and
    // --csv then --no-csv gives false. A leading plus sign is accepted.
    auto last = parseCommandLine({"--no-adjust", "5", "--no-adjust=+7", "--csv", "--no-csv",
                                  "--port=COM3", "--no-temperature", "--temperature"});
    EXPECT_EQ(last.options.noAdjustLimit, 7);
    EXPECT_EQ(last.options.csvLog, false);
    EXPECT_EQ(last.options.port, "COM3");
    EXPECT_EQ(last.options.temperature, true);

    auto feed = parseCommandLine({"--chrony-socket", "/run/chrony.tavrine.sock", "--interval=4"});
    ASSERT_EQ(feed.error, "");
    EXPECT_EQ(feed.options.chronySocket, "/run/chrony.tavrine.sock");
    EXPECT_EQ(feed.options.intervalSeconds, 4);
    // Choosing a feed does not fill in an interval; it stays unset until the option is given.
    EXPECT_FALSE(parseCommandLine({"--chrony-socket=/s"}).options.intervalSeconds);

    // Both feeds may be asked for in one command. The mode is read as octal with or without a
    // leading zero: 640 gives 0640, which is 416 in decimal.
    auto both = parseCommandLine({"--chrony-socket=/s", "--ntp-shm", "2", "--ntp-shm-mode=640"});
    ASSERT_EQ(both.error, "");
    EXPECT_EQ(both.options.ntpShmUnit, 2);
    EXPECT_EQ(both.options.ntpShmMode, 0640);
    // Printing a configuration accepts the options of the feed it describes. Below, --interval
    // passes with --print-refclock alone, though the next test has it refused when it stands by
    // itself.
    auto print = parseCommandLine({"--print-refclock", "ntpsec", "--ntp-shm=0"});
    ASSERT_EQ(print.error, "");
    EXPECT_EQ(parseCommandLine({"--print-refclock", "chrony", "--interval", "4"}).error, "");
    EXPECT_EQ(print.options.printRefclock, "ntpsec");
}

// Each case gives the complete message, compared word for word, so rewording an error means
// changing it here as well.
TEST(SyncCommandLine, BadInputIsRefusedWithItsReason) {
    // An empty value counts as missing: "--config=" does not reach for the next argument, even
    // when a path follows. An option without a value refuses any "=", so "--history=" fails
    // although nothing comes after the sign. A bad value is refused even if a later one would
    // replace it, as with COM0 before COM3.
    const struct {
        // Numbers must be plain from end to end: a leading blank, a second sign, a fraction or a
        // 0x prefix is refused, and so is 99999999999, which does not fit in 32 bits. The mode
        // 0800 has a digit that is not octal, while 1777 is octal but goes beyond the nine
        // permission bits.
        std::vector<std::string> arguments;
        // For options that exclude each other the message does not depend on their order:
        // --chrony-socket is the one named whether it comes before --query or after --json.
        const char* error;
    } cases[] = {
        {{"--verbose"}, "unknown option '--verbose'"},
        {{"-q"}, "unknown option '-q'"},
        {{"now"}, "unexpected argument 'now'"},
        {{"--port"}, "--port needs a value"},
        {{"--config="}, "--config needs a value"},
        {{"--query=yes"}, "--query takes no value"},
        {{"--json=true"}, "--json takes no value"},
        {{"--history="}, "--history takes no value"},
        {{"--"}, "unknown option '--'"},
        {{"--config=", "/etc/tavrine.ini"}, "--config needs a value"},
        {{"--log-dir", ""}, "--log-dir needs a value"},
        {{"--port=COM0", "--port=COM3"},
         "--port: 'COM0' is not a port from COM1 to COM9 (a run would use COM1 instead)"},
        {{"--port", "COM0"},
         "--port: 'COM0' is not a port from COM1 to COM9 (a run would use COM1 instead)"},
        {{"--port=COM10"},
         "--port: 'COM10' is not a port from COM1 to COM9 (a run would use COM1 instead)"},
        {{"--port", "/dev/ttyUSB0"},
         "--port: '/dev/ttyUSB0' is not a port from COM1 to COM9 (a run would use COM1 instead)"},
        {{"--no-adjust", "ten"}, "--no-adjust: 'ten' is not a whole number of minutes"},
        {{"--no-adjust", "1.5"}, "--no-adjust: '1.5' is not a whole number of minutes"},
        {{"--no-adjust", "+-1"}, "--no-adjust: '+-1' is not a whole number of minutes"},
        {{"--no-adjust", " 5"}, "--no-adjust: ' 5' is not a whole number of minutes"},
        {{"--no-adjust", "99999999999"},
         "--no-adjust: '99999999999' is not a whole number of minutes"},
        {{"--chrony-socket"}, "--chrony-socket needs a value"},
        {{"--chrony-socket=/run/s", "--interval", "0"},
         "--interval: '0' is not a whole number of seconds from 1"},
        {{"--chrony-socket=/run/s", "--interval", "2.5"},
         "--interval: '2.5' is not a whole number of seconds from 1"},
        {{"--interval", "16"},
         "--interval is the time between samples for --chrony-socket or --ntp-shm"},
        {{"--ntp-shm", "256"}, "--ntp-shm: '256' is not a unit from 0 to 255"},
        {{"--ntp-shm", "-1"}, "--ntp-shm: '-1' is not a unit from 0 to 255"},
        {{"--ntp-shm", "0x1"}, "--ntp-shm: '0x1' is not a unit from 0 to 255"},
        {{"--ntp-shm", "1", "--ntp-shm-mode", "0800"},
         "--ntp-shm-mode: '0800' is not octal permissions such as 0600"},
        {{"--ntp-shm", "1", "--ntp-shm-mode", "1777"},
         "--ntp-shm-mode: '1777' is not octal permissions such as 0600"},
        {{"--ntp-shm-mode", "0600"},
         "--ntp-shm-mode gives the permissions of the segment of --ntp-shm"},
        {{"--ntp-shm", "0", "--json"},
         "--ntp-shm does not go with --json: it never sets the clock anyway"},
        {{"--print-refclock", "openntpd"},
         "--print-refclock: 'openntpd' is not one of chrony, ntpsec, ntpd"},
        {{"--print-refclock", "chrony", "--query"},
         "--print-refclock goes only with the settings and the feed's options"},
        {{"--service", "status", "--ntp-shm", "0"},
         "--service goes only with --socket and --json: the service runs with the "
         "administrator's settings"},
        {{"--chrony-socket", "/run/s", "--query"},
         "--chrony-socket does not go with --query: it never sets the clock anyway"},
        {{"--json", "--chrony-socket", "/run/s"},
         "--chrony-socket does not go with --json: it never sets the clock anyway"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // A refusal comes back as text in the result, not as an exception, so one loop can go
        // through all the cases.
        EXPECT_EQ(parseCommandLine(c.arguments).error, c.error);
    }
}

// Only the start of each entry is compared, so most descriptions can be reworded freely; the
// groups and the entries listed have to keep their order.
TEST(SyncCommandLine, HelpListsTheOptionsByGroupBetweenUsageAndExitStatuses) {
    const std::string help = usageText("tavrine-sync");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test of the prefix.
    EXPECT_EQ(help.rfind("Usage: tavrine-sync [OPTION]...\n", 0), 0u) << help;
    std::size_t at = 0;
    for (const char* line :
         {"\n\nRun:\n  --query ", "\n  --config FILE        the settings",
          "\n\nSettings overrides:\n  --port COMn          the receiver's",
          "\n  --no-temperature       (settings: Temperature)\n", "\n\nOutput:\n  --json ",
          "\n\nTime server feed:\n  --chrony-socket PATH ", "\n  --ntp-shm UNIT ",
          "\n  --interval SECONDS   seconds", "\n  --print-refclock SERVER",
          "\n\nHistory:\n  --history ",
          "\n\nHelp:\n  -h, --help           show this text and exit\n", "\n\nThe options override",
          "\nExit status:\n", "\n  64  bad usage: "}) {
        SCOPED_TRACE(line);
        // Each search starts where the previous text was found, so a text that appears only
        // earlier in the help is not accepted. It starts at the beginning of that match, not after
        // it, so that neighbours can share a newline: one text may end with the newline the next
        // begins with.
        at = help.find(line, at);
        // Stops at the first text not found, because npos as the next starting point would make
        // every later search fail too.
        ASSERT_NE(at, std::string::npos) << help;
    }
}

} // namespace
} // namespace tavrine
