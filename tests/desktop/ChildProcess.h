// A program the desktop tests start, with extra environment; stopped by its own id at the end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrine::test {

using Environment = std::vector<std::pair<std::string, std::string>>;

class ChildProcess {
public:
    // Starts `argv` (searched in PATH) with `env` added to this process's environment (an empty
    // value removes the variable); its output goes to `outputFile`.
    ChildProcess(const std::vector<std::string>& argv, const Environment& env = {},
                 const std::string& outputFile = "/dev/null");
    ~ChildProcess(); // stop()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    // The exit code once it has ended within `timeout` (-1 for a signal), else nothing.
    std::optional<int> waitExit(std::chrono::milliseconds timeout);
    // SIGTERM, and SIGKILL when it has not ended after a while.
    void stop();

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

// Runs a command to its end (at most 10 s); its exit code, -1 when it could not run or hung.
int runCommand(const std::vector<std::string>& argv);

} // namespace tavrine::test
