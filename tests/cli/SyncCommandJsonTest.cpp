// The --json object: escaping of any text, decimals to fixed places, and the command's output
// read back by a strict reader.
#include "core/report/JsonText.h"
#include "core/rtl/Utf8Text.h"
#include "tests/cli/CommandRig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <regex>

namespace tavrine {
namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string Fffd = "\xEF\xBF\xBD";

// The number of replacement characters expected depends on how far a sequence was valid. E6 99 is
// a proper start of a three-byte character, so the cut pair gives one. ED may not be followed by
// A0, nor F4 by 90, so there every byte is replaced on its own: three for the surrogate, four past
// U+10FFFF.
TEST(SyncCommandJson, StringsAreEscapedAndMadeValidUtf8) {
    const struct {
        const char* name;
        std::string text;
        std::string json;
    } cases[] = {
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"control characters", "\b\f\n\r\t\x01\x1f", R"("\b\f\n\r\t\u0001\u001f")"},
        {"DEL and non-ASCII stay", "\x7f時刻", "\"\x7f時刻\""},
        {"stray byte", "a\xff", "\"a" + Fffd + "\""},
        {"cut sequence counts once", "\xe6\x99x", "\"" + Fffd + "x\""},
        {"overlong form", "\xc0\xaf", "\"" + Fffd + Fffd + "\""},
        {"surrogate", "\xed\xa0\x80", "\"" + Fffd + Fffd + Fffd + "\""},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\"" + Fffd + Fffd + Fffd + Fffd + "\""},
        {"four-byte character stays", "\xf0\x9f\x95\x90", "\"\xf0\x9f\x95\x90\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = jsonLine(Json{{"k", c.text}});
        EXPECT_EQ(line, "{\"k\":" + c.json + "}");
        // A second opinion from the library's parser, which refuses raw control characters and
        // invalid UTF-8, in case an expected text in the table is itself wrong.
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    }
}

