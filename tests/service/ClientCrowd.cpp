/*
 * Forks a child that takes on the user's identity, opens the connections and reports its counts in
 * one line, which the constructor waits for. After that the child lives on two pipes: a byte on
 * the command pipe asks for one line on the answer pipe, and end of file on the command pipe ends
 * it. Its exit closes the connections it kept, so they live no longer than the ClientCrowd object.
 */
#include "tests/service/ClientCrowd.h"

#include "core/protocol/ServiceProtocol.h"

#include <cstdio>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavrine::test {
namespace {

// The order matters: once setuid has given up root, neither the groups nor the gid could be
// changed. A member gets the service's group only as a supplementary one; its main gid is the
// number of its uid.
bool becomeUser(const CrowdUser& user) {
    const gid_t group = ::getegid();
    const bool grouped = user.member ? ::setgroups(1, &group) == 0 : ::setgroups(0, nullptr) == 0;
    return grouped && ::setgid(static_cast<gid_t>(user.uid)) == 0 && ::setuid(user.uid) == 0;
}

int connectTo(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
}

// The first line the service sent on `fd`, taken or only looked at; empty when none came.
std::string firstLine(int fd, bool take) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10'000) <= 0) return "";
    char buffer[4096];
    // MSG_PEEK leaves the reply in the socket's receive buffer, as a client that never reads
    // would.
    const ssize_t n = ::recv(fd, buffer, sizeof buffer - 1, take ? 0 : MSG_PEEK);
    if (n <= 0) return "";
    const std::string text(buffer, static_cast<std::size_t>(n));
    return text.substr(0, text.find('\n'));
}

void writeAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

[[noreturn]] void serveCrowd(const std::string& socketPath, const CrowdUser& user, int connections,
                             const std::string& request, bool reads, int commandFd, int answerFd) {
    // Other crowds' pipes, copied at the fork, would keep them from hearing their end.
    for (int fd = 3; fd < 4096; ++fd)
        if (fd != commandFd && fd != answerFd) ::close(fd);
    // The text sent here does not start with two numbers, so the constructor takes it as
    // `problem`.
    if (::geteuid() != 0 || !becomeUser(user)) {
        writeAll(answerFd, "could not become the user\n");
        ::_exit(97);
    }
    std::vector<int> kept;
    int accepted = 0;
    int refused = 0;
    std::string refusal;
    for (int i = 0; i < connections; ++i) {
        const int fd = connectTo(socketPath);
        // A failed connect counts neither as accepted nor as refused, so the two may add up to
        // less than `connections`.
        if (fd < 0) continue;
        const std::string line = request + "\n";
        // Without MSG_NOSIGNAL, a service that has already closed the connection would kill the
        // child by SIGPIPE.
        [[maybe_unused]] const ssize_t sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        const std::optional<Json> reply = parseServiceReply(firstLine(fd, reads));
        if (reply && reply->value("ok", false)) {
            ++accepted;
            kept.push_back(fd);
            continue;
        }
        if (reply && reply->value("error", "") == "busy") {
            if (refused++ == 0) refusal = reply->value("message", "");
        }
        ::close(fd);
    }
    writeAll(answerFd,
             std::to_string(accepted) + " " + std::to_string(refused) + " " + refusal + "\n");
    for (char command; ::read(commandFd, &command, 1) == 1;) {
        // Closed by the service: its end shut, whatever is still unread here.
        int closed = 0;
        // `kept` never shrinks, so each answer is the total so far, not what closed since the last
        // question.
        for (int fd : kept) {
            pollfd p{fd, POLLRDHUP, 0};
            if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP))) ++closed;
        }
        writeAll(answerFd, std::to_string(closed) + "\n");
    }
    ::_exit(0);
}

} // namespace

ClientCrowd::ClientCrowd(const std::string& socketPath, CrowdUser user, int connections,
                         const std::string& request, bool reads) {
    int command[2];
    int answer[2];
    if (::pipe(command) != 0 || ::pipe(answer) != 0) {
        problem = "no pipes";
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(command[1]);
        ::close(answer[0]);
        serveCrowd(socketPath, user, connections, request, reads, command[0], answer[1]);
    }
    ::close(command[0]);
    ::close(answer[1]);
    commandFd_ = command[1];
    answerFd_ = answer[0];
    const std::string report = answerLine();
    if (std::sscanf(report.c_str(), "%d %d", &accepted, &refused) != 2) {
        problem = report.empty() ? "the child told nothing" : report;
        return;
    }
    // The message comes last since it may hold spaces: in "3 2 try later" the second space is at 3
    // and the refusal starts at 4. With none refused, "3 0 " gives an empty one.
    const std::size_t counts = report.find(' ', report.find(' ') + 1);
    refusal = report.substr(counts + 1);
}

// Reads byte by byte so as to take nothing beyond the line; a child that has ended gives what came
// before, perhaps nothing.
std::string ClientCrowd::answerLine() {
    std::string line;
    char c;
    while (::read(answerFd_, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

int ClientCrowd::closedByService() {
    if (::write(commandFd_, "c", 1) != 1) return -1;
    const std::string answer = answerLine();
    return answer.empty() ? -1 : std::stoi(answer);
}

// The command pipe must close before the wait: its end of file is what lets the child leave its
// loop, and waitpid would otherwise hang.
ClientCrowd::~ClientCrowd() {
    if (commandFd_ >= 0) ::close(commandFd_);
    if (answerFd_ >= 0) ::close(answerFd_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

} // namespace tavrine::test
