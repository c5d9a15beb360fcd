// Connections of one user to the service's socket, held open by a child process that has
// become that user, so that the service sees the peer the kernel names (needs root).
#pragma once

#include <string>
#include <sys/types.h>

namespace tavrine::test {

struct CrowdUser {
    uid_t uid = 65534;
    // A member of the service's group: here this process's group, the service's as it runs
    // as root.
    bool member = false;
};

class ClientCrowd {
public:
    // Opens `connections` one after the other, sends `request` (a line without its end) on
    // each and waits for each one's first reply line: read when `reads`, else left unread
    // (looked at without taking it).
    ClientCrowd(const std::string& socketPath, CrowdUser user, int connections,
                const std::string& request, bool reads);
    ~ClientCrowd(); // the child ends, closing its connections
    ClientCrowd(const ClientCrowd&) = delete;
    ClientCrowd& operator=(const ClientCrowd&) = delete;

    // The kept connections the service has closed by now.
    int closedByService();

    int accepted = -1;   // first replies with "ok" true
    int refused = -1;    // first replies "busy"
    std::string refusal; // the first busy reply's message
    std::string problem; // why the child told nothing (it could not become the user)

private:
    // The child's next line of answer, without its end.
    std::string answerLine();

    pid_t pid_ = -1;
    int commandFd_ = -1;
    int answerFd_ = -1;
};

} // namespace tavrine::test
