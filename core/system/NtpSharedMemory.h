// The NTP servers' shared-memory reference clock (`refclock shm` of ntpd and ntpsec, `refclock
// SHM` of chrony): one segment per unit, which a feed writes samples into and the server polls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tavrine {

// The System V key of unit 0; unit N has this plus N ("NTP0").
constexpr long NtpShmKeyBase = 0x4e545030;
constexpr int NtpShmMaxUnit = 255;

// The permissions the servers give a segment they create: only its owner's for units 0 and 1,
// everyone's from 2 on.
constexpr int defaultNtpShmMode(int unit) {
    return unit < 2 ? 0600 : 0666;
}

// "NTP shared memory unit 0 (key 0x4e545030)", as messages name a segment.
std::string ntpShmName(int unit);

// One sample as the servers read it.
struct NtpShmSample {
    std::int64_t receiverTimeUnixNs = 0; // the true time at the instant measured (UTC)
    std::int64_t pcTimeUnixNs = 0;       // the PC clock at that instant (UTC)
    int precision = -10;                 // log2 of the sample's error bound, in seconds
};

class NtpSharedMemory {
public:
    virtual ~NtpSharedMemory() = default;
    // Puts `sample` in the segment, creating the segment when it is missing and following it
    // when it was removed and made again: the count bumped before and after, valid set last.
    // Empty on success, else why not, led by the segment's name. A segment of another size, or
    // owned by a user other than this process's or root, is refused and left alone.
    virtual std::string write(const NtpShmSample& sample) = 0;
    // Clears the segment's valid mark (when this feed holds it), so that no server takes a
    // sample the feed can no longer vouch for.
    virtual void withdraw() = 0;
    // How many other processes (the servers) have the segment this feed writes open; -1 when
    // the system cannot tell or nothing is written yet.
    virtual int readers() const = 0;
    // How many times the key's segment was found removed and made anew since the first write.
    virtual int renewals() const = 0;
};

// The segment of `unit` (0 to NtpShmMaxUnit), created with `mode` when this feed makes it (none:
// as the servers would). Nothing is opened until the first write.
std::unique_ptr<NtpSharedMemory> ntpSharedMemory(int unit, std::optional<int> mode);

} // namespace tavrine
