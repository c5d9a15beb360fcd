/*
 * Starts a program as a child process with a controlled environment and its output sent to files,
 * then collects its exit status and text. The constructor spawns at once and throws if that fails;
 * `signal` may be sent while the child runs, and `wait` reaps it and reads the files back. `pid_`
 * is the shared state: positive means a child not yet reaped, which the destructor kills.
 */
#include "tests/cli/ChildProcess.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tavrine::test {
namespace {

// Matches by prefix: "LC_" drops LC_ALL and LC_TIME alike, while "LANG=" drops that one variable
// alone.
bool inheritable(const std::string& variable) {
    for (const char* dropped : {"LANG=", "LANGUAGE=", "LC_", "TAVRINE_"})
        if (variable.rfind(dropped, 0) == 0) return false;
    return true;
}

// The pointers lead into the strings' own buffers, so `texts` must outlive them and stay unchanged
// until the spawn. The closing null is the end mark that argv and envp need.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::string& folder) {
    // Counted across the whole test process, so children sharing a folder get separate files:
    // child0.out, child1.out and so on.
    static std::atomic<int> serial{0};
    const std::string stem = folder + "/child" + std::to_string(serial++);
    outPath_ = stem + ".out";
    errPath_ = stem + ".err";

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp;
    for (char** e = environ; *e; ++e)
        if (inheritable(*e)) envp.emplace_back(*e);
    envp.emplace_back("LC_ALL=C");
    // A variable the caller gives replaces any of the same name: the first one found counts.
    for (const std::string& given : environment) {
        // The name keeps its "=", so a given "A=1" replaces "A=0" but not "AB=2".
        const std::string name = given.substr(0, given.find('=') + 1);
        std::erase_if(envp, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    }
    envp.insert(envp.end(), environment.begin(), environment.end());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Files rather than pipes: a child that writes a lot cannot block on a full pipe while `wait`
    // only polls.
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // A file size limit ends the child as it would a program started from a shell, whatever
    // this process ignores: a program that ignores it itself must show that it does.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without this flag the spawn would disregard the signal set above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    auto argPointers = pointersTo(argv);
    auto envPointers = pointersTo(envp);
    // Returns the error number itself rather than setting errno.
    const int error = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argPointers.data(),
                                  envPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ChildProcess::signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
}

ChildResult ChildProcess::wait(std::chrono::seconds timeout) {
    ChildResult result;
    if (pid_ <= 0) return result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // `done` stays 0 after the kill, so a timed-out child leaves `exitStatus` at its default, as
    // does one ended by a signal.
    if (done == 0) {
        ADD_FAILURE() << "the command did not end within " << timeout.count() << " s";
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    // The child is reaped and its number may be reused, so neither `signal` nor the destructor may
    // use it again.
    pid_ = -1;
    if (done > 0 && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    result.out = readFile(outPath_);
    result.err = readFile(errPath_);
    return result;
}

} // namespace tavrine::test
