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

// The permissions the feed gives a segment it makes: its owner's alone, for every unit. The
// servers make units from 2 on everyone's (0666), which would let any user write the time; they
// read as root, which needs no bits.
constexpr int defaultNtpShmMode(int) {
    return 0600;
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
    // Makes the segment when it is missing, else takes the key's, and checks it as a write does:
    // done before the feed says it is ready, so that no server makes the segment first. Empty
    // on success, else why not, led by the segment's name.
    virtual std::string open() = 0;
    // Puts `sample` in the segment, creating the segment when it is missing and following it
    // when it was removed and made again: the count bumped before and after, valid set last.
    // Empty on success, else why not, led by the segment's name. The segment is checked again
    // each time: one of another size, made or owned by a user other than this process's or
    // root, or whose mode lets others write (beyond the mode asked for) is refused and left
    // alone; one that changes so while held is given up.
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
// defaultNtpShmMode). Nothing is opened until open() or the first write.
std::unique_ptr<NtpSharedMemory> ntpSharedMemory(int unit, std::optional<int> mode);

// Makes the unit's segment, or checks the one there, before a feed's first sample, and leaves it
// for the feed's own writes. Empty when the feed may write into it, else why not.
std::string prepareNtpSharedMemory(int unit, std::optional<int> mode);

} // namespace tavrine
