// Windows keeps the battery-backed clock itself: SetLocalTime and SetSystemTime write it along
// with the system time, so there is nothing left to copy.
#include "core/system/HardwareClock.h"

namespace tavrine {
namespace {

class SetWithTheSystemTime final : public HardwareClock {
public:
    std::string copySystemTime() override { return {}; }
};

} // namespace

HardwareClock& systemHardwareClock() {
    static SetWithTheSystemTime clock;
    return clock;
}

} // namespace tavrine
