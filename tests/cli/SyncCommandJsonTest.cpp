// The --json object: escaping of any text, and the command's output read back by a strict
// reader.
#include "cli/JsonReport.h"
#include "cli/Utf8Text.h"
#include "tests/cli/CommandRig.h"
#include "tests/cli/FlatJson.h"

#include <gtest/gtest.h>

#include <regex>

namespace tavrine {
namespace {

using test::JsonValue;

const std::string Fffd = "\xEF\xBF\xBD";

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
        EXPECT_EQ(jsonString(c.text), c.json);
        auto back = test::parseFlatJsonObject("{\"k\":" + jsonString(c.text) + "}");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->at("k").text, validUtf8(c.text));
    }
}

TEST(SyncCommandJson, PrintableTextReplacesTerminalControls) {
    EXPECT_EQ(printableText("a\x1b[31mb\tc\xc2\x9b\x7f"), "a" + Fffd + "[31mb\tc" + Fffd + Fffd);
}

std::map<std::string, JsonValue> parsedLine(const std::string& out) {
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
    auto object = test::parseFlatJsonObject(out);
    EXPECT_TRUE(object) << out;
    return object.value_or(std::map<std::string, JsonValue>{});
}

bool matches(const JsonValue& v, const char* pattern) {
    return v.kind == JsonValue::String && std::regex_match(v.text, std::regex(pattern));
}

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

    const char* isoTime = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})";
    {
        SCOPED_TRACE("adjusted");
        auto result = adjusting->wait();
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        auto json = parsedLine(result.out);
        EXPECT_EQ(json["outcome"].text, "adjusted");
        EXPECT_EQ(json["exitStatus"].number, 0);
        EXPECT_EQ(json["query"].kind, JsonValue::Bool);
        EXPECT_FALSE(json["query"].boolean);
        EXPECT_EQ(json["port"].text, "COM3");
        EXPECT_EQ(json["device"].text, adjustedRig.receiver.devicePath());
        EXPECT_EQ(json["noAdjustMinutes"].number, 60);
        EXPECT_TRUE(matches(json["radioTime"], isoTime));
        EXPECT_TRUE(matches(json["pcTime"], isoTime));
        EXPECT_NEAR(json["differenceSeconds"].number, 29.5, 0.6);
        EXPECT_NEAR(json["adjustmentSeconds"].number, 29.5, 0.6);
        EXPECT_TRUE(json["clockSet"].boolean);
        EXPECT_TRUE(matches(json["status"], R"(AdjustTime .*<JJY adjusted>)"));
        EXPECT_EQ(json["clockStatus"].text, "JJY adjusted");
        EXPECT_EQ(json["temperature"].text, "25.0,24.5");
        EXPECT_EQ(json["error"].kind, JsonValue::Null);
    }
    {
        SCOPED_TRACE("query");
        auto result = querying->wait();
        EXPECT_EQ(result.exitStatus, 0);
        auto json = parsedLine(result.out);
        EXPECT_EQ(json["outcome"].text, "answered");
        EXPECT_TRUE(json["query"].boolean);
        EXPECT_NEAR(json["differenceSeconds"].number, 29.5, 0.6);
        EXPECT_EQ(json["adjustmentSeconds"].kind, JsonValue::Null);
        EXPECT_EQ(json["clockSet"].kind, JsonValue::Bool);
        EXPECT_FALSE(json["clockSet"].boolean);
        EXPECT_EQ(json["temperature"].kind, JsonValue::Null);
        EXPECT_TRUE(queryRig.logFiles().empty());
    }
    {
        SCOPED_TRACE("receiver fault");
        auto result = garbling->wait();
        EXPECT_EQ(result.exitStatus, 2);
        auto json = parsedLine(result.out);
        EXPECT_EQ(json["outcome"].text, "receiver-fault");
        EXPECT_EQ(json["exitStatus"].number, 2);
        EXPECT_EQ(json["radioTime"].kind, JsonValue::Null);
        EXPECT_EQ(json["differenceSeconds"].kind, JsonValue::Null);
        EXPECT_EQ(json["error"].text,
                  "the reply to DATE is not \"yyyy/mm/dd WWW\": \"\"\\????abcd\"");
        // The same reason on standard error, where no byte may steer the terminal.
        EXPECT_NE(result.err.find("the reply to DATE is not"), std::string::npos);
        ASSERT_EQ(result.err.back(), '\n');
        for (std::size_t start = 0, end; (end = result.err.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = result.err.substr(start, end - start);
            EXPECT_EQ(printableText(line), line);
        }
    }
}

} // namespace
} // namespace tavrine
