#include "core/sync/ReceiverDialogue.h"

#include "core/UConst.h"
#include "core/sync/RunTexts.h"
#include "core/system/RealtimeBoost.h"

#include <chrono>

namespace tavrine {
namespace {

// A status loop that has not found "adjusted" after this long is fed by a receiver that
// streams without end; the run gives up as a communication error instead of freezing.
constexpr std::int32_t StatusLoopLimitMs = 3000;

} // namespace

std::string printableReply(const std::string& reply) {
    std::string text = reply.substr(0, 40);
    for (char& c : text)
        if (c < 0x20 || c > 0x7e) c = '?';
    return "\"" + text + (reply.size() > 40 ? "...\"" : "\"");
}

bool ReceiverDialogue::send(const char* command) {
    if (const std::string stale = rs_.DiscardInput(); !stale.empty())
        log_.WriteLog(runtext::staleBytesLog(command, printableReply(stale)));
    return rs_.Send(std::string(command) + "\r\n");
}

std::string ReceiverDialogue::ask(const char* command) {
    return send(command) ? rs_.ReadLine() : std::string{};
}

ReceiverDialogue::StatusSearch ReceiverDialogue::findAdjustedStatus(std::string& line,
                                                                    std::string& fault) {
    const std::uint32_t start = clock_.tickCount();
    // A status that has the word but negates it says the receiver runs free: named in the fault.
    std::string negated;
    for (;;) {
        if (rs_.InQueueCount() <= 0) {
            fault = negated.empty() ? "no status reply with the word \"adjusted\""
                                    : "the receiver says it is not adjusted: " + negated;
            return StatusSearch::NoAnswer;
        }
        if (static_cast<std::int32_t>(clock_.tickCount() - start) > StatusLoopLimitMs) {
            fault = "no status reply with the word \"adjusted\" within 3 s";
            return StatusSearch::NoAnswer;
        }
        std::string reply = rs_.ReadLine();
        if (DebugMode) log_.WriteLog(reply);
        if (!rs_.LastLineComplete()) {
            fault = "a status reply was cut short";
            return StatusSearch::Fault;
        }
        const std::string status = statusWithoutCheckCharacters(reply);
        if (!saysAdjusted(status)) {
            if (hasWordAdjusted(status)) negated = printableReply(status);
            continue;
        }
        if (!isPrintableLine(status)) {
            fault = "the status reply holds control bytes: " + printableReply(reply);
            return StatusSearch::Fault;
        }
        line = status;
        return StatusSearch::Found;
    }
}

std::optional<std::string> ReceiverDialogue::completeLine(std::string reply, const char* command,
                                                          std::string& fault) {
    if (reply.empty()) {
        fault = std::string("no reply to ") + command;
        return std::nullopt;
    }
    if (!rs_.LastLineComplete()) {
        fault = std::string("the reply to ") + command + " was cut short";
        return std::nullopt;
    }
    return reply;
}

std::optional<ReceiverDate> ReceiverDialogue::askDate(std::string& fault) {
    std::optional<std::string> reply = completeLine(ask("DATE"), "DATE", fault);
    if (!reply) return std::nullopt;
    std::optional<ReceiverDate> date = parseReceiverDate(*reply);
    if (!date) {
        fault = "the reply to DATE is not \"yyyy/mm/dd\": " + printableReply(*reply);
    } else if (date->year < FirstReceiverYear || date->year > LastReceiverYear) {
        fault = "the receiver's date " + printableReply(reply->substr(0, 10)) +
                " is not in 2000 to 2099, the years its time code can tell";
        date.reset();
    }
    return date;
}

std::optional<TimeReply> ReceiverDialogue::timeReplyOf(std::string reply, std::int64_t sentNs,
                                                       bool seen, std::string& fault) {
    std::optional<std::string> line = completeLine(std::move(reply), "STIM", fault);
    if (!line) return std::nullopt;
    std::optional<ReceiverTime> time = parseReceiverTime(*line);
    if (!time) {
        fault = "the reply to STIM is not \"hh:mm:ss\": " + printableReply(*line);
        return std::nullopt;
    }
    if (time->minute == 59 && time->second == 60) {
        fault = "the receiver tells a leap second (" + timeText(*time) +
                "): its seconds cannot be placed across it; the next run reads them afresh";
        return std::nullopt;
    }
    return TimeReply{*time, sentNs, rs_.LastRecvBootNs(), rs_.LastRecvTick(), rs_.LastRecvHeldNs(),
                     seen};
}

std::optional<TimeReply> ReceiverDialogue::askTime(std::string& fault) {
    if (!send("STIM")) return timeReplyOf({}, 0, false, fault);
    const std::int64_t sent = clock_.bootNanoseconds();
    return timeReplyOf(rs_.ReadLine(), sent, true, fault);
}

std::optional<TimeReply> ReceiverDialogue::askTimeExpected(std::int64_t expectedNs,
                                                           std::int64_t leadNs,
                                                           std::string& fault) {
    if (!send("STIM")) return timeReplyOf({}, 0, false, fault);
    const std::int64_t sent = clock_.bootNanoseconds();
    for (std::int64_t left = expectedNs - leadNs - clock_.bootNanoseconds(); left > 0;
         left = expectedNs - leadNs - clock_.bootNanoseconds())
        host_.processEvents(std::chrono::nanoseconds(left));
    if (rs_.InQueueCount() > 0) return timeReplyOf(rs_.ReadLine(), sent, false, fault);
    // Blocked, not spinning: a thread that spins keeps whatever hands the byte over (the kernel's
    // worker for a serial port, the sender of a pseudo-terminal) off its processor, or is itself
    // taken off it by busy neighbours, milliseconds late either way. A blocked thread at a
    // real-time priority, or with the conversation's short time slices, runs as the byte comes.
    RealtimeBoost boost;
    return timeReplyOf(rs_.ReadLine(), sent, true, fault);
}

} // namespace tavrine
