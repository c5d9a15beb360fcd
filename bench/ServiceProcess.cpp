/*
 * Brings up the service against a receiver simulator that this object owns, and talks to it over
 * its local socket. The simulator comes first because the settings file needs its device path, and
 * the notification socket is bound before the service starts so that READY=1 has somewhere to
 * arrive. On destruction the service is ended first and the simulator goes after it, as a member.
 */
#include "bench/ServiceProcess.h"

#include "bench/BenchProcesses.h"
#include "core/system/LocalSocket.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tavrine::bench {
namespace {

sim::ReceiverBehaviour promptReceiver() {
    sim::ReceiverBehaviour behaviour;
    behaviour.timeAtSecondBoundary = false; // a run takes moments, not seconds
    return behaviour;
}

int boundDatagramSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot bind " + path);
    return fd;
}

// Waits up to `seconds` for a notification holding `text`.
bool notified(int fd, const std::string& text, int seconds) {
    // Polls in slices of 100 ms, so 30 seconds is 300 slices; a message without the text uses up a
    // slice and the wait goes on.
    for (int slice = 0; slice < seconds * 10; ++slice) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0 &&
            std::string(buffer, static_cast<std::size_t>(n)).find(text) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

ServiceProcess::ServiceProcess(const std::string& program, const std::string& folder,
                               const std::string& logFolder)
    : receiver_(promptReceiver()), socketPath_(folder + "/tavrined.sock") {
    const std::string settings = folder + "/tavrined.ini";
    std::ofstream(settings) << "[Tavrine]\r\nCOM=COM3\r\n[Ports]\r\nCOM3=" << receiver_.devicePath()
                            << "\r\n";
    const std::string notifyPath = folder + "/notify.sock";
    notifyFd_ = boundDatagramSocket(notifyPath);
    try {
        pid_ = spawnWithoutClockRight({program, "--config", settings, "--log-dir", logFolder,
                                       "--socket", socketPath_, "--foreground"},
                                      {"NOTIFY_SOCKET=" + notifyPath}, folder + "/tavrined.out");
    } catch (...) {
        ::close(notifyFd_);
        // end() must not run here: pid_ is still -1, and kill with -1 signals every process this
        // one may signal.
        throw;
    }
    if (!notified(notifyFd_, "READY=1", 30)) {
        // The destructor does not run when the constructor throws, so the child is ended here,
        // before its error file is read, which makes that text complete.
        end();
        std::ifstream errors(folder + "/tavrined.out.err");
        const std::string why((std::istreambuf_iterator<char>(errors)), {});
        throw std::runtime_error("the service did not get ready: " + why);
    }
}

ServiceProcess::~ServiceProcess() {
    end();
}

void ServiceProcess::end() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::close(notifyFd_);
}

std::string ServiceProcess::request(const std::string& line,
                                    std::chrono::milliseconds timeout) const {
    // Connects afresh for each request; a failed connection or send gives the same empty reply as
    // a timeout.
    LocalConnectResult connected = connectLocalSocket(socketPath_);
    if (!connected.connection || !connected.connection->send(line + "\n", timeout)) return {};
    return connected.connection->readLine(timeout, std::size_t(1) << 30).value_or("");
}

} // namespace tavrine::bench
