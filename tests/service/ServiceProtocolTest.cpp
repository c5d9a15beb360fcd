// What a request may say: a name and, for the history, a period; nothing that steers a run.
#include "core/protocol/ServiceProtocol.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

// The refused lines fall into groups: text that is not a JSON object, a request name that is
// unknown or not a string, a member the request does not take (a period on "sync" among them), a
// date that is wrong in itself (month 13, 30 February, a one-digit month, a number in place of a
// string), and two objects on one line. Each has to yield no request, the BadRequest code and some
// message.
TEST(ServiceProtocol, RequestsThatAreNotOneOfTheFourOrSayMoreAreRefused) {
    const char* refused[] = {
        "",
        "status",
        "[\"status\"]",
        "{\"request\":\"reboot\"}",
        "{\"request\":7}",
        "{\"request\":\"sync\",\"port\":\"COM1\"}",
        "{\"request\":\"sync\",\"time\":\"2030-01-01T00:00:00\"}",
        "{\"request\":\"status\",\"limit\":0}",
        "{\"request\":\"watch\",\"zone\":\"UTC\"}",
        "{\"request\":\"sync\",\"from\":\"2026-12-01\"}",
        "{\"request\":\"history\",\"from\":\"2026-13-01\"}",
        "{\"request\":\"history\",\"to\":\"2026-02-30\"}",
        "{\"request\":\"history\",\"from\":\"2026-1-01\"}",
        "{\"request\":\"history\",\"from\":20261201}",
        "{\"request\":\"status\"} {\"request\":\"sync\"}",
    };
    for (const char* line : refused) {
        const ParsedServiceRequest parsed = parseServiceRequest(line);
        EXPECT_FALSE(parsed.request) << line;
        EXPECT_EQ(parsed.error, ServiceError::BadRequest) << line;
        EXPECT_FALSE(parsed.message.empty()) << line;
    }
}

// History is the kind that carries a period, so it is checked against the exact text; the other
// three go through the loop with both bounds empty.
TEST(ServiceProtocol, EachRequestReadsBackFromTheLineAClientSends) {
    ServiceRequest history{.kind = ServiceRequestKind::History,
                           .from = encodeDateTime(2026, 12, 1, 0, 0, 0),
                           .to = encodeDateTime(2026, 12, 15, 0, 0, 0)};
    const std::string line = serviceRequestLine(history);
    EXPECT_EQ(line, "{\"request\":\"history\",\"from\":\"2026-12-01\",\"to\":\"2026-12-15\"}\n");
    // The line ends in "\n", but the parser takes it without its end, so the last character is cut
    // off first.
    const ParsedServiceRequest parsed = parseServiceRequest(line.substr(0, line.size() - 1));
    ASSERT_TRUE(parsed.request);
    EXPECT_EQ(parsed.request->kind, ServiceRequestKind::History);
    // The line carries the date without a time of day. Both bounds were made at midnight, so
    // nothing is lost and the day numbers can be compared exactly.
    EXPECT_EQ(parsed.request->from->days, history.from->days);
    EXPECT_EQ(parsed.request->to->days, history.to->days);
    for (auto kind :
         {ServiceRequestKind::Status, ServiceRequestKind::Sync, ServiceRequestKind::Watch}) {
        const std::string text = serviceRequestLine({.kind = kind, .from = {}, .to = {}});
        const ParsedServiceRequest back = parseServiceRequest(text.substr(0, text.size() - 1));
        ASSERT_TRUE(back.request) << text;
        EXPECT_EQ(back.request->kind, kind);
    }
}

} // namespace
} // namespace tavrine
