// Clients that crowd, stall or flood the service: it keeps serving, and its memory stays flat.
#include "tests/service/ServiceRig.h"

#include "core/protocol/ServiceProtocol.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tavrine::test {
namespace {

using namespace std::chrono_literals;

// A raw connection, for clients that break the protocol.
int rawConnection(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// Sends until the service stops taking bytes or closes; how many it took.
std::size_t sendFlood(int fd, std::size_t bytes) {
    const std::string chunk(64 * 1024, 'x');
    std::size_t sent = 0;
    while (sent < bytes) {
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

std::string readAll(int fd) {
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        all.append(buffer, static_cast<std::size_t>(n));
    return all;
}

TEST(ServiceRobustness, CrowdsStallsAndFloodsLeaveItServingWithFlatMemory) {
    ServiceRig rig;
    rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=60"});
    ASSERT_TRUE(rig.start());
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(rig.request(R"({"request":"status"})")["reply"], "status");
    const long before = rig.residentKiB();

    // A hundred clients at once, each with a request.
    std::vector<LocalConnectResult> crowd;
    for (int i = 0; i < 100; ++i) {
        crowd.push_back(rig.connect());
        ASSERT_TRUE(crowd.back().connection) << crowd.back().error;
        crowd.back().connection->send("{\"request\":\"status\"}\n", 5s);
    }
    // One that asks again and again and never reads.
    const int silent = rawConnection(rig.socketPath);
    std::string requests;
    for (int i = 0; i < 20000; ++i)
        requests += "{\"request\":\"history\"}\n";
    std::thread asker([&] {
        [[maybe_unused]] const ssize_t n =
            ::send(silent, requests.data(), requests.size(), MSG_NOSIGNAL);
    });
    // One that sends 10 MB without a line end, and one that leaves in the middle of a line.
    const int flood = rawConnection(rig.socketPath);
    std::thread flooder([&] { sendFlood(flood, 10 * 1024 * 1024); });
    const int quitter = rawConnection(rig.socketPath);
    ::send(quitter, "{\"request\":\"sta", 15, MSG_NOSIGNAL);
    ::close(quitter);

    for (LocalConnectResult& client : crowd) {
        const std::optional<std::string> reply = client.connection->readLine(30s, 1 << 20);
        ASSERT_TRUE(reply) << client.connection->error();
        EXPECT_EQ(parseServiceReply(*reply).value()["reply"], "status");
    }
    flooder.join();
    const std::string floodAnswer = readAll(flood);
    EXPECT_NE(floodAnswer.find("\"error\":\"too-long\""), std::string::npos) << floodAnswer;
    ::close(flood);

    EXPECT_EQ(rig.request(R"({"request":"status"})")["reply"], "status");
    const long after = rig.residentKiB();
    EXPECT_LT(after - before, 8 * 1024) << before << " KiB before, " << after << " KiB after";

    // The one that never reads is closed once it has stalled for the idle time.
    ::shutdown(silent, SHUT_WR);
    asker.join();
    readAll(silent);
    ::close(silent);
    EXPECT_EQ(rig.request(R"({"request":"status"})")["reply"], "status");
    EXPECT_EQ(rig.stop().exitStatus, 0);
}

} // namespace
} // namespace tavrine::test
