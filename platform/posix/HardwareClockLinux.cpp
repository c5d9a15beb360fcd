// The kernel's real-time clock device, kept in UTC or local time as /etc/adjtime says (UTC when
// the file does not say LOCAL), as hwclock keeps it.
#include "core/system/HardwareClock.h"

#include <fcntl.h>
#include <linux/rtc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

namespace tavrine {
namespace {

bool keptInLocalTime() {
    std::ifstream adjtime("/etc/adjtime");
    std::string line;
    for (int i = 0; i < 3 && std::getline(adjtime, line); ++i) {
    }
    return line == "LOCAL";
}

class RtcDevice final : public HardwareClock {
public:
    std::string copySystemTime() override {
        int fd = ::open("/dev/rtc0", O_RDONLY | O_CLOEXEC);
        if (fd < 0) fd = ::open("/dev/rtc", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return nothingToDo(errno) ? "" : std::strerror(errno);
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::tm tm{};
        if (keptInLocalTime())
            localtime_r(&now.tv_sec, &tm);
        else
            gmtime_r(&now.tv_sec, &tm);
        rtc_time rtc{};
        rtc.tm_sec = tm.tm_sec;
        rtc.tm_min = tm.tm_min;
        rtc.tm_hour = tm.tm_hour;
        rtc.tm_mday = tm.tm_mday;
        rtc.tm_mon = tm.tm_mon;
        rtc.tm_year = tm.tm_year;
        std::string failure;
        if (ioctl(fd, RTC_SET_TIME, &rtc) != 0 && !nothingToDo(errno))
            failure = std::strerror(errno);
        ::close(fd);
        return failure;
    }

private:
    // No clock to set, or no right to set it: quietly left as it is.
    static bool nothingToDo(int error) {
        return error == ENOENT || error == ENODEV || error == ENXIO || error == EACCES ||
               error == EPERM;
    }
};

} // namespace

HardwareClock& systemHardwareClock() {
    static RtcDevice rtc;
    return rtc;
}

} // namespace tavrine
