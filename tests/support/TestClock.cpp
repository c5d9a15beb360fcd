/*
 * Derives every reading from one elapsed count: real boot time since construction times the speed,
 * plus the advances. The tick and the boot reading add it to the start tick, and the system time
 * adds it to the starting wall time plus an offset. Setting the system time changes only that
 * offset, so the tick does not jump with it. elapsedNs locks the mutex itself, so a method must
 * call it before taking the lock, or it would deadlock.
 */
#include "tests/support/TestClock.h"

#include "core/system/TimeZones.h"

#include <ctime>

namespace tavrine::test {

std::int64_t realBootNs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

DateTime realLocalNow() {
    return localDateTime(realTimeNow());
}

double secondsToLocalNoon() {
    const LocalTime now = decodeDateTime(realLocalNow());
    // Negative in the afternoon: at 14:00:00 this is 43200 - 50400 = -7200.
    return 12 * 3600.0 - ((now.hour * 60 + now.minute) * 60 + now.second);
}

bool nearLocalMidnight() {
    const LocalTime now = decodeDateTime(realLocalNow());
    const int second = (now.hour * 60 + now.minute) * 60 + now.second;
    return second < 60 || second >= 86400 - 60;
}

DateTime TestClock::Set::local() const {
    return localDateTime(value);
}

TestClock::TestClock(std::uint32_t startTick, double speed)
    : startTick_(startTick), speed_(speed), startRealNs_(realBootNs()), startWall_(realTimeNow()) {}

std::int64_t TestClock::scaledRealNs() const {
    return static_cast<std::int64_t>(static_cast<double>(realBootNs() - startRealNs_) * speed_);
}

std::int64_t TestClock::elapsedNs() const {
    std::int64_t scaled = scaledRealNs();
    std::lock_guard lock(mutex_);
    return scaled + advancedNs_;
}

std::uint32_t TestClock::tickCount() const {
    // The sum is unsigned 32-bit, so the tick wraps to 0 after 4294967295 milliseconds.
    return startTick_ + static_cast<std::uint32_t>(elapsedNs() / 1000000);
}

std::int64_t TestClock::bootNanoseconds() const {
    const std::int64_t now = static_cast<std::int64_t>(startTick_) * 1000000 + elapsedNs();
    if (speed_ == 0) {
        // A frozen clock still lets a microsecond pass per look, so that a run can spin on it.
        std::lock_guard lock(mutex_);
        advancedNs_ += 1000;
    }
    return now;
}

SysTime TestClock::now() const {
    const std::int64_t elapsed = elapsedNs();
    std::lock_guard lock(mutex_);
    return startWall_ + std::chrono::nanoseconds(elapsed + wallOffsetNs_);
}

std::string TestClock::set(const std::function<SysTime()>& valueNow) {
    const SysTime value = valueNow();
    const std::int64_t at = realBootNs();
    const std::int64_t elapsed = elapsedNs();
    std::lock_guard lock(mutex_);
    // Recorded before the failure check, so that sets() shows refused attempts too.
    sets_.push_back({value, at});
    if (!failReason_.empty()) return failReason_;
    // Solves now() for the offset: with a start at 100 s, 5 s elapsed and a value of 200 s it is
    // 95 s, and now() gives 100 + 5 + 95.
    wallOffsetNs_ = (value - startWall_).count() - elapsed;
    return {};
}

void TestClock::setWallOffsetSeconds(double seconds) {
    // The offset from the machine's clock, which runs at the real rate whatever this one's speed.
    const std::int64_t machineElapsed = (realTimeNow() - startWall_).count();
    const std::int64_t elapsed = elapsedNs();
    std::lock_guard lock(mutex_);
    // Swaps this clock's elapsed time for the machine's, so that a frozen or fast clock also lands
    // the asked distance from the machine's present time.
    wallOffsetNs_ = static_cast<std::int64_t>(seconds * 1e9) + machineElapsed - elapsed;
}

void TestClock::setWallTime(DateTime t) {
    const SysTime instant =
        zoneWallToInstant(decodeDateTimePrecise(t), "local", realTimeNow()).value_or(SysTime{});
    const std::int64_t elapsed = elapsedNs();
    std::lock_guard lock(mutex_);
    wallOffsetNs_ = (instant - startWall_).count() - elapsed;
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
