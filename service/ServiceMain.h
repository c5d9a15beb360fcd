// tavrined as functions: its command line, its start and its life until a stop request. The
// platform's start (ServiceStart.h) wraps them: a detached daemon on POSIX, a service of the
// service control manager on Windows.
#pragma once

#include "core/settings/PrivilegedRun.h"
#include "core/system/Clock.h"
#include "core/system/HardwareClock.h"
#include "service/ServiceControls.h"
#include "service/ServiceManagerLink.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tavrine {

struct ServiceContext {
    std::string programName;
    Clock& clock;
    std::ostream& out;
    std::ostream& err; // the journal's
    // The real service: ports only from a file that only the administrators may change, serial
    // hardware only. Empty for the simulated build.
    bool privileged = true;
    // Set after every set of the clock; none for the simulated build.
    HardwareClock* hardwareClock = nullptr;
    std::string extraHelp = {};
};

// Exit statuses of the service's own.
constexpr int ExitConfig = 78; // sysexits' EX_CONFIG: the settings file is wrong
// sysexits' EX_OSERR: the socket or a thread failed, or the feed's segment is not its own
constexpr int ExitCannotServe = 71;

struct ServiceOptions {
    std::string configFile;
    std::string socketPath;
    std::string logDirectory;
    bool platformSwitch = false; // the platform's own flag, as it names it
};

// The platform's own flag: POSIX's --foreground, Windows' --console.
struct PlatformSwitch {
    std::string name;
    std::string help;
};

// Parses `arguments` (without the program name); empty with `status` set when the command
// line is answered already (help, version) or wrong (said on context.err).
std::optional<ServiceOptions> parseServiceOptions(const std::vector<std::string>& arguments,
                                                  ServiceContext& context,
                                                  const PlatformSwitch& platformSwitch,
                                                  int& status);

// What the platform's start does around the service's life.
class ServiceHost {
public:
    virtual ~ServiceHost() = default;
    // Once the clients' address answers, before any thread starts: true when this process is
    // to end here with status 0 (a daemon's parent).
    virtual bool detach() = 0;
    // After detach, in the thread that runs the service.
    virtual ServiceControls& controls() = 0;
    virtual ServiceManagerLink& manager() = 0;
    // After the last client has gone.
    virtual void ended(const ServiceOptions& options) = 0;
};

// Checks the settings, readies the feed, listens for clients and serves until a stop; the exit
// status.
int serveUntilStopped(const ServiceOptions& options, ServiceContext& context, ServiceHost& host);

} // namespace tavrine
