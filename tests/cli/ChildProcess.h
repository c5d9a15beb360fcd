// A program run as a child process, its standard output and error captured in files.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavrine::test {

struct ChildResult {
    int exitStatus = -1; // -1 when it did not exit normally
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    // Starts `program` with `arguments` and standard input from /dev/null. Its environment is
    // this process's without the locale and TAVRINE_ variables, plus LC_ALL=C (so regional
    // forms are the Japanese fallback) and `environment` ("NAME=VALUE" each). Its output goes
    // to files in `folder`, which must outlive the child.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::string& folder);
    ~ChildProcess(); // kills a child that is still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Sends `signal` to the child while it runs.
    void signal(int signal) const;
    // Waits for the exit; a child still running after `timeout` is killed and fails the test.
    ChildResult wait(std::chrono::seconds timeout = std::chrono::seconds(60));
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string outPath_;
    std::string errPath_;
};

} // namespace tavrine::test
