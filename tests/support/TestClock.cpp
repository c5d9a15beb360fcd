#include "tests/support/TestClock.h"

#include <ctime>

namespace tavrine::test {

std::int64_t realMonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

DateTime realLocalNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    return encodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, static_cast<std::int32_t>(ts.tv_nsec));
}

double hoursTowardsNoonSeconds(int hours) {
    const LocalTime now = decodeDateTime(realLocalNow());
    return (now.hour < 12 ? hours : -hours) * 3600.0;
}

TestClock::TestClock(std::uint32_t startTick, double speed)
    : startTick_(startTick), speed_(speed), startRealNs_(realMonotonicNs()),
      startWall_(realLocalNow()) {}

std::int64_t TestClock::scaledRealNs() const {
    return static_cast<std::int64_t>(static_cast<double>(realMonotonicNs() - startRealNs_) *
                                     speed_);
}

std::int64_t TestClock::elapsedNs() const {
    std::int64_t scaled = scaledRealNs();
    std::lock_guard lock(mutex_);
    return scaled + advancedNs_;
}

double TestClock::wallElapsedDays() const {
    return static_cast<double>(scaledRealNs()) / 86400e9;
}

std::uint32_t TestClock::tickCount() const {
    return startTick_ + static_cast<std::uint32_t>(elapsedNs() / 1000000);
}

std::int64_t TestClock::monotonicNanoseconds() const {
    const std::int64_t now = static_cast<std::int64_t>(startTick_) * 1000000 + elapsedNs();
    if (speed_ == 0) {
        // A frozen clock still lets a microsecond pass per look, so that a run can spin on it.
        std::lock_guard lock(mutex_);
        advancedNs_ += 1000;
    }
    return now;
}

DateTime TestClock::now() const {
    double elapsed = wallElapsedDays();
    std::lock_guard lock(mutex_);
    return DateTime{startWall_.days + elapsed + wallOffsetDays_};
}

std::string TestClock::setLocalTime(const LocalTime& t) {
    std::int64_t at = realMonotonicNs();
    double elapsed = wallElapsedDays();
    std::lock_guard lock(mutex_);
    sets_.push_back({t, at});
    if (!failReason_.empty()) return failReason_;
    wallOffsetDays_ = toDateTime(t).days - startWall_.days - elapsed;
    return {};
}

void TestClock::setWallOffsetSeconds(double seconds) {
    double drift = wallElapsedDays() - (realLocalNow().days - startWall_.days);
    std::lock_guard lock(mutex_);
    wallOffsetDays_ = seconds / 86400.0 - drift;
}

void TestClock::setWallTime(DateTime t) {
    double elapsed = wallElapsedDays();
    std::lock_guard lock(mutex_);
    wallOffsetDays_ = t.days - startWall_.days - elapsed;
}

void TestClock::advance(std::chrono::nanoseconds by) {
    std::lock_guard lock(mutex_);
    advancedNs_ += by.count();
}

void TestClock::failSetsWith(std::string reason) {
    std::lock_guard lock(mutex_);
    failReason_ = std::move(reason);
}

std::vector<TestClock::Set> TestClock::sets() const {
    std::lock_guard lock(mutex_);
    return sets_;
}

} // namespace tavrine::test