// The output has always had fixed places; a double's shortest form would print 2.5, 3.4e-05 or,
// for some values, 17 digits (97.03876700000001).
TEST(SyncCommandJson, DecimalsKeepTheirPlacesInsideObjectsAndArrays) {
    // Values are rounded to their places, so 12.2996744 ends in 674, and -0.0000004 rounds to zero
    // but keeps its sign. 1e20 is exact as a double, so all its digits are printed. JSON has no
    // NaN or infinity; they become null, as does a missing value.
    const struct {
        std::optional<double> value;
        int places;
        const char* json;
    } cases[] = {
        {12.2996744, 6, "12.299674"},
        {2.5, 6, "2.500000"},
        {97.038767, 6, "97.038767"},
        {-7.24234, 6, "-7.242340"},
        {0.000034, 6, "0.000034"},
        {-0.0000004, 6, "-0.000000"},
        {1e20, 6, "100000000000000000000.000000"},
        {0.05, 4, "0.0500"},
        {NAN, 6, "null"},
        {INFINITY, 4, "null"},
        {std::nullopt, 6, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const Json value = jsonDecimal(c.value, c.places);
        EXPECT_EQ(jsonLine(value), c.json);
        // The fixed places must survive when the value is copied into a container, while the plain
        // integer 1 beside it stays without decimals.
        EXPECT_EQ(jsonLine(Json{{"a", Json::array({value, 1})}, {"o", {{"v", value}}}}),
                  std::string("{\"a\":[") + c.json + ",1],\"o\":{\"v\":" + c.json + "}}");
    }
}

TEST(SyncCommandJson, PrintableTextReplacesTerminalControls) {
    // Unlike the JSON strings above, which keep DEL, text for a terminal loses it. C2 9B is the
    // single character U+009B, which can begin a control sequence just as ESC [ does, so its two
    // bytes give one replacement. The tab stays.
    EXPECT_EQ(printableText("a\x1b[31mb\tc\xc2\x9b\x7f"), "a" + Fffd + "[31mb\tc" + Fffd + Fffd);
}

// The ordered type keeps the members as they were written; the plain json type would sort them and
// hide a change of order. With exceptions off, unreadable text gives a discarded value instead of
// throwing. Empty output passes the newline check, because npos equals 0 - 1, and is caught by
// accept.
nlohmann::ordered_json parsedLine(const std::string& out) {
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
    EXPECT_TRUE(nlohmann::json::accept(out)) << out;
    return nlohmann::ordered_json::parse(out, nullptr, false);
}

// The type is checked first because get would throw on a null member; this way the expectation
// simply fails.
bool matches(const nlohmann::ordered_json& v, const char* pattern) {
    return v.is_string() && std::regex_match(v.get<std::string>(), std::regex(pattern));
}

// All three commands are started before the first wait, so their running times overlap. Each has
// its own rig, and with it its own port, settings and logs.
TEST(SyncCommandJson, OutputOfAdjustedQueryAndFailedRunsReadsBack) {
    // The adjusting run's receiver answers on its second boundaries, as a real one does, so
    // that its two readings agree.
    test::CommandRig adjustedRig(sim::ReceiverBehaviour{}), queryRig;
    sim::ReceiverBehaviour garbled = test::promptReceiver();
    // Ten bytes of date that a terminal or a JSON reader could choke on.
    const std::string date = std::string("\"\\\x1b\xff\xfe\x01") + "abcd";
    garbled.dateReply = date;
    test::CommandRig garbledRig(garbled);
    for (auto* rig : {&adjustedRig, &queryRig, &garbledRig})
        rig->writeSettings();
    const std::vector<std::string> pcBehind{"TAVRINE_SIM_OFFSET=-30"};
    auto adjusting = adjustedRig.start({"--json", "--temperature"}, pcBehind);
    auto querying = queryRig.start({"--json", "--query"}, pcBehind);
    auto garbling = garbledRig.start({"--json"});

    // Milliseconds are required and a zone suffix is refused, since matches compares the whole
    // string.
    const char* isoTime = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})";
    {
        SCOPED_TRACE("adjusted");
        auto result = adjusting->wait();
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        auto json = parsedLine(result.out);
        std::vector<std::string> keys;
        for (const auto& member : json.items())
            keys.push_back(member.key());
        // Compares names and order together, so a member that is added, renamed or moved has to be
        // changed here too.
        EXPECT_EQ(keys, (std::vector<std::string>{
                            "outcome", "exitStatus", "query", "port", "device", "line",
                            "noAdjustMinutes", "radioTime", "pcTime", "differenceSeconds",
                            "adjustmentSeconds", "clockSet", "status", "clockStatus", "temperature",
                            "error", "receiverKind", "precisionSeconds"}));
        // Checked on the raw text: once parsed, 29.5 and 29.500000 are the same number.
        EXPECT_TRUE(std::regex_search(result.out, std::regex(R"("differenceSeconds":\d+\.\d{6},)")))
            << result.out;
        EXPECT_EQ(json["outcome"], "adjusted");
        EXPECT_EQ(json["exitStatus"], 0);
        EXPECT_EQ(json["query"], false);
        EXPECT_EQ(json["port"], "COM3");
        EXPECT_EQ(json["device"], adjustedRig.receiver.devicePath());
        EXPECT_EQ(json["line"], "pseudo-terminal: bytes come as they are written; a reply written "
                                "in one piece is dated to within its length");
        // The settings file holds only COM=COM3, so this is the limit that applies when none is
        // given.
        EXPECT_EQ(json["noAdjustMinutes"], 60);
        EXPECT_TRUE(matches(json["radioTime"], isoTime));
        EXPECT_TRUE(matches(json["pcTime"], isoTime));
        // Accepts 28.9 to 30.1 s for a PC clock set 30 s back.
        EXPECT_NEAR(json["differenceSeconds"], 29.5, 0.6);
        EXPECT_NEAR(json["adjustmentSeconds"], 29.5, 0.6);
        EXPECT_EQ(json["clockSet"], true);
        EXPECT_TRUE(matches(json["status"], R"(AdjustTime .*<JJY adjusted>)"));
        EXPECT_EQ(json["clockStatus"], "JJY adjusted");
        EXPECT_EQ(json["temperature"], "25.0,24.5");
        EXPECT_TRUE(json["error"].is_null());
    }
    {
        SCOPED_TRACE("query");
        auto result = querying->wait();
        EXPECT_EQ(result.exitStatus, 0);
        auto json = parsedLine(result.out);
        EXPECT_EQ(json["outcome"], "answered");
        EXPECT_EQ(json["query"], true);
        EXPECT_NEAR(json["differenceSeconds"], 29.5, 0.6);
        // Null rather than 0: no adjustment was made, which differs from one of zero seconds.
        EXPECT_TRUE(json["adjustmentSeconds"].is_null());
        EXPECT_EQ(json["clockSet"], false);
        EXPECT_TRUE(json["temperature"].is_null());
        // A query leaves no log file, not even an empty one.
        EXPECT_TRUE(queryRig.logFiles().empty());
    }
    {
        SCOPED_TRACE("receiver fault");
        auto result = garbling->wait();
        EXPECT_EQ(result.exitStatus, 2);
        auto json = parsedLine(result.out);
        EXPECT_EQ(json["outcome"], "receiver-fault");
        EXPECT_EQ(json["exitStatus"], 2);
        EXPECT_TRUE(json["radioTime"].is_null());
        EXPECT_TRUE(json["differenceSeconds"].is_null());
        // The four bytes 1B, FF, FE and 01 each show as "?", while the quote and the backslash are
        // kept as they came. The JSON escaping is already undone here by the parser.
        EXPECT_EQ(json["error"], "the reply to DATE is not \"yyyy/mm/dd\": \"\"\\????abcd\"");
        // The same reason on standard error, where no byte may steer the terminal.
        EXPECT_NE(result.err.find("the reply to DATE is not"), std::string::npos);
        // The loop below sees only lines that end in a newline, so an unterminated tail would go
        // unchecked without this.
        ASSERT_EQ(result.err.back(), '\n');
        for (std::size_t start = 0, end; (end = result.err.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = result.err.substr(start, end - start);
            // Text that printableText returns unchanged holds nothing it would have replaced.
            EXPECT_EQ(printableText(line), line);
        }
    }
}

} // namespace
} // namespace tavrine
