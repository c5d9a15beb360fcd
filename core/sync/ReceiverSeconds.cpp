#include "core/sync/ReceiverSeconds.h"

#include <algorithm>
#include <chrono>

namespace tavrine {
namespace {

constexpr std::int64_t NsPerSecond = 1000000000;
constexpr int SecondsPerDay = 86400;
// A boundary receiver's first bytes are seen late only by what stands between the line and this
// program (the kernel's hand-over, a USB adapter's latency timer, a busy machine's scheduler: up
// to some tens of milliseconds), never early; a prompt receiver's delays vary by as much. A
// receiver of the other kind spreads them by the phases of the commands, hundreds of
// milliseconds: the bound lies between the two.
constexpr std::int64_t SpreadNs = 50000000;
// Every other command waits this long after the reply before it, so that the commands fall at
// two phases of the receiver's second and only one kind of receiver can fit the replies.
constexpr std::int64_t SecondPhaseNs = 400000000;
// A boundary receiver's next reply is watched for from this long before it is expected: the
// least delayed reply so far may have been that late itself.
constexpr std::int64_t WatchLeadNs = SpreadNs;
// A prompt receiver is timed by the window in which its second changes, about one round trip
// either way: slower than this, it cannot be set to a tenth of a second and is refused.
constexpr std::int64_t MaxPromptRoundTripNs = 100000000;
// Replies asked beyond the wanted ones before the run gives up telling the kind.
constexpr int ExtraReplies = 2;
// A prompt receiver is asked at most this often while its second is watched: a faster line (a
// pseudo-terminal answers in a tenth of a millisecond) would only spin, and the window of the
// change stays as narrow as this.
constexpr std::int64_t PollSpacingNs = 2000000;
// And at most this many times: a second of replies, and then some.
constexpr int MaxSecondChangePolls = 1000;

enum class Judgement { Boundary, Prompt, Undecided, Neither };

std::int64_t spreadOf(const std::vector<std::int64_t>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return *high - *low;
}

// Each seen reply's first byte moved back by the whole seconds its reading lies after the
// first's: equal for a boundary receiver, but for what delayed each.
std::vector<std::int64_t> boundaryOffsets(const std::vector<TimeReply>& replies) {
    std::vector<std::int64_t> offsets;
    for (const TimeReply& r : replies)
        if (r.seen)
            offsets.push_back(r.firstByteNs -
                              secondsApart(replies.front().time, r.time) * NsPerSecond);
    return offsets;
}

// Each seen reply's delay after its command: equal for a prompt receiver.
std::vector<std::int64_t> promptDelays(const std::vector<TimeReply>& replies) {
    std::vector<std::int64_t> delays;
    for (const TimeReply& r : replies)
        if (r.seen) delays.push_back(r.firstByteNs - r.sentNs);
    return delays;
}

Judgement judge(const std::vector<TimeReply>& replies, std::string& fault) {
    for (std::size_t i = 1; i < replies.size(); ++i) {
        if (secondsApart(replies[i - 1].time, replies[i].time) < 0) {
            fault = "the time replies go back: " + timeText(replies[i].time) + " after " +
                    timeText(replies[i - 1].time);
            return Judgement::Neither;
        }
    }
    const std::vector<std::int64_t> offsets = boundaryOffsets(replies);
    if (offsets.size() < 2) return Judgement::Undecided;
    const bool boundary = spreadOf(offsets) <= SpreadNs;
    const bool prompt = spreadOf(promptDelays(replies)) <= SpreadNs;
    if (boundary && prompt) return Judgement::Undecided;
    if (boundary) return Judgement::Boundary;
    if (prompt) return Judgement::Prompt;
    fault = "the time replies neither keep to the receiver's second boundaries nor follow each "
            "command by a constant delay: their first bytes are " +
            std::to_string((spreadOf(offsets) + 500000) / 1000000) + " ms off one boundary";
    return Judgement::Neither;
}

std::int64_t median(std::vector<std::int64_t> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace

int secondsApart(const ReceiverTime& from, const ReceiverTime& to) {
    int apart = (secondOfDay(to) - secondOfDay(from)) % SecondsPerDay;
    if (apart > SecondsPerDay / 2) apart -= SecondsPerDay;
    if (apart <= -SecondsPerDay / 2) apart += SecondsPerDay;
    return apart;
}

double anchoredSecondsAfter(const SecondAnchor& anchor, std::int64_t bootNs,
                            const ReceiverTime& reference) {
    return secondsApart(reference, anchor.time) +
           static_cast<double>(bootNs - anchor.bootNs) / NsPerSecond;
}

std::optional<TimeReply> ReceiverSeconds::askNext(const std::vector<TimeReply>& replies,
                                                  std::string& fault) {
    std::string unused;
    // Only once the replies have shown a boundary receiver may the run sleep until its next
    // boundary: a prompt receiver's reply would come unseen meanwhile.
    if (replies.empty() || judge(replies, unused) != Judgement::Boundary)
        return dialogue_.askTime(fault);
    const std::vector<std::int64_t> offsets = boundaryOffsets(replies);
    const std::int64_t earliest = *std::min_element(offsets.begin(), offsets.end());
    const std::int64_t now = clock_.bootNanoseconds();
    const std::int64_t expected = earliest + ((now - earliest) / NsPerSecond + 1) * NsPerSecond;
    return dialogue_.askTimeExpected(expected, WatchLeadNs, fault);
}

std::optional<PlacedSeconds> ReceiverSeconds::place(int wanted, std::string& fault) {
    // Two replies at least: one alone cannot tell the kind of receiver.
    wanted = std::max(wanted, 2);
    std::vector<TimeReply> replies;
    Judgement judgement = Judgement::Undecided;
    for (int asked = 0; judgement == Judgement::Undecided || asked < wanted; ++asked) {
        if (asked >= wanted + ExtraReplies) {
            fault = "the time replies do not tell whether the receiver answers on its second "
                    "boundaries or at once";
            return std::nullopt;
        }
        if (asked % 2 == 1) {
            const std::int64_t until = replies.back().firstByteNs + SecondPhaseNs;
            for (std::int64_t left = until - clock_.bootNanoseconds(); left > 0;
                 left = until - clock_.bootNanoseconds())
                host_.processEvents(std::chrono::nanoseconds(left));
        }
        std::optional<TimeReply> reply = askNext(replies, fault);
        if (!reply) return std::nullopt;
        replies.push_back(*reply);
        judgement = judge(replies, fault);
        if (judgement == Judgement::Neither) return std::nullopt;
    }
    if (judgement == Judgement::Prompt) {
        const std::int64_t roundTrip = median(promptDelays(replies));
        if (roundTrip > MaxPromptRoundTripNs) {
            fault = "the receiver answers " + std::to_string((roundTrip + 500000) / 1000000) +
                    " ms after each command, not on its second boundaries: too slow to time its "
                    "seconds to a tenth of a second";
            return std::nullopt;
        }
        return watchSecondChange(roundTrip, fault);
    }
    // The least delayed reply places the boundaries; the last seen one names the second.
    const std::vector<std::int64_t> offsets = boundaryOffsets(replies);
    const std::int64_t earliest = *std::min_element(offsets.begin(), offsets.end());
    const auto lastSeen =
        std::find_if(replies.rbegin(), replies.rend(), [](const TimeReply& r) { return r.seen; });
    const int fromFirst = secondsApart(replies.front().time, lastSeen->time);
    return PlacedSeconds{ReceiverKind::Boundary,
                         {earliest + fromFirst * NsPerSecond, lastSeen->time},
                         spreadOf(offsets),
                         replies.back().tick};
}

std::optional<PlacedSeconds> ReceiverSeconds::watchSecondChange(std::int64_t roundTripNs,
                                                                std::string& fault) {
    std::optional<TimeReply> before = dialogue_.askTime(fault);
    if (!before) return std::nullopt;
    const std::int64_t giveUp = before->firstByteNs + NsPerSecond + 4 * roundTripNs;
    for (int polls = 0;; ++polls) {
        const std::int64_t next = before->sentNs + PollSpacingNs;
        for (std::int64_t left = next - clock_.bootNanoseconds(); left > 0;
             left = next - clock_.bootNanoseconds())
            host_.processEvents(std::chrono::nanoseconds(left));
        std::optional<TimeReply> after = dialogue_.askTime(fault);
        if (!after) return std::nullopt;
        const int step = secondsApart(before->time, after->time);
        if (step == 1) {
            // The new second began after the earlier reply was asked and before the later one
            // came back: the middle of that window is at most half of it from the truth.
            const std::int64_t window = after->firstByteNs - before->sentNs;
            if (window > 3 * roundTripNs + SpreadNs) {
                fault = "the receiver's second changed within a window of " +
                        std::to_string(window / 1000000) + " ms, too wide to time it";
                return std::nullopt;
            }
            return PlacedSeconds{ReceiverKind::Prompt,
                                 {before->sentNs + window / 2, after->time},
                                 window / 2,
                                 after->tick};
        }
        if (step != 0) {
            fault = "the time replies do not step by one second: " + timeText(after->time) +
                    " after " + timeText(before->time);
            return std::nullopt;
        }
        if (after->firstByteNs > giveUp || polls >= MaxSecondChangePolls) {
            fault = "the receiver's second did not change within a second";
            return std::nullopt;
        }
        before = after;
    }
}

} // namespace tavrine
