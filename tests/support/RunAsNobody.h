// Runs a piece of a test in a child process, as it is or as the unprivileged user 65534 (so that
// permission bits refuse it).
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace tavrine::test {

struct ChildOutcome {
    int exitCode = -1;  // 0 when `body` returned; 97 when privileges could not be dropped
    std::string output; // what `body` returned
};

// Forks; the child runs `body` and sends back its result. A child the system ended (a signal)
// has exit code -1.
inline ChildOutcome runInChildProcess(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        int code = 0;
        std::string out;
        try {
            out = body();
        } catch (...) {
            code = 98;
        }
        for (std::size_t done = 0; done < out.size();) {
            ssize_t n = ::write(pipeFds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(code);
    }
    ::close(pipeFds[1]);
    ChildOutcome outcome;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        outcome.output.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

// As runInChildProcess, but the child first drops root (when it is root) to uid and gid 65534.
// Root ignores permission bits, so a refusal test run as root would mean nothing.
inline ChildOutcome runAsNobody(const std::function<std::string()>& body) {
    return runInChildProcess([&] {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(97);
        if (::geteuid() == 0) ::_exit(97);
        return body();
    });
}

} // namespace tavrine::test
