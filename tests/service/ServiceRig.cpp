/*
 * Runs the service as a child process against a simulated receiver and plays systemd's part by
 * listening on a datagram socket. The constructor binds that socket and starts a collector thread;
 * start() hands the socket's path to the child and waits until it reports ready. The collector
 * appends each message and its arrival time under mutex_, and awaitNotification() and
 * notificationTimes() read them under the same lock. Settings have to be written before start(),
 * and whatever asks about the process needs the child that start() creates.
 */
#include "tests/service/ServiceRig.h"

#include "core/protocol/ServiceProtocol.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrine::test {
namespace {

sim::ReceiverBehaviour promptBehaviour() {
    sim::ReceiverBehaviour behaviour;
    behaviour.timeAtSecondBoundary = false;
    return behaviour;
}

int bindDatagramSocket(const std::string& path) {
    // A datagram socket keeps message boundaries, so one recv gives one notification.
    // Close-on-exec keeps the descriptor out of the service the rig starts.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return fd;
}

} // namespace

std::string simulatedServicePath() {
    return TAVRINED_SIM_PATH;
}

ServiceRig::ServiceRig() : ServiceRig(promptBehaviour()) {}

// The paths are built from `dir`, which works because it is declared before them: members are
// initialised in the order of their declaration.
ServiceRig::ServiceRig(const sim::ReceiverBehaviour& behaviour)
    : receiver(behaviour), settingsFile(dir.file("tavrine.ini")), logFolder(dir.file("log")),
      socketPath(dir.file("tavrined.sock")), notifyPath_(dir.file("notify.sock")) {
    std::filesystem::create_directory(logFolder);
    notifyFd_ = bindDatagramSocket(notifyPath_);
    // Started last, when the socket it polls is bound and the members it uses are constructed.
    collector_ = std::thread([this] { collectNotifications(); });
}

// The order matters: the service goes first, while its notifications are still being read; then
// the collector is told to end and joined, which takes about one poll of 100 ms at most; the
// descriptor is closed only when no thread polls it any more.
ServiceRig::~ServiceRig() {
    service.reset();
    closing_ = true;
    collector_.join();
    ::close(notifyFd_);
}

void ServiceRig::writeSettings(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    text += "[Ports]\r\nCOM3=" + receiver.devicePath() + "\r\n";
    writeFile(settingsFile, text);
}

bool ServiceRig::start(const std::vector<std::string>& environment) {
    std::vector<std::string> env{"NOTIFY_SOCKET=" + notifyPath_};
    env.insert(env.end(), environment.begin(), environment.end());
    // With a launcher its first word is the program to run and the service's own command line
    // follows as arguments; with none, the service's program is itself the first word.
    std::vector<std::string> line = launcher;
    line.insert(line.end(), {program, "--config", settingsFile, "--log-dir", logFolder, "--socket",
                             socketPath, "--foreground"});
    service = std::make_unique<ChildProcess>(
        line.front(), std::vector<std::string>(line.begin() + 1, line.end()), env, dir.path());
    // At most 300 waits of 100 ms, 30 s in all. The short slices let a service that ends during
    // its start be noticed without waiting out the whole time.
    for (int slice = 0; slice < 300; ++slice) {
        if (awaitNotification("READY=1", std::chrono::milliseconds(100))) return true;
        if (hasEnded()) return false;
    }
    return false;
}

bool ServiceRig::hasEnded() const {
    // An ended child not yet waited for is a zombie: state 'Z' after the name in parentheses.
    const std::string stat = readFile("/proc/" + std::to_string(service->pid()) + "/stat");
    // The name may hold a ')' itself, so the last one is looked for: in "412 (a) b) Z 1" the text
    // from there starts with ") Z". A text without any ')' counts as ended too.
    const std::size_t nameEnd = stat.rfind(')');
    return nameEnd == std::string::npos || stat.compare(nameEnd, 3, ") Z") == 0;
}

ChildResult ServiceRig::stop() {
    service->signal(SIGTERM);
    return service->wait();
}

Json ServiceRig::request(const std::string& line, std::chrono::milliseconds timeout) const {
    // Each request has a connection of its own, and `timeout` is given to the sending and to the
    // reading separately.
    LocalConnectResult connected = connect();
    if (!connected.connection) return serviceErrorReply("client", connected.error);
    LocalConnection& connection = *connected.connection;
    if (!connection.send(line + "\n", timeout))
        return serviceErrorReply("client", connection.error());
    const std::optional<std::string> reply = connection.readLine(timeout, 64 * 1024 * 1024);
    if (!reply) return serviceErrorReply("client", "no reply: " + connection.error());
    return parseServiceReply(*reply).value_or(serviceErrorReply("client", "not JSON: " + *reply));
}

void ServiceRig::collectNotifications() {
    while (!closing_) {
        pollfd p{notifyFd_, POLLIN, 0};
        // The time-out brings the loop back to closing_ even when no message comes.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(notifyFd_, buffer, sizeof buffer, 0);
        if (n < 0) continue;
        std::lock_guard lock(mutex_);
        // Text and time are added under one lock, so the same index in both vectors belongs to the
        // same message.
        notifications_.emplace_back(buffer, static_cast<std::size_t>(n));
        notificationTimes_.push_back(std::chrono::steady_clock::now());
        arrived_.notify_all();
    }
}

bool ServiceRig::awaitNotification(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] {
        // seen_ outlives the call, and messages passed over are not looked at again. With
        // WATCHDOG=1, READY=1, WATCHDOG=1 queued, a wait for READY=1 stops at index 1 and leaves
        // seen_ at 2, so the next such wait needs a new READY=1.
        for (; seen_ < notifications_.size(); ++seen_) {
            if (notifications_[seen_].find(text) != std::string::npos) {
                // The return skips the loop's own increment; without this one the next call would
                // find the same message again.
                ++seen_;
                return true;
            }
        }
        return false;
    });
}

std::vector<std::chrono::steady_clock::time_point>
ServiceRig::notificationTimes(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::vector<std::chrono::steady_clock::time_point> times;
    // Searches from the first message and leaves seen_ alone, so messages that awaitNotification()
    // has passed count here as well.
    for (std::size_t i = 0; i < notifications_.size(); ++i)
        if (notifications_[i].find(text) != std::string::npos)
            times.push_back(notificationTimes_[i]);
    return times;
}

long ServiceRig::statusKiB(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(service->pid()) + "/status");
    // From "VmRSS:   5120 kB" the field's name is cut off; stol skips the blanks and stops at the
    // unit, giving 5120.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return -1;
}

} // namespace tavrine::test
