/*
 * Checks the reading of each run once and offers the result to every server output in turn. A call
 * to feed first rebuilds the outputs if the targets changed, then lets check judge the reading
 * against the one before it, then has deliver send or withhold it per output. The last offset and
 * the line spread belong to the feed, while sent, missed and trouble states belong to each output,
 * so one server's failure leaves the other's log untouched. The Step collects what the caller
 * shows of the run.
 */
#include "core/feed/TimeServerFeed.h"

#include <cmath>
#include <cstdio>

namespace tavrine {
namespace {

// As for the two readings of a run that sets the clock: the receiver tells whole seconds, so a
// wrong reading is a second or more off, while a sound one moves by the clocks' drift only.
constexpr double ReadingsAgreeWithinSeconds = 0.5;

} // namespace

std::string feedOffsetText(double seconds, char decimalSeparator) {
    char text[48];
    // The plus flag keeps the sign on positive values too, so -0.0123 with a comma as decimal mark
    // gives "-0,012300" and 1.5 gives "+1,500000".
    std::snprintf(text, sizeof text, "%+.6f", seconds);
    std::string result = text;
    if (const auto dot = result.find('.'); dot != std::string::npos) result[dot] = decimalSeparator;
    return result;
}

std::string feedTargetsText(const FeedTargets& targets) {
    std::string text = targets.chronySocket.empty() ? "" : "chrony";
    // Tests that a unit is present, not its value, so unit 0 is named as well.
    if (targets.ntpShmUnit)
        text += (text.empty() ? "NTP shared memory unit " : " and NTP shared memory unit ") +
                std::to_string(*targets.ntpShmUnit);
    return text;
}

TimeServerFeed::~TimeServerFeed() {
    // Runs before outputs_ is destroyed, so each way still exists to withdraw its sample. Nothing
    // is logged here; logStopped is a separate call.
    for (Output& output : outputs_)
        output.way->withhold();
}

void TimeServerFeed::logStopped() {
    for (Output& output : outputs_)
        log_.WriteLog(std::string(output.way->tag()) + " Stopped");
}

void TimeServerFeed::retarget(const FeedTargets& targets) {
    // Unchanged targets keep their outputs, and with them the memory of what was logged. A change
    // of any field, the permissions included, starts all outputs afresh, so the next sample is
    // logged as a first one. lastOffset_ and line_ stay, so a new target needs no new pair of
    // readings.
    if (targets == targets_ && !outputs_.empty()) return;
    targets_ = targets;
    outputs_.clear();
    auto add = [this](std::unique_ptr<FeedOutput> way) {
        Output output;
        output.way = std::move(way);
        outputs_.push_back(std::move(output));
    };
    if (!targets.chronySocket.empty()) add(chronySocketOutput(targets.chronySocket));
    if (targets.ntpShmUnit) add(ntpShmOutput(*targets.ntpShmUnit, targets.ntpShmMode));
}

std::optional<FeedSample> TimeServerFeed::check(const RunReport& report, int noAdjustLimitMinutes,
                                                Step& step, std::string& kind) {
    const FeedSampleResult reading = feedSampleFor(report, noAdjustLimitMinutes);
    if (!reading.sample) {
        step.problem = reading.reason;
        // The kind is only compared with the one logged last and is not shown. The suffix keeps an
        // answered run refused by the limit apart from other outcomes.
        kind = "run " + std::to_string(static_cast<int>(report.outcome)) +
               (report.outcome == RunOutcome::Answered ? " limit" : "");
        return std::nullopt;
    }
    // Comes before the agreement test, so readings that are then held count towards the line
    // spread too.
    line_.add(reading.sample->firstByteHeldNs, reading.sample->uncertaintyNs);
    const double offset = reading.sample->offsetSeconds;
    const std::optional<double> before = lastOffset_;
    // Replaced even when the readings disagree, so a lasting clock step is accepted at its second
    // reading. With offsets 0.01, 1.01, 0.01, 0.01 the second and third are held and the fourth is
    // sent. A run without a sample returns earlier and leaves the older offset for the next
    // comparison.
    lastOffset_ = offset;
    if (!before) {
        step.held = true;
        step.problem = "a first reading waits for the next one to agree with it";
        return std::nullopt; // the normal start, no trouble
    }
    if (const double off = offset - *before; std::fabs(off) >= ReadingsAgreeWithinSeconds) {
        step.held = true;
        step.problem = "the reading is " + feedOffsetText(off, log_.DecimalSeparator) +
                       " s off the one before; waiting for one that agrees";
        kind = "disagree";
        return std::nullopt;
    }
    return reading.sample;
}

void TimeServerFeed::deliver(Output& output, const std::optional<FeedSample>& sample,
                             const std::string& readingKind, const RunReport& report, Step& step) {
    // Copies for this output alone: a refused send must not pass as the reading's own problem to
    // the next output.
    std::string kind = readingKind;
    std::string problem = step.problem;
    if (sample) {
        if (std::string failure = output.way->send(*sample, line_); !failure.empty()) {
            kind = "send " + failure;
            problem = failure;
            // The first failing output supplies the problem and tag of the step. Another output
            // may still take the sample, so sent and sendFailed can both be set.
            if (!step.sendFailed) {
                step.problem = failure;
                step.failedTag = output.way->tag();
            }
            step.sendFailed = true;
        }
    } else {
        output.way->withhold();
    }
    std::string line;
    // The kind is empty here only if this output's send succeeded. A held first reading has no
    // sample and no kind, so it reaches neither branch and is not counted as missed: after three
    // silent runs and one held reading, the line says "after 3 missed".
    if (sample && kind.empty()) {
        if (!output.sentBefore || !output.trouble.empty()) {
            const std::string offset = feedOffsetText(sample->offsetSeconds, log_.DecimalSeparator);
            const std::string missed = std::to_string(output.missed) + " missed";
            line = std::string(output.way->tag()) + " Feeding " + output.way->name() +
                   (output.sentBefore   ? " again after " + missed
                    : output.missed > 0 ? " after " + missed
                                        : std::string{}) +
                   ": offset " + offset + "s <" + report.clockStatusLine + ">";
        }
        output.sentBefore = true;
        output.missed = 0;
        output.trouble.clear();
        step.sent = sample;
    } else if (!kind.empty()) {
        // A problem of the kind logged last is not news: a receiver that stays silent for a
        // day writes one line, not one per run.
        ++output.missed;
        if (kind != output.trouble)
            line = std::string(output.way->tag()) + " No sample: " + problem;
        output.trouble = kind;
    }
    auto logLine = [&](const std::string& text, bool ofSamples) {
        log_.WriteLog(text);
        step.loggedLines.push_back(text);
        step.linesOfSamples.push_back(ofSamples);
    };
    // Asked for after the send or withhold, and logged ahead of the sample's own line.
    if (const std::string news = output.way->news(); !news.empty())
        logLine(std::string(output.way->tag()) + " " + news, false);
    if (!line.empty()) logLine(line, sample && kind.empty());
    // A segment nobody has open is written in vain: a server that is not (yet) running, or one
    // that sees another segment. Said when it changes, as the samples' trouble is.
    if (sample && kind.empty()) {
        const std::optional<bool> read = output.way->read();
        // The last term asks whether a state was stored before, not whether it was true. A first
        // answer of true is therefore stored silently, a first false is logged, and later only
        // changes are. No answer leaves the stored state alone.
        if (read && read != output.read && (read == false || output.read))
            logLine(std::string(output.way->tag()) +
                        (*read ? " A server reads " : " No server reads ") + output.way->name() +
                        (*read ? " again" : ""),
                    *read);
        if (read) output.read = read;
    }
}

TimeServerFeed::Step TimeServerFeed::feed(const RunReport& report, int noAdjustLimitMinutes,
                                          const FeedTargets& targets) {
    retarget(targets);
    Step step;
    std::string kind;
    // Called once per run whatever the number of outputs, because it moves lastOffset_ on; a
    // second call would compare the reading with itself.
    const std::optional<FeedSample> sample = check(report, noAdjustLimitMinutes, step, kind);
    for (Output& output : outputs_)
        deliver(output, sample, kind, report, step);
    return step;
}

} // namespace tavrine
