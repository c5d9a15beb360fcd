// A client's connection to a local stream socket (a Unix-domain socket at a path): how the
// window and the command talk to the service.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrine {

class LocalConnection {
public:
    virtual ~LocalConnection() = default;
    // Sends all of `bytes` within `timeout`; false when that failed (see error()).
    virtual bool send(std::string_view bytes, std::chrono::milliseconds timeout) = 0;
    // The next line, without its line end, once it has arrived within `timeout`. Empty on a
    // time-out, at the end of the stream, on an error, or when a line grows past `maxBytes`
    // (see error(); empty after a time-out).
    virtual std::optional<std::string> readLine(std::chrono::milliseconds timeout,
                                                std::size_t maxBytes) = 0;
    // Why the last call failed, in words; empty after a time-out.
    virtual std::string error() const = 0;
};

struct LocalConnectResult {
    std::unique_ptr<LocalConnection> connection; // empty on failure
    std::string error;                           // why, with the path
    bool absent = false; // nothing listens there: no socket file, or no service behind it
    bool denied = false; // the socket is there but this user may not use it
};

LocalConnectResult connectLocalSocket(const std::string& path);

} // namespace tavrine
