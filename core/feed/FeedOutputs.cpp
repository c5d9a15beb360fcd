/*
 * Carries a feed's samples to a time server in one of two ways behind the same interface. The
 * socket way passes each sample on as it is and keeps only its path. The shared-memory way turns
 * the sample's offset into a pair of instants, adds the line's precision, and holds the segment
 * for as long as the output lives.
 */
#include "core/feed/FeedOutput.h"

#include "core/system/ChronySocket.h"
#include "core/system/NtpSharedMemory.h"

#include <cmath>

namespace tavrine {
namespace {

class ChronySocketOutput : public FeedOutput {
public:
    explicit ChronySocketOutput(std::string path) : path_(std::move(path)) {}
    const char* tag() const override { return "[Chrony]"; }
    std::string name() const override { return path_; }
    std::string send(const FeedSample& sample, const LineSpread&) override {
        return sendChronySample(path_, sample);
    }
    void withhold() override {}
    // A datagram reaches chronyd or is refused: a taken send is a sample read.
    std::optional<bool> read() const override { return std::nullopt; }
    std::string news() override { return {}; }

private:
    std::string path_;
};

class NtpShmOutput : public FeedOutput {
public:
    NtpShmOutput(int unit, std::optional<int> mode)
        : unit_(unit), segment_(ntpSharedMemory(unit, mode)) {}
    const char* tag() const override { return "[Ntp]"; }
    std::string name() const override { return ntpShmName(unit_); }
    std::string send(const FeedSample& sample, const LineSpread& line) override {
        // The segment takes two instants, not an offset: an offset of 0.25 s puts the receiver's
        // instant 250,000,000 ns after the PC clock's. Rounding keeps a product just below a whole
        // nanosecond from being cut down.
        const auto offsetNs = static_cast<std::int64_t>(std::llround(sample.offsetSeconds * 1e9));
        return segment_->write(
            {sample.pcTimeUnixNs + offsetNs, sample.pcTimeUnixNs, line.precisionLog2()});
    }
    void withhold() override { segment_->withdraw(); }
    std::optional<bool> read() const override {
        const int readers = segment_->readers();
        if (readers < 0) return std::nullopt;
        return readers > 0;
    }
    std::string news() override {
        // Compares a running count with the one last told, so several renewals between two calls
        // give one line.
        if (segment_->renewals() == renewalsTold_) return {};
        renewalsTold_ = segment_->renewals();
        return name() + " was made anew: the samples go into the new one";
    }

private:
    int unit_;
    std::unique_ptr<NtpSharedMemory> segment_;
    int renewalsTold_ = 0;
};

} // namespace

std::unique_ptr<FeedOutput> chronySocketOutput(const std::string& socketPath) {
    return std::make_unique<ChronySocketOutput>(socketPath);
}

std::unique_ptr<FeedOutput> ntpShmOutput(int unit, std::optional<int> mode) {
    return std::make_unique<NtpShmOutput>(unit, mode);
}

} // namespace tavrine
