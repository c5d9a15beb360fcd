// A few milliseconds at a real-time priority, so that a busy machine does not wake the program
// late for the byte it waits for or the set it times.
#pragma once

namespace tavrine {

// While it lives, the calling thread runs at the lowest real-time priority where the system
// allows it (root, or the capability cap_sys_nice on Linux); elsewhere nothing changes. Keep it
// to the moments that are timed (a wait for an expected byte, the spin before a set): a thread
// that spins meanwhile holds its processor from everything at normal priority.
class RealtimeBoost {
public:
    RealtimeBoost();
    ~RealtimeBoost();
    RealtimeBoost(const RealtimeBoost&) = delete;
    RealtimeBoost& operator=(const RealtimeBoost&) = delete;

private:
    bool raised_ = false;
    int oldPolicy_ = 0;
    int oldPriority_ = 0;
};

} // namespace tavrine
