// The Windows start: a service of the service control manager, its messages in the Application
// event log. Started otherwise (from a console), --help and --version answer there, and
// --console runs the service in that console until Ctrl+C, its messages on standard error, so
// that an administrator can try the settings.
#include "service/ServiceStart.h"

#include "core/report/ExitStatus.h"
#include "platform/windows/WinText.h"
#include "service/JournalLines.h"
#include "service/windows/ConsoleControls.h"
#include "service/windows/EventLogJournal.h"
#include "service/windows/ScmConnection.h"

#include <windows.h>

namespace tavrine {
namespace {

const PlatformSwitch ConsoleSwitch{
    "--console", "run here until Ctrl+C, messages on standard error (not under the service "
                 "control manager)"};

class ScmHost final : public ServiceHost {
public:
    explicit ScmHost(win::ScmConnection& scm) : scm_(scm) {}
    bool detach() override { return false; }
    ServiceControls& controls() override { return scm_; }
    ServiceManagerLink& manager() override { return scm_; }
    void ended(const ServiceOptions&) override {}

private:
    win::ScmConnection& scm_;
};

class ConsoleHost final : public ServiceHost {
public:
    bool detach() override { return false; }
    ServiceControls& controls() override { return controls_; }
    ServiceManagerLink& manager() override { return manager_; }
    void ended(const ServiceOptions&) override {}

private:
    win::ConsoleControls controls_;
    NoServiceManager manager_;
};

// What the service's thread takes from main's: StartServiceCtrlDispatcher passes nothing on.
struct Dispatched {
    const std::vector<std::string>* arguments = nullptr; // the binary path's
    ServiceContext* context = nullptr;
    int status = 0;
} dispatched;

// The service's thread. `argv` holds the service's name and the arguments of its start, which
// follow the binary path's.
void WINAPI serviceMain(DWORD argc, LPWSTR* argv) {
    win::ScmConnection scm(argc > 0 ? argv[0] : L"");
    if (!scm.registered()) return;
    ServiceContext& given = *dispatched.context;
    win::EventLogJournal journal(given.programName);
    ServiceContext context{
        .programName = given.programName,
        .clock = given.clock,
        .out = journal,
        .err = journal,
        .privileged = given.privileged,
        .hardwareClock = given.hardwareClock,
        .extraHelp = given.extraHelp,
    };
    std::vector<std::string> arguments = *dispatched.arguments;
    for (DWORD i = 1; i < argc; ++i)
        arguments.push_back(win::narrow(argv[i]));
    int status = 0;
    if (const std::optional<ServiceOptions> options =
            parseServiceOptions(arguments, context, ConsoleSwitch, status)) {
        ScmHost host(scm);
        status = serveUntilStopped(*options, context, host);
    }
    dispatched.status = status;
    scm.stopped(status);
}

int runInConsole(const std::vector<std::string>& arguments, ServiceContext& context) {
    int status = 0;
    const std::optional<ServiceOptions> options =
        parseServiceOptions(arguments, context, ConsoleSwitch, status);
    if (!options) return status;
    if (!options->platformSwitch) {
        context.err << errorLine << context.programName
                    << ": not started by the service control manager; --console runs the "
                       "service in this console until Ctrl+C\n"
                    << std::flush;
        return ExitBadUsage;
    }
    ConsoleHost host;
    return serveUntilStopped(*options, context, host);
}

} // namespace

int runService(const std::vector<std::string>& arguments, ServiceContext& context) {
    dispatched.arguments = &arguments;
    dispatched.context = &context;
    // A service of its own process: the manager starts the one service whatever its name.
    wchar_t anyName[] = L"";
    const SERVICE_TABLE_ENTRYW services[] = {{anyName, serviceMain}, {nullptr, nullptr}};
    if (StartServiceCtrlDispatcherW(services)) return dispatched.status;
    const DWORD error = GetLastError();
    if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) return runInConsole(arguments, context);
    context.err << context.programName
                << ": the service control manager does not answer: " << win::systemMessage(error)
                << "\n";
    return ExitCannotServe;
}

} // namespace tavrine
