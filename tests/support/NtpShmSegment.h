// A test's own view of an NTP shared-memory segment, in the layout the servers document for
// `struct shmTime`, so that a feed's writes are checked against the peer's reading of them.
#pragma once

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <ctime>
#include <optional>

namespace tavrine::test {

struct ServersShmTime {
    int mode;
    int count;
    std::time_t clockTimeStampSec;
    int clockTimeStampUSec;
    std::time_t receiveTimeStampSec;
    int receiveTimeStampUSec;
    int leap;
    int precision;
    int nsamples;
    int valid;
    unsigned clockTimeStampNSec;
    unsigned receiveTimeStampNSec;
    int dummy[8];
};

// A unit this test process alone takes while it lives, whatever else runs beside it: one whose
// key no segment holds, from the top of the range down (far from the units servers on this
// machine use), claimed by an abstract socket named after it, which one process at a time may
// bind and which goes with the process however it ends. When it goes, the unit's segment goes
// too, whoever made it.
class OwnNtpShmUnit {
public:
    OwnNtpShmUnit();
    ~OwnNtpShmUnit();
    OwnNtpShmUnit(const OwnNtpShmUnit&) = delete;
    OwnNtpShmUnit& operator=(const OwnNtpShmUnit&) = delete;

    // None when every unit from 128 up is taken.
    const std::optional<int>& unit() const { return unit_; }

private:
    std::optional<int> unit_;
    int claim_ = -1;
};

// Removes the unit's segment when the test ends, whoever made it.
class NtpShmCleanup {
public:
    explicit NtpShmCleanup(int unit) : key_(static_cast<key_t>(0x4e545030 + unit)) {}
    ~NtpShmCleanup() {
        if (const int id = ::shmget(key_, 0, 0); id >= 0) ::shmctl(id, IPC_RMID, nullptr);
    }
    NtpShmCleanup(const NtpShmCleanup&) = delete;
    NtpShmCleanup& operator=(const NtpShmCleanup&) = delete;

private:
    key_t key_;
};

// The segment's contents and facts now; none when there is no segment.
struct SegmentView {
    ServersShmTime time{};
    std::size_t size = 0;
    unsigned mode = 0; // permission bits
    unsigned ownerUid = 0;
    unsigned creatorUid = 0;
    pid_t creatorPid = 0;
};

inline std::optional<SegmentView> readNtpShm(int unit) {
    const int id = ::shmget(static_cast<key_t>(0x4e545030 + unit), 0, 0);
    if (id < 0) return std::nullopt;
    shmid_ds status{};
    if (::shmctl(id, IPC_STAT, &status) != 0) return std::nullopt;
    SegmentView view;
    view.size = status.shm_segsz;
    view.mode = status.shm_perm.mode & 0777;
    view.ownerUid = status.shm_perm.uid;
    view.creatorUid = status.shm_perm.cuid;
    view.creatorPid = status.shm_cpid;
    if (view.size >= sizeof(ServersShmTime)) {
        void* address = ::shmat(id, nullptr, SHM_RDONLY);
        if (address == reinterpret_cast<void*>(-1)) return std::nullopt;
        view.time = *static_cast<const ServersShmTime*>(address);
        ::shmdt(address);
    }
    return view;
}

// What one poll of a segment in mode 1 found, as ntpd's and chrony's drivers poll it: the count,
// a copy of the whole segment, the count again; the copy is taken only when valid was set and
// the count did not move meanwhile, and valid is then cleared for the next sample.
enum class ServersPoll { Taken, NotValid, CountMoved };
ServersPoll pollAsServers(ServersShmTime* segment, ServersShmTime& copy);

} // namespace tavrine::test
