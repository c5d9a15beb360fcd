// The right to change the system time, which a token holds disabled even for administrators:
// enabled while this object lives, then put back as it was.
#pragma once

#include <string>

namespace tavrine::win {

class SystemTimePrivilege {
public:
    SystemTimePrivilege();
    ~SystemTimePrivilege();
    SystemTimePrivilege(const SystemTimePrivilege&) = delete;
    SystemTimePrivilege& operator=(const SystemTimePrivilege&) = delete;

    bool enabled() const { return failure_.empty(); }
    // Why the right could not be enabled, in the system's words; empty when it is.
    const std::string& failure() const { return failure_; }

private:
    void* token_ = nullptr;
    bool restore_ = false;
    unsigned long previousAttributes_ = 0;
    std::string failure_;
};

} // namespace tavrine::win
