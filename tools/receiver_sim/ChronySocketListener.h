// chronyd's side of its reference-clock socket, for tests and benchmarks: binds the path as
// chronyd does for `refclock SOCK PATH` and reads the samples sent to it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tavrine::sim {

// One datagram, read in the layout chrony's SOCK driver uses on 64-bit Linux (40 bytes: the
// time as two 64-bit numbers, the offset as a double, then pulse, leap, padding and magic as
// 32-bit numbers, all in this machine's byte order).
struct ReceivedChronySample {
    std::size_t size = 0; // bytes in the datagram; the fields are read only when it is 40
    std::int64_t seconds = 0;
    std::int64_t microseconds = 0;
    double offsetSeconds = 0.0;
    std::int32_t pulse = 0;
    std::int32_t leap = 0;
    std::int32_t magic = 0;

    // The time of the sample in nanoseconds since the Unix epoch.
    std::int64_t unixNs() const { return seconds * 1'000'000'000 + microseconds * 1'000; }
};

constexpr std::int32_t ChronySampleMagic = 0x534f434b;

class ChronySocketListener {
public:
    // Binds a Unix datagram socket at `path` (no file may be there). Throws std::system_error.
    explicit ChronySocketListener(std::string path);
    ~ChronySocketListener(); // closes the socket and removes its file
    ChronySocketListener(const ChronySocketListener&) = delete;
    ChronySocketListener& operator=(const ChronySocketListener&) = delete;

    const std::string& path() const { return path_; }
    // The next datagram, waiting up to `timeout` for it; empty when none came.
    std::optional<ReceivedChronySample> receive(std::chrono::milliseconds timeout);

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace tavrine::sim
