#include "tests/support/NtpShmSegment.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace tavrine::test {
namespace {

constexpr int FirstTestUnit = 128;
constexpr int LastTestUnit = 255;

key_t keyOf(int unit) {
    return static_cast<key_t>(0x4e545030 + unit);
}

// The IPC namespace the segments live in ("ipc:[4026531839]"): a claim holds in it alone.
std::string ipcNamespace() {
    char name[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/ipc", name, sizeof name - 1);
    return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string("ipc");
}

// A socket bound to the unit's abstract name, or -1 when another process holds it.
int claim(int unit) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const std::string name =
        "tavrine-tests/" + ipcNamespace() + "/ntp-shm-unit-" + std::to_string(unit);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size()); // sun_path[0] = 0: abstract
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
    ::close(fd);
    return -1;
}

} // namespace

OwnNtpShmUnit::OwnNtpShmUnit() {
    for (int unit = LastTestUnit; unit >= FirstTestUnit; --unit) {
        const int fd = claim(unit);
        if (fd < 0) continue;
        // A segment left there (by a test that was killed, or by a server) is not ours to take.
        if (::shmget(keyOf(unit), 0, 0) < 0 && errno == ENOENT) {
            unit_ = unit;
            claim_ = fd;
            return;
        }
        ::close(fd);
    }
}

OwnNtpShmUnit::~OwnNtpShmUnit() {
    if (!unit_) return;
    if (const int id = ::shmget(keyOf(*unit_), 0, 0); id >= 0) ::shmctl(id, IPC_RMID, nullptr);
    ::close(claim_);
}

ServersPoll pollAsServers(ServersShmTime* segment, ServersShmTime& copy) {
    volatile ServersShmTime* live = segment;
    const int before = live->count;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::memcpy(&copy, segment, sizeof copy);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const int after = live->count;
    if (copy.mode != 1 || copy.valid == 0) return ServersPoll::NotValid;
    if (before != after) return ServersPoll::CountMoved;
    live->valid = 0;
    return ServersPoll::Taken;
}

} // namespace tavrine::test
