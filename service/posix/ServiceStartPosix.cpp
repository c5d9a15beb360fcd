// The POSIX start: a daemon that detaches from the terminal unless told --foreground (under
// systemd), steered by signals and telling systemd how it is doing.
#include "service/ServiceStart.h"

#include "service/posix/ServiceSignals.h"
#include "service/posix/SystemdNotify.h"

#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace tavrine {
namespace {

class PosixHost final : public ServiceHost {
public:
    explicit PosixHost(bool foreground) : foreground_(foreground) {}

    // Away from the terminal that started it: a child in a session of its own, standard
    // streams on /dev/null. The parent returns true and ends.
    bool detach() override {
        if (!foreground_ && ::fork() != 0) return true;
        // In the process that serves, before any other thread starts: the watchdog is for its
        // pid, and the signals are blocked in the threads it starts.
        notify_.emplace();
        signals_.emplace();
        if (foreground_) return false;
        ::setsid();
        if (const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
            for (int fd : {0, 1, 2})
                ::dup2(null, fd);
            ::close(null);
        }
        return false;
    }
    ServiceControls& controls() override { return *signals_; }
    ServiceManagerLink& manager() override { return *notify_; }
    void ended(const ServiceOptions& options) override { ::unlink(options.socketPath.c_str()); }

private:
    bool foreground_;
    std::optional<SystemdNotify> notify_;
    std::optional<ServiceSignals> signals_;
};

} // namespace

int runService(const std::vector<std::string>& arguments, ServiceContext& context) {
    int status = 0;
    const std::optional<ServiceOptions> options = parseServiceOptions(
        arguments, context, {"--foreground", "do not detach (under systemd)"}, status);
    if (!options) return status;
    PosixHost host(options->platformSwitch);
    return serveUntilStopped(*options, context, host);
}

} // namespace tavrine
