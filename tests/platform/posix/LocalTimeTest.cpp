// Local times the system clock cannot hold are refused, never wrapped into another date.
#include "core/system/Clock.h"
#include "core/system/SimulatedClock.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tavrine {
namespace {

LocalTime at(int year, int month, int day, int hour = 12) {
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    return t;
}

class InTimeZone {
public:
    explicit InTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InTimeZone() {
        if (old_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", old_.c_str(), 1);
        tzset();
    }

private:
    std::string old_;
};

TEST(SystemClockRange, TimesOutsideWhatTheClockHoldsAreRefused) {
    InTimeZone utc("UTC");
    EXPECT_EQ(localTimeToUnixNs(at(2026, 12, 15, 0)), 1797292800LL * 1000000000);
    EXPECT_EQ(localTimeToUnixNs(at(2262, 4, 11, 0)), 9223286400LL * 1000000000);
    for (const LocalTime& t : {at(226, 12, 15), at(1969, 12, 31), at(2262, 4, 12), at(9999, 1, 1)})
        EXPECT_EQ(localTimeToUnixNs(t), -1) << t.year << "/" << t.month << "/" << t.day;
}

TEST(SystemClockRange, SimulatedClockRefusesAsTheSystemDoes) {
    SimulatedClock clock(systemClock());
    EXPECT_EQ(clock.setLocalTime(at(226, 12, 15)), "Invalid argument");
    EXPECT_EQ(clock.setLocalTime(at(2300, 1, 1)), "Invalid argument");
    EXPECT_EQ(clock.offsetSeconds(), 0.0);
    EXPECT_EQ(clock.setLocalTime(at(2030, 1, 1)), "");
}

} // namespace
} // namespace tavrine
