/*
 * Starts one child with its own environment and output file, then polls it until it ends. The
 * constructor sets pid_, or -1 when the spawn fails; waitExit reaps the child and stores
 * exitCode_. The destructor goes through stop, which reads both fields to tell whether there is
 * still a process to signal.
 */
#include "tests/desktop/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <thread>

extern char** environ;

namespace tavrine::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& env,
                           const std::string& outputFile) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) {
        if (value.empty())
            vars.erase(name);
        else
            vars[name] = value;
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : vars)
        envStrings.push_back(name + "=" + value);
    // These pointers lead into envStrings, so that vector must be complete first: a later
    // push_back could move the strings. posix_spawnp finds the end of both arrays by their closing
    // null.
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // File actions run in the order added, so descriptor 1 is already the output file when 2
    // becomes its copy.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (::posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    stop();
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    // Once reaped, the child's id may go to another process, so later calls answer from exitCode_
    // and never wait on the id again.
    if (exitCode_ || pid_ <= 0) return exitCode_;
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return exitCode_;
        }
        // The deadline is checked after waitpid, so even a zero timeout polls once.
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ChildProcess::stop() {
    if (pid_ <= 0 || exitCode_) return;
    ::kill(pid_, SIGTERM);
    if (!waitExit(std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        waitExit(std::chrono::seconds(5));
    }
}

int runCommand(const std::vector<std::string>& argv) {
    ChildProcess child(argv);
    if (!child.started()) return -1;
    auto code = child.waitExit(std::chrono::seconds(10));
    return code ? *code : -1;
}

} // namespace tavrine::test
