// The segment as System V shared memory, in the layout of the servers' `struct shmTime`.
#include "core/system/NtpSharedMemory.h"

#include <pwd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tavrine {
namespace {

// The servers' layout: native types of this system's C library, which they are built with too
// (96 bytes on x86-64).
struct ShmTime {
    int mode; // 1: the reader checks that count did not change while it read
    volatile int count;
    time_t clockTimeStampSec; // the true time
    int clockTimeStampUSec;
    time_t receiveTimeStampSec; // the PC clock when the true time was taken
    int receiveTimeStampUSec;
    int leap;
    int precision;
    int nsamples;
    volatile int valid;
    unsigned clockTimeStampNSec;
    unsigned receiveTimeStampNSec;
    int dummy[8];
};

struct Split {
    time_t seconds;
    unsigned nanoseconds;
};

// "user 65534 (nobody)", or the number alone where it names nobody.
std::string userText(uid_t uid) {
    std::string text = "user " + std::to_string(uid);
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        text += " (" + std::string(found->pw_name) + ")";
    return text;
}

// The facts of segment `id`, also of one this user may not read (IPC_STAT needs read access):
// the kernel's table shows every segment's owner and creator to anyone.
bool statusOf(int id, shmid_ds& status) {
    if (::shmctl(id, IPC_STAT, &status) == 0) return true;
    if (errno != EACCES) return false;
    shm_info info{};
    const int highest = ::shmctl(0, SHM_INFO, reinterpret_cast<shmid_ds*>(&info));
    for (int index = 0; index <= highest; ++index)
        if (::shmctl(index, SHM_STAT_ANY, &status) == id) return true;
    errno = EACCES;
    return false;
}

Split split(std::int64_t unixNs) {
    std::int64_t seconds = unixNs / 1000000000;
    std::int64_t nanoseconds = unixNs % 1000000000;
    if (nanoseconds < 0) {
        --seconds;
        nanoseconds += 1000000000;
    }
    return {static_cast<time_t>(seconds), static_cast<unsigned>(nanoseconds)};
}

class SystemVSegment : public NtpSharedMemory {
public:
    SystemVSegment(int unit, int mode)
        : unit_(unit), key_(static_cast<key_t>(NtpShmKeyBase + unit)), mode_(mode) {}
    ~SystemVSegment() override { detach(); }

    std::string open() override { return attach(); }

    std::string write(const NtpShmSample& sample) override {
        if (std::string problem = attach(); !problem.empty()) return problem;
        const Split clock = split(sample.receiverTimeUnixNs);
        const Split receive = split(sample.pcTimeUnixNs);
        ShmTime* t = segment_;
        t->valid = 0;
        t->mode = 1;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        t->count = t->count + 1;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        t->clockTimeStampSec = clock.seconds;
        t->clockTimeStampUSec = static_cast<int>(clock.nanoseconds / 1000);
        t->clockTimeStampNSec = clock.nanoseconds;
        t->receiveTimeStampSec = receive.seconds;
        t->receiveTimeStampUSec = static_cast<int>(receive.nanoseconds / 1000);
        t->receiveTimeStampNSec = receive.nanoseconds;
        t->leap = 0; // no leap second announced: the receiver's replies carry none
        t->precision = sample.precision;
        t->nsamples = 0;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        t->count = t->count + 1;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        t->valid = 1;
        return {};
    }

    void withdraw() override {
        if (segment_ && currentId() == id_) segment_->valid = 0;
    }

    int renewals() const override { return renewals_; }

    int readers() const override {
        shmid_ds status{};
        if (!segment_ || ::shmctl(id_, IPC_STAT, &status) != 0) return -1;
        return static_cast<int>(status.shm_nattch) - 1;
    }

private:
    int currentId() const { return ::shmget(key_, 0, 0); }

    // Attaches to the key's segment as it is now, checking it every time: a server that removed
    // the old one and made another has the new one read, so the feed follows; a segment that
    // another user made, owns or may write into could hold that user's time, so the feed
    // never writes into it and gives up one it held.
    std::string attach() {
        int id = currentId();
        if (id < 0 && errno == ENOENT) {
            id = ::shmget(key_, sizeof(ShmTime), IPC_CREAT | IPC_EXCL | mode_);
            if (id < 0 && errno == EEXIST) id = currentId(); // a server made it meanwhile
        }
        if (id < 0) return failure(std::strerror(errno));
        shmid_ds status{};
        if (!statusOf(id, status)) return failure(std::strerror(errno));
        if (std::string why = distrust(status); !why.empty()) {
            if (segment_) {
                segment_->valid = 0; // what it held is no sample of this feed's any more
                detach();
                lost_ = true;
            }
            return failure(why);
        }
        if (segment_ && id == id_) return {};
        const bool renewed = segment_ != nullptr;
        detach();
        void* address = ::shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) return failure(std::strerror(errno));
        segment_ = static_cast<ShmTime*>(address);
        id_ = id;
        lost_ = false;
        if (renewed) ++renewals_;
        return {};
    }

    // Why the segment may hold another user's time; empty when only root and this feed's user
    // can write into it.
    std::string distrust(const shmid_ds& status) const {
        if (status.shm_segsz != sizeof(ShmTime))
            return "it is " + std::to_string(status.shm_segsz) + " bytes, not the " +
                   std::to_string(sizeof(ShmTime)) +
                   " of a reference clock's sample: another "
                   "program's";
        const uid_t self = ::geteuid();
        // Its creator keeps the owner's rights whoever it hands the segment to.
        if (status.shm_perm.cuid != 0 && status.shm_perm.cuid != self)
            return "made by " + userText(status.shm_perm.cuid) +
                   ", neither root nor this program's user";
        if (status.shm_perm.uid != 0 && status.shm_perm.uid != self)
            return "owned by " + userText(status.shm_perm.uid) +
                   ", neither root nor this program's user";
        if (const int others = status.shm_perm.mode & 0022 & ~mode_; others != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", status.shm_perm.mode & 0777);
            return std::string("its mode ") + mode + " lets other users write into it";
        }
        return {};
    }

    void detach() {
        if (segment_) ::shmdt(segment_);
        segment_ = nullptr;
        id_ = -1;
    }

    std::string failure(const std::string& why) const {
        std::string text = ntpShmName(unit_) + ": " + (lost_ ? "changed hands: " : "") + why;
        if (why == std::strerror(EACCES))
            text += " (a server made the segment, only its own: start the feed before the "
                    "server)";
        else if (lost_)
            text += "; the feed stopped writing into it";
        return text;
    }

    int unit_;
    key_t key_;
    int mode_;
    ShmTime* segment_ = nullptr;
    int id_ = -1;
    int renewals_ = 0;
    bool lost_ = false; // a segment it held changed hands, and none has been taken since
};

} // namespace

std::unique_ptr<NtpSharedMemory> ntpSharedMemory(int unit, std::optional<int> mode) {
    return std::make_unique<SystemVSegment>(unit, mode.value_or(defaultNtpShmMode(unit)));
}

} // namespace tavrine
