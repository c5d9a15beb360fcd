// The servers' System V segment has no counterpart in this build on Windows.
#include "core/system/NtpSharedMemory.h"

namespace tavrine {
namespace {

class Unavailable : public NtpSharedMemory {
public:
    explicit Unavailable(int unit) : unit_(unit) {}
    std::string open() override { return ntpShmName(unit_) + ": not available on Windows"; }
    std::string write(const NtpShmSample&) override { return open(); }
    void withdraw() override {}
    int readers() const override { return -1; }
    int renewals() const override { return 0; }

private:
    int unit_;
};

} // namespace

std::unique_ptr<NtpSharedMemory> ntpSharedMemory(int unit, std::optional<int>) {
    return std::make_unique<Unavailable>(unit);
}

} // namespace tavrine
