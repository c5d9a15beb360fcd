/*
 * Runs the synchroniser repeatedly against a simulated receiver and measures how far each clock
 * set lands from the true time. The mode chooses the clock, the event host and the alignment; the
 * receiver and the settings are the same for both. Each run restores the starting offset, times
 * TimeGetSet() and, if a set was recorded, compares it with the receiver's log of replies. Boot
 * time is the common scale for sets, replies and wall time.
 */
#include "bench/AlignmentRun.h"

#include "bench/BaselineClock.h"
#include "bench/BenchHosts.h"
#include "bench/RecordingClock.h"
#include "core/rtl/RegionalSettings.h"
#include "core/sync/RunContext.h"
#include "core/sync/Synchroniser.h"
#include "tools/receiver_sim/ReceiverClock.h"
#include "tools/receiver_sim/ReceiverSimulator.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <random>

namespace tavrine::bench {
namespace {

constexpr std::int64_t NsPerSecond = 1'000'000'000;

// Counts the calling thread alone; work done on other threads does not show in a run's CPU time.
std::int64_t threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * NsPerSecond + ts.tv_nsec;
}

// The time reply whose first byte came last before `beforeNs`: the one the set was aligned to.
const sim::TimeReplyRecord* replyBefore(const std::vector<sim::TimeReplyRecord>& replies,
                                        std::int64_t beforeNs) {
    // Keeps the last match in list order, so the replies must stand oldest first. The result
    // points into the caller's vector, or is null when no reply came before the instant.
    const sim::TimeReplyRecord* found = nullptr;
    for (const auto& reply : replies)
        if (reply.firstByteBootNs < beforeNs) found = &reply;
    return found;
}

// Measures the run's set against the receiver's clock (this machine's real-time clock, offset 0).
// The set was placed by the last `placing` time replies before it, by the least late of them.
void measureSet(const RecordingClock::Set& set, const std::vector<sim::TimeReplyRecord>& replies,
                int placing, RunSample& sample) {
    const sim::ClockPair pair = sim::readClockPair();
    // The difference of the pair turns any boot instant into real time, here and for the replies
    // below.
    const std::int64_t bootToRealtime = pair.realtimeNs - pair.bootNs;
    const std::int64_t trueNs = set.atBootNs + bootToRealtime;
    sample.clockSet = true;
    // A clock set to 12:00:00.000 when the true time is 12:00:00.003 gives -3.0: it was set
    // behind.
    sample.errorMs = static_cast<double>(toUnixNs(set.value) - trueNs) / 1e6;
    sample.setAfterLastReadUs = static_cast<double>(set.atBootNs - set.lastReadBootNs) / 1e3;
    if (const auto* reply = replyBefore(replies, set.atBootNs)) {
        // The set is due one second after the reply's first byte: a byte at 100.000 s and a set at
        // 101.002 s give 2 ms.
        sample.setAfterReplyMs =
            static_cast<double>(set.atBootNs - reply->firstByteBootNs - NsPerSecond) / 1e6;
        const std::size_t last = static_cast<std::size_t>(reply - replies.data());
        // Walks back from the aligned reply: with last = 4 and placing = 3 it visits 4, 3 and 2.
        // The test before the decrement stops the unsigned index at the front of the list when
        // there are fewer replies.
        for (std::size_t k = last + 1; k-- > 0 && last - k < static_cast<std::size_t>(placing);) {
            std::int64_t lag = (replies[k].firstByteBootNs + bootToRealtime) % NsPerSecond;
            // A byte just ahead of the second counts as early, not as almost a second late:
            // 999,900,000 ns becomes -100,000 ns, or -100 us.
            if (lag > NsPerSecond / 2) lag -= NsPerSecond;
            const double lagUs = static_cast<double>(lag) / 1e3;
            if (k == last || lagUs < sample.replyLagUs) sample.replyLagUs = lagUs;
        }
    }
}

} // namespace

const char* modeName(BenchMode mode) {
    return mode == BenchMode::Baseline ? "baseline" : "ours";
}

const char* modeDescription(BenchMode mode) {
    return mode == BenchMode::Baseline
               ? "tick in 15.625 ms steps, busy event pump, SetAlignment::Tick"
               : "real clock, sleeping event pump, SetAlignment::BootClock";
}

ModeResult runAlignmentMode(BenchMode mode, int runs, double pcOffsetSeconds) {
    ModeResult result;
    result.mode = mode;
    try {
        sim::ReceiverBehaviour behaviour;
        behaviour.clockOffsetSeconds = 0.0;
        behaviour.timeAtSecondBoundary = true;
        sim::ReceiverSimulator receiver(behaviour);
        FixedPortMap ports(receiver.devicePath());
        const auto opener = makeSystemSerialPortOpener(&ports);

        BaselineClock baselineClock;
        const bool baseline = mode == BenchMode::Baseline;
        RecordingClock clock(baseline ? static_cast<const Clock&>(baselineClock) : systemClock(),
                             pcOffsetSeconds);
        RunContext state(*opener, clock); // no log file name: nothing is written
        std::unique_ptr<BenchHost> host;
        if (baseline)
            host = std::make_unique<SpinningHost>();
        else
            host = std::make_unique<SleepingHost>();
        const RegionalSettings regional = RegionalSettings::japanese();
        Synchroniser sync(state, *host, regional,
                          baseline ? SetAlignment::Tick : SetAlignment::BootClock);

        std::mt19937_64 random(std::random_device{}());
        std::uniform_int_distribution<std::int64_t> phase(0, BaselineClock::StepNs - 1);
        for (int i = 0; i < runs; ++i) {
            // A random phase within one step keeps the runs from all meeting the tick at the same
            // point.
            baselineClock.setPhaseNs(phase(random));
            clock.setOffsetSeconds(pcOffsetSeconds);
            // Sets pile up over all runs, so only a grown count shows that this run made one.
            const std::size_t setsBefore = clock.sets().size();
            host->lastStatus.clear();
            RunSample sample;
            const std::int64_t cpuStart = threadCpuNs();
            const std::int64_t wallStart = sim::bootNanoseconds();
            try {
                sync.TimeGetSet();
            } catch (const std::exception& e) {
                // A run that throws is still timed and recorded, and the next one goes ahead.
                host->lastStatus = std::string("exception: ") + e.what();
            }
            sample.cpuMs = static_cast<double>(threadCpuNs() - cpuStart) / 1e6;
            sample.wallMs = static_cast<double>(sim::bootNanoseconds() - wallStart) / 1e6;
            sample.lastStatus = host->lastStatus;
            if (clock.sets().size() > setsBefore)
                measureSet(clock.sets().back(), receiver.timeReplies(), host->timeReplies(),
                           sample);
            result.runs.push_back(sample);
            std::fprintf(stderr, "%s: run %d/%d %s\n", modeName(mode), i + 1, runs,
                         sample.clockSet ? "set" : "no set");
        }
    } catch (const std::exception& e) {
        // Runs finished before the failure stay in the result.
        result.failure = e.what();
    }
    return result;
}

} // namespace tavrine::bench
