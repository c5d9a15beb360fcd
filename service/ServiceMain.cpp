/*
 * Turns the command line into options and carries the service from its start to its end.
 * parseServiceOptions gives either options, or none and the exit status to end with.
 * serveUntilStopped checks the log folder, the settings, the port and the feed in turn, and opens
 * the socket only when all of them pass. It then runs the ClientServer on a second thread and the
 * ServiceLoop on its own; the two meet in one ServiceState.
 */
#include "service/ServiceMain.h"

#include "core/UConst.h"
#include "core/protocol/ServiceProtocol.h"
#include "core/report/ExitStatus.h"
#include "core/report/UsageError.h"
#include "core/settings/SystemSettings.h"
#include "core/system/FileSizeLimit.h"
#include "core/system/FreedMemory.h"
#include "core/system/ProgramFolders.h"
#include "service/ClientListener.h"
#include "service/ClientServer.h"
#include "service/HistoryAnswers.h"
#include "service/JournalLines.h"
#include "service/PortSharing.h"
#include "service/ServiceLoop.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <thread>

namespace tavrine {
namespace {

int usageError(ServiceContext& context, const std::string& message) {
    context.err << errorLine << usageErrorText(context.programName, message) << std::flush;
    return ExitBadUsage;
}

int cannotStart(ServiceContext& context, const std::string& why, int status) {
    context.err << errorLine << context.programName << ": " << why << "\n" << std::flush;
    return status;
}

} // namespace

std::optional<ServiceOptions> parseServiceOptions(const std::vector<std::string>& arguments,
                                                  ServiceContext& context,
                                                  const PlatformSwitch& platformSwitch,
                                                  int& status) {
    // The system's places go in first: an option not given keeps its default, and
    // capture_default_str shows that default in the help.
    ServiceOptions options{.configFile = systemPlaces().settingsFile,
                           .socketPath = systemPlaces().serviceAddress,
                           .logDirectory = systemPlaces().logFolder};
    CLI::App app("Keeps this computer's clock set from the JJY radio-clock receiver, as the "
                 "administrator's settings file says, and answers the window program and "
                 "tavrine-sync --service over a local socket.",
                 context.programName);
    app.add_option("--config", options.configFile, "the settings file")->capture_default_str();
    app.add_option("--socket", options.socketPath, "the clients' socket")->capture_default_str();
    app.add_option("--log-dir", options.logDirectory, "the log folder")->capture_default_str();
    app.add_flag(platformSwitch.name, options.platformSwitch, platformSwitch.help);
    bool version = false;
    app.add_flag("--version", version, "print the version and exit");
    app.footer(context.extraHelp);
    try {
        // CLI11 takes a vector's arguments from its back, so they are handed over reversed:
        // --socket x goes in as x, --socket.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a ParseError in CLI11. Caught after it, --help would end as a
        // usage error.
        context.out << app.help() << std::flush;
        status = 0;
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        status = usageError(context, e.what());
        return std::nullopt;
    }
    // Reached only when the whole line parsed, so --version beside an unknown option is still a
    // usage error.
    if (version) {
        context.out << context.programName << " " << VersionText << "\n" << std::flush;
        status = 0;
        return std::nullopt;
    }
    return options;
}

int serveUntilStopped(const ServiceOptions& options, ServiceContext& context, ServiceHost& host) {
    keepRunningPastFileSizeLimit();
    std::error_code ec;
    // With ec the check does not throw: a folder that cannot be looked at is refused like one that
    // is missing.
    if (!std::filesystem::is_directory(options.logDirectory, ec))
        return usageError(context, "--log-dir: '" + options.logDirectory + "' is not a folder");

    const LoadedServiceSettings loaded = loadServiceSettings(options.configFile);
    // The first problem found is the one reported, and the port is looked at only for a privileged
    // service. ServiceLoop::reload makes the same checks in the same order, so a change here
    // belongs there too.
    std::string problem = loaded.problem;
    if (problem.empty() && context.privileged)
        problem = SystemPortMap(options.configFile).refusal();
    if (problem.empty() && context.privileged)
        problem = portSharing(loaded.settings, SystemPortMap(options.configFile)).refusal;
    if (!problem.empty()) return cannotStart(context, problem, ExitConfig);
    // The log base is a path prefix, not a folder: a log folder /a/b gives /a/b/tavrine.
    ServicePlaces places{options.configFile, options.logDirectory + "/tavrine", std::nullopt,
                         context.hardwareClock};
    if (context.privileged)
        places.privileged = PrivilegedSetup{.systemSettingsFile = options.configFile};

    // Before the socket answers and the manager hears it is ready: a server ordered after the
    // service must find the feed's segment, and one that is not the feed's stops the start.
    if (const std::string refused = prepareFeed(loaded.settings); !refused.empty())
        return cannotStart(context, refused, ExitCannotServe);
    ListenResult listening = listenForClients(options.socketPath);
    if (!listening.listener) return cannotStart(context, listening.error, ExitCannotServe);
    // Before any thread starts: a fork copies only the calling thread.
    if (host.detach()) return 0;

    // A history answer of years of logs needs MB for a moment; months later the service is
    // still at its size.
    returnLargeBlocksWhenFreed();
    // Declared before the server and the loop, which hold references to it, and so destroyed after
    // them.
    ServiceState state;
    // The history reader is called on the clients' thread and reads places by reference. That
    // needs places to stay unchanged from here on; the loop is given it separately.
    ClientServer server(
        std::move(listening.listener), state, context.clock,
        [&](const ServiceRequest& request) { return historyAnswer(places.logBase, request); });
    ServiceLoop loop(loaded.settings, places, context.clock, state, host.controls(), host.manager(),
                     context.err);
    std::thread clients([&] { server.serve(); });
    const int status = loop.run();
    // The loop has ended, but serve() returns only after stop(). The join must follow before this
    // function returns: destroying a thread that is still joinable terminates the program, and the
    // thread uses server and state. host.ended comes last, when neither runs nor clients are being
    // served.
    server.stop();
    clients.join();
    host.ended(options);
    return status;
}

} // namespace tavrine
