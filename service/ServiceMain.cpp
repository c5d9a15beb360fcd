#include "service/ServiceMain.h"

#include "core/UConst.h"
#include "core/protocol/ServiceProtocol.h"
#include "core/report/ExitStatus.h"
#include "core/report/UsageError.h"
#include "core/settings/SystemSettings.h"
#include "core/system/FileSizeLimit.h"
#include "core/system/FreedMemory.h"
#include "service/ClientListener.h"
#include "service/ClientServer.h"
#include "service/HistoryAnswers.h"
#include "service/PortSharing.h"
#include "service/ServiceLoop.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace tavrine {
namespace {

constexpr int ExitConfig = 78; // sysexits' EX_CONFIG: the settings file is wrong
// sysexits' EX_OSERR: the socket or a thread failed, or the feed's segment is not its own
constexpr int ExitCannotServe = 71;

struct ServiceOptions {
    std::string configFile = systemPlaces().settingsFile;
    std::string socketPath = systemPlaces().serviceAddress;
    std::string logDirectory = systemPlaces().logFolder;
    bool foreground = false;
};

// Away from the terminal that started it: a child in a session of its own, standard streams
// on /dev/null. The parent returns true and ends.
bool detach() {
    const pid_t child = ::fork();
    if (child != 0) return true;
    ::setsid();
    if (const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
        for (int fd : {0, 1, 2})
            ::dup2(null, fd);
        ::close(null);
    }
    return false;
}

int usageError(ServiceContext& context, const std::string& message) {
    context.err << usageErrorText(context.programName, message);
    return ExitBadUsage;
}

} // namespace

int runService(const std::vector<std::string>& arguments, ServiceContext& context) {
    keepRunningPastFileSizeLimit();
    ServiceOptions options;
    CLI::App app("Keeps this computer's clock set from the JJY radio-clock receiver, as the "
                 "administrator's settings file says, and answers the window program and "
                 "tavrine-sync --service over a local socket.",
                 context.programName);
    app.add_option("--config", options.configFile, "the settings file")->capture_default_str();
    app.add_option("--socket", options.socketPath, "the clients' socket")->capture_default_str();
    app.add_option("--log-dir", options.logDirectory, "the log folder")->capture_default_str();
    app.add_flag("--foreground", options.foreground, "do not detach (under systemd)");
    bool version = false;
    app.add_flag("--version", version, "print the version and exit");
    app.footer(context.extraHelp);
    try {
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        context.out << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        return usageError(context, e.what());
    }
    if (version) {
        context.out << context.programName << " " << VersionText << "\n";
        return 0;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(options.logDirectory, ec))
        return usageError(context, "--log-dir: '" + options.logDirectory + "' is not a folder");

    const LoadedServiceSettings loaded = loadServiceSettings(options.configFile);
    std::string problem = loaded.problem;
    if (problem.empty() && context.privileged)
        problem = SystemPortMap(options.configFile).refusal();
    if (problem.empty() && context.privileged)
        problem = portSharing(loaded.settings, SystemPortMap(options.configFile)).refusal;
    if (!problem.empty()) {
        context.err << context.programName << ": " << problem << "\n";
        return ExitConfig;
    }
    ServicePlaces places{options.configFile, options.logDirectory + "/tavrine", std::nullopt,
                         context.hardwareClock};
    if (context.privileged)
        places.privileged = PrivilegedSetup{.systemSettingsFile = options.configFile};

    // Before the socket answers and systemd hears it is ready: a server ordered after the
    // service must find the feed's segment, and one that is not the feed's stops the start.
    if (const std::string refused = prepareFeed(loaded.settings); !refused.empty()) {
        context.err << context.programName << ": " << refused << "\n";
        return ExitCannotServe;
    }
    ListenResult listening = listenForClients(options.socketPath);
    if (!listening.listener) {
        context.err << context.programName << ": " << listening.error << "\n";
        return ExitCannotServe;
    }
    // Before any thread starts: a fork copies only the calling thread.
    if (!options.foreground && detach()) return 0;

    // A history answer of years of logs needs MB for a moment; months later the service is
    // still at its size.
    returnLargeBlocksWhenFreed();
    ServiceSignals signals;
    ServiceState state;
    ClientServer server(
        std::move(listening.listener), state, context.clock,
        [&](const ServiceRequest& request) { return historyAnswer(places.logBase, request); });
    SystemdNotify notify;
    ServiceLoop loop(loaded.settings, places, context.clock, state, signals, notify, context.err);
    std::thread clients([&] { server.serve(); });
    const int status = loop.run();
    server.stop();
    clients.join();
    ::unlink(options.socketPath.c_str());
    return status;
}

} // namespace tavrine
