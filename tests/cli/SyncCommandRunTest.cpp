// tavrine-sync-sim run as a child process against the receiver simulator: what each kind of
// run prints, logs and exits with.
#include "tests/cli/CommandRig.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <regex>

namespace tavrine {
namespace {

using test::ChildResult;
using test::CommandRig;

// Seconds a prompt receiver finds between its clock and one 30 s behind it: its time reply is
// the current whole second, so a little less than 30.
constexpr const char* ThirtySeconds = R"((2[89](\.\d{1,4})?|30(\.\d{1,4})?))";
// Checks the shape only, not the value: "2026/13/45 99:99:99" would match too. The PC clock's
// milliseconds are not part of it, so the query patterns add them after {time}.
constexpr const char* DateTimeText = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)";

// Regex text, hence the escaped full stop. It ends with the newline, so a pattern that closes with
// {try} adds none of its own.
constexpr const char* TryHelp = R"(Try 'tavrine-sync-sim --help' for more information\.\n)";

// A pattern with its placeholders {30s}, {time} and {try} filled in.
std::string pattern(std::string text) {
    // Each value is regex text that goes in unescaped. The {30s} value brings three capture
    // groups, so a back reference such as \1 in a pattern that also holds {30s} must count them.
    const std::pair<std::string, std::string> placeholders[] = {
        {"{30s}", ThirtySeconds}, {"{time}", DateTimeText}, {"{try}", TryHelp}};
    // The search starts again from the beginning after each replacement, so every occurrence is
    // filled in. It ends only because no value contains its own placeholder; one that did would
    // loop for ever.
    for (const auto& [name, value] : placeholders)
        for (std::size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, name.size(), value);
    return text;
}

// The default of Case::receiver, so that the test can call the pointer without asking whether a
// case has one.
void asIs(sim::ReceiverBehaviour&) {}
// A run that sets the clock needs a receiver that answers on its second boundaries, as a real one
// does: two readings of a prompt one need not agree.
void onBoundary(sim::ReceiverBehaviour& b) {
    b.timeAtSecondBoundary = true;
}

// One run and what it must leave behind. The defaults describe a run that succeeds in silence,
// logs nothing and talks to the receiver; a case names only what differs. Designated initializers
// must keep the order of the members here, so a new member goes where the table can still name it
// in order.
struct Case {
    const char* name;
    std::vector<std::string> arguments = {}; // "{dir}" stands for the rig's folder
    std::vector<std::string> environment = {};
    // A plain function pointer: the lambdas in the table convert to it only as long as they
    // capture nothing.
    void (*receiver)(sim::ReceiverBehaviour&) = asIs;
    bool missingDevice = false; // the port leads to a device that does not exist
    int exitStatus = 0;
    // Matched against the whole output, so the empty default means that nothing may be printed.
    const char* out = ""; // patterns, with placeholders
    const char* err = "";
    // One pattern for each log line, in order. An empty list also demands that no log file exists.
    std::vector<const char*> log = {};
    // Checked both ways: true needs at least one command, false allows none at all.
    bool portTouched = true; // the receiver got commands
    // The receiver, and the PC 30 s behind it, at noon whatever the hour: a time shifted hours
    // stays on its date.
    bool atNoon = false;
};

// Must stay above the table: both are built at start-up in the order of their definition, and the
// table copies this string.
const std::string PcBehind = "TAVRINE_SIM_OFFSET=-30";

// Unless a case passes --no-adjust, the limit is the 60 minutes the test writes to the settings
// file. The 30 s of PcBehind pass it, while "--no-adjust 1" stops 600 s, which is ten minutes.
const Case cases[] = {
    {.name = "adjusted",
     .environment = {PcBehind},
     .receiver = onBoundary,
     .exitStatus = 0,
     .out = R"(AdjustTime \d{1,2}:\d\d:\d\d\({30s}s\)<JJY adjusted>\n)",
     .log = {R"(\[T\] \[AdjustTime\] \({30s}s\) JJY adjusted \*\* Caution! \*\*)"}},
    {.name = "query answers without setting or logging",
     .arguments = {"--query"},
     .environment = {PcBehind},
     .exitStatus = 0,
     .out = "Radio clock: {time}\nPC clock:    {time}\\.\\d{3}\n"
            "Difference:  {30s}s \\(the PC clock is behind\\)\n"
            "Receiver:    answers at once \\(prompt\\); its second placed within [0-9.]+ ms\n"
            "Line:        pseudo-terminal: bytes come as they are written; a reply written in one "
            "piece is dated to within its length\n"},
    {.name = "query of a receiver nine hours off gives the time zone hint",
     .arguments = {"--query"},
     .environment = {"TAVRINE_SIM_OFFSET=-32400"},
     .exitStatus = 0,
     .out = "Radio clock: {time}\nPC clock:    {time}\\.\\d{3}\n"
            "Difference:  [0-9.,]+s \\(the PC clock is behind\\)\n"
            "Receiver:    answers at once \\(prompt\\); its second placed within [0-9.]+ ms\n"
            "Line:        pseudo-terminal: bytes come as they are written; a reply written in one "
            "piece is dated to within its length\n",
     .err = "tavrine-sync-sim: the receiver is 9 hours ahead of this PC: it seems to tell Japan "
            "time while this PC keeps another time zone; set TimeZone=Asia/Tokyo in the "
            "\\[Receiver\\] section of the settings file\n"},
    {.name = "not adjusted because of the limit",
     .arguments = {"--no-adjust", "1"},
     .environment = {"TAVRINE_SIM_OFFSET=-600"},
     .exitStatus = 1,
     .err = R"(Don't Adjust \[{time}\]\n)",
     .log = {R"(\[T\] \[Don't Adjust\] RadioClock Time:{time})"}},
    {.name = "silent receiver",
     .environment = {PcBehind},
     .receiver = [](sim::ReceiverBehaviour& b) { b.silent = true; },
     .exitStatus = 2,
     .err = "\\[Error\\]電波時計と通信できません。\n",
     .log = {R"(\[T\] \[Error\] Communication Error)"}},
    {.name = "receiver not adjusted",
     .environment = {PcBehind},
     .receiver = [](sim::ReceiverBehaviour& b) { b.statusLines = {"JJY receiving"}; },
     .exitStatus = 2,
     .err = "\\[Error\\]電波時計と通信できません。\n",
     .log = {R"(\[T\] \[Error\] Communication Error)"}},
    {.name = "open failure",
     .missingDevice = true,
     .exitStatus = 3,
     .err = "COM3のオープンに失敗しました。\\((.*/missing-device: No such file or directory)\\)\n"
            "tavrine-sync-sim: cannot open the port COM3 \\(\\1\\)\n",
     .log = {R"(\[T\] \[Error\] COM3のオープンに失敗しました。\(.*/missing-device: No such file )"
             R"(or directory\))"},
     .portTouched = false},
    {.name = "conversion error",
     .receiver = [](sim::ReceiverBehaviour& b) { b.dateReply = "2026/13/45 TUE"; },
     .exitStatus = 4,
     .err = "tavrine-sync-sim: '2026/13/45 \\d\\d:\\d\\d:\\d\\d' is not a valid date and "
            "time\n"},
    {.name = "faulty receiver: the time reply to be set lost",
     .environment = {PcBehind},
     .receiver =
         [](sim::ReceiverBehaviour& b) {
             // The first STIM reply still arrives, so the run gets its first reading and fails
             // only at the one it would set the clock from. That is why the message names STIM,
             // unlike that of the silent receiver.
             b.faults = {{.command = "STIM", .occurrence = 2, .kind = sim::ReplyFaultKind::Lost}};
         },
     .exitStatus = 2,
     .err = "\\[Error\\]電波時計と通信できません。\ntavrine-sync-sim: the receiver is faulty: no "
            "reply to STIM; the clock was left alone\n",
     .log = {R"(\[T\] \[Error\] Communication Error)"}},
    {.name = "faulty receiver: the time to be set three hours off the first reading",
     .receiver =
         [](sim::ReceiverBehaviour& b) {
             // Set here because a case has only one receiver function, and this one takes the
             // place of onBoundary. The first STIM reply stays unshifted, as the reading the later
             // ones are compared with: 3 * 3600 is 10800 s, or a little under when the fraction
             // falls short, hence 10799 in the patterns.
             b.timeAtSecondBoundary = true;
             // Every time reply after the first: three before the set, and a busy machine may
             // make a run of one ask once more.
             for (int occurrence : {2, 3, 4})
                 b.faults.push_back({.command = "STIM",
                                     .occurrence = occurrence,
                                     .kind = sim::ReplyFaultKind::Shifted,
                                     .shiftSeconds = 3 * 3600.0});
         },
     .exitStatus = 2,
     .err = "\\[Error\\]電波時計の時刻が一致しません。\ntavrine-sync-sim: the receiver is faulty: "
            "the time to be set is 10(800|799)(\\.\\d+)? s off the first reading; the clock was "
            "left alone\n",
     .log = {R"(\[T\] \[Error\] Inconsistent RadioClock Time:{time} \(10(800|799)(\.\d+)?s\))"},
     .atNoon = true},
    // JJY tells the year in two digits: another century is a receiver's fault, never a set.
    {.name = "a year before 2000",
     .arguments = {"--no-adjust", "0"},
     .receiver =
         [](sim::ReceiverBehaviour& b) {
             // The limit is lifted with "--no-adjust 0", so that it is the year that stops the run
             // and not the size of the difference.
             b.timeAtSecondBoundary = true;
             // Counted from the time of the run: 60 * 365.25 is 21915 days. The pattern's 19\d\d
             // holds while the present year less 60 is below 2000.
             b.clockOffsetSeconds = -60 * 365.25 * 86400; // 1966, before the clock's epoch
         },
     .exitStatus = 2,
     .err = "\\[Error\\]電波時計と通信できません。\ntavrine-sync-sim: the receiver is faulty: the "
            "receiver's date \"19\\d\\d/\\d\\d/\\d\\d\" is not in 2000 to 2099, the years its time "
            "code can tell; the clock was left alone\n",
     .log = {R"(\[T\] \[Error\] Communication Error)"}},
    {.name = "a year after 2099",
     .arguments = {"--no-adjust", "0"},
     .receiver =
         [](sim::ReceiverBehaviour& b) {
             b.timeAtSecondBoundary = true;
             // Also counted from the time of the run, so the year reached moves with it: 2027
             // gives 2200. The pattern therefore takes any year that begins with 2 and leaves the
             // range to the message's own words.
             b.clockOffsetSeconds = 173 * 365.25 * 86400; // 2200
         },
     .exitStatus = 2,
     .err = "\\[Error\\]電波時計と通信できません。\ntavrine-sync-sim: the receiver is faulty: the "
            "receiver's date \"2\\d\\d\\d/\\d\\d/\\d\\d\" is not in 2000 to 2099, the years its "
            "time code can tell; the clock was left alone\n",
     .log = {R"(\[T\] \[Error\] Communication Error)"}},
    {.name = "set failure",
     .environment = {PcBehind, "TAVRINE_SIM_SET_FAILS=Operation not permitted"},
     .receiver = onBoundary,
     .exitStatus = 5,
     .err = "\\[Error\\]時刻を設定できません。\ntavrine-sync-sim: the system refused to set "
            "the clock \\(Operation not permitted\\); setting it needs root or the capability "
            "cap_sys_time\n",
     .log = {R"(\[T\] \[Error\] 時刻の設定に失敗しました。\(Operation not permitted\))"}},
    {.name = "unknown option",
     .arguments = {"--frobnicate"},
     .exitStatus = 64,
     .err = "tavrine-sync-sim: unknown option '--frobnicate'\n{try}",
     .portTouched = false},
    {.name = "port outside COM1 to COM9",
     .arguments = {"--port", "COM10"},
     .exitStatus = 64,
     .err = "tavrine-sync-sim: --port: 'COM10' is not a port from COM1 to COM9 \\(a run would "
            "use COM1 instead\\)\n{try}",
     .portTouched = false},
    {.name = "limit not an integer",
     .arguments = {"--no-adjust=1.5"},
     .exitStatus = 64,
     .err = "tavrine-sync-sim: --no-adjust: '1\\.5' is not a whole number of minutes\n{try}",
     .portTouched = false},
    {.name = "missing settings file",
     .arguments = {"--config", "{dir}/none.ini"},
     .exitStatus = 64,
     .err = "tavrine-sync-sim: --config: '.*/none\\.ini' is not a file\n{try}",
     .portTouched = false},
    {.name = "missing log folder",
     .arguments = {"--log-dir", "{dir}/none"},
     .exitStatus = 64,
     .err = "tavrine-sync-sim: --log-dir: '.*/none' is not a folder\n{try}",
     .portTouched = false},
    {.name = "bad simulated offset",
     .environment = {"TAVRINE_SIM_OFFSET=soon"},
     .exitStatus = 64,
     .err = "tavrine-sync-sim: TAVRINE_SIM_OFFSET must be a number of seconds\n",
     .portTouched = false},
};

// Works in two passes: the first starts a child for each case, the second waits for them in table
// order and checks them. Starting and waiting in one loop would make the test last as long as all
// runs together.
TEST(SyncCommandRun, ExitStatusOutputAndLogOfEachKindOfRun) {
    // Members are destroyed in reverse order, so the child goes before the rig whose folder and
    // receiver it uses. The pointer leads into the static table, which outlives the vector.
    struct Running {
        const Case* c;
        std::unique_ptr<CommandRig> rig;
        std::unique_ptr<test::ChildProcess> child;
    };
    // Every case has its own receiver and folder, so all run at once.
    std::vector<Running> running;
    for (const Case& c : cases) {
        sim::ReceiverBehaviour behaviour = test::promptReceiver();
        // Comes before the rig is built, since the rig is given the finished behaviour.
        c.receiver(behaviour);
        std::vector<std::string> environment = c.environment;
        if (c.atNoon) {
            // Cut to whole seconds, so that both clocks move by the same amount. At 10:00 it is
            // 7200: the receiver gets +7200 s and the PC +7170 s, still 30 s behind, and a reply
            // shifted three hours tells 15:00 of the same date.
            const auto noon = static_cast<long long>(test::secondsToLocalNoon());
            behaviour.clockOffsetSeconds += static_cast<double>(noon);
            // Takes the place of PcBehind, so a case with atNoon leaves that out of its
            // environment; otherwise the variable would be given twice.
            environment.push_back("TAVRINE_SIM_OFFSET=" + std::to_string(noon - 30));
        }
        auto rig = std::make_unique<CommandRig>(behaviour);
        // Nothing creates "missing-device" in the rig's folder, so opening it fails with the
        // system's own "No such file or directory".
        rig->writeSettings({"COM=COM3", "NoAdjustTime=60"},
                           c.missingDevice ? rig->dir.file("missing-device") : "");
        std::vector<std::string> arguments = c.arguments;
        // Filled in only now because the folder is known once the rig exists. Only the first
        // "{dir}" of an argument is replaced; 5 is its length.
        for (auto& a : arguments)
            if (auto at = a.find("{dir}"); at != std::string::npos)
                a.replace(at, 5, rig->dir.path());
        auto child = rig->start(arguments, environment);
        running.push_back({&c, std::move(rig), std::move(child)});
    }
    for (auto& r : running) {
        SCOPED_TRACE(r.c->name);
        const ChildResult result = r.child->wait();
        EXPECT_EQ(result.exitStatus, r.c->exitStatus);
        // A dot does not match a newline here, so a pattern has to spell out each line end, and an
        // extra line fails the match.
        EXPECT_TRUE(std::regex_match(result.out, std::regex(pattern(r.c->out)))) << result.out;
        EXPECT_TRUE(std::regex_match(result.err, std::regex(pattern(r.c->err)))) << result.err;
        const auto log = r.rig->logLines();
        // An ASSERT, because the loop below uses the same index for both lists and would read past
        // the patterns if the log were longer. Its failure ends the test, leaving the later cases
        // unchecked.
        ASSERT_EQ(log.size(), r.c->log.size()) << ::testing::PrintToString(log);
        for (std::size_t i = 0; i < log.size(); ++i)
            EXPECT_TRUE(std::regex_match(log[i], std::regex(pattern(r.c->log[i])))) << log[i];
        // A run that writes no event leaves no log file behind.
        if (r.c->log.empty()) {
            // No log lines could also mean an empty file, so the folder itself is looked at.
            EXPECT_TRUE(r.rig->logFiles().empty());
        }
        // Read after the child has ended, when no further command can come from it. For the
        // refused options this shows that the run stopped before it spoke to the receiver.
        EXPECT_EQ(!r.rig->receiver.commands().empty(), r.c->portTouched);
    }
}

} // namespace
} // namespace tavrine
