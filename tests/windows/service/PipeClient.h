// A client of the service's pipe in plain Win32, for the tests: it connects, writes, and reads
// lines with a time-out.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tavrine::wintest {

class PipeClient {
public:
    explicit PipeClient(const std::string& pipeName);
    ~PipeClient();
    PipeClient(const PipeClient&) = delete;
    PipeClient& operator=(const PipeClient&) = delete;

    bool connected() const { return pipe_ != nullptr; }
    bool send(std::string_view bytes);
    // The next line without its line end; empty on a time-out or at the end (see ended()).
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // All that comes until the service closes the pipe; empty when it stays open so long.
    std::optional<std::string> readToEnd(std::chrono::milliseconds timeout);
    // The service closed its end, or the pipe broke.
    bool ended() const { return ended_; }

private:
    // Some bytes into `in_`; false on a time-out or at the end.
    bool readSome(std::chrono::milliseconds timeout);

    void* pipe_ = nullptr;
    void* event_ = nullptr;
    std::string in_;
    bool ended_ = false;
};

} // namespace tavrine::wintest
