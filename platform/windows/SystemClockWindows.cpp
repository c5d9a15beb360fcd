// The real clocks on Windows: GetTickCount for the tick, the interrupt time (which counts sleep,
// as CLOCK_BOOTTIME does) for the precise boot clock, less the unbiased one for the time asleep,
// the precise system time for the UTC line, and SetSystemTime with the right to change the system
// time enabled before the value is taken.
#include "core/system/Clock.h"

#include "platform/windows/SystemTimePrivilege.h"
#include "platform/windows/WinText.h"

#include <windows.h>

#include <cstdint>

namespace tavrine {
namespace {

// 100-nanosecond units between 1601-01-01 (FILETIME) and 1970-01-01 (Unix).
constexpr std::int64_t UnixEpochIn100Ns = 116444736000000000;

std::int64_t fileTimeUnits(const FILETIME& ft) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                                     ft.dwLowDateTime);
}

FILETIME unixNsToFileTime(std::int64_t unixNs) {
    const auto units = static_cast<std::uint64_t>(unixNs / 100 + UnixEpochIn100Ns);
    return {static_cast<DWORD>(units & 0xFFFFFFFFu), static_cast<DWORD>(units >> 32)};
}

// QueryInterruptTimePrecise (Windows 10 and later) counts time asleep, its unbiased twin does
// not; where they are missing the performance counter stands in and no sleep is seen.
using InterruptTimeFunction = VOID(WINAPI*)(PULONGLONG);

InterruptTimeFunction interruptTime(const char* name) {
    HMODULE base = GetModuleHandleW(L"kernelbase.dll");
    if (!base) return nullptr;
    return reinterpret_cast<InterruptTimeFunction>(
        reinterpret_cast<void*>(GetProcAddress(base, name)));
}

std::int64_t nanosecondsOf(InterruptTimeFunction read) {
    ULONGLONG units = 0;
    read(&units);
    return static_cast<std::int64_t>(units) * 100;
}

class WindowsClock final : public Clock {
public:
    WindowsClock()
        : interruptTime_(interruptTime("QueryInterruptTimePrecise")),
          unbiasedTime_(interruptTime("QueryUnbiasedInterruptTimePrecise")) {
        QueryPerformanceFrequency(&frequency_);
    }

    std::uint32_t tickCount() const override { return GetTickCount(); }

    std::int64_t bootNanoseconds() const override {
        if (interruptTime_) return nanosecondsOf(interruptTime_);
        LARGE_INTEGER count{};
        QueryPerformanceCounter(&count);
        const std::int64_t f = frequency_.QuadPart;
        // In two parts, so that a counter running for years does not overflow the product.
        return count.QuadPart / f * 1000000000 + count.QuadPart % f * 1000000000 / f;
    }

    std::int64_t sleptNanoseconds() const override {
        if (!interruptTime_ || !unbiasedTime_) return 0;
        return nanosecondsOf(interruptTime_) - nanosecondsOf(unbiasedTime_);
    }

    SysTime now() const override { return realTimeNow(); }

    std::string set(const std::function<SysTime()>& valueNow) override {
        // Enabled first: the value then covers the time it took.
        win::SystemTimePrivilege privilege;
        if (!privilege.enabled()) return privilege.failure();
        // SYSTEMTIME counts whole milliseconds: the set waits (at most a millisecond) for the
        // moment its value is one, so that nothing is cut off.
        const SysTime first = valueNow();
        const SysTime whole = std::chrono::ceil<std::chrono::milliseconds>(first);
        SysTime value = first;
        while (value < whole)
            value = valueNow();
        if (toUnixNs(value) < 0) return win::systemMessage(ERROR_INVALID_PARAMETER);
        const FILETIME ft =
            unixNsToFileTime(toUnixNs(std::chrono::floor<std::chrono::milliseconds>(value)));
        SYSTEMTIME utc{};
        if (!FileTimeToSystemTime(&ft, &utc) || !SetSystemTime(&utc))
            return win::systemMessage(GetLastError());
        return {};
    }

private:
    LARGE_INTEGER frequency_{};
    InterruptTimeFunction interruptTime_;
    InterruptTimeFunction unbiasedTime_;
};

} // namespace

SysTime realTimeNow() {
    FILETIME utc{};
    GetSystemTimePreciseAsFileTime(&utc);
    return fromUnixNs((fileTimeUnits(utc) - UnixEpochIn100Ns) * 100);
}

Clock& systemClock() {
    static WindowsClock clock;
    return clock;
}

} // namespace tavrine
