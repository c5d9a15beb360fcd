#include "cli/SyncCommand.h"

#include "cli/CommandLine.h"
#include "cli/FeedLoop.h"
#include "cli/HistoryCommand.h"
#include "cli/RefclockLines.h"
#include "cli/ReportText.h"
#include "cli/RunSettings.h"
#include "cli/ServiceCommand.h"
#include "core/UConst.h"
#include "core/report/CommandResult.h"
#include "core/report/JsonReport.h"
#include "core/report/RunResult.h"
#include "core/report/UsageError.h"
#include "core/rtl/DateTimeText.h"
#include "core/rtl/Utf8Text.h"
#include "core/settings/FeedSettings.h"
#include "core/settings/PrivilegedRun.h"
#include "core/settings/ReceiverSettings.h"
#include "core/sync/CommandHost.h"
#include "core/sync/RunContext.h"
#include "core/sync/Synchroniser.h"
#include "core/system/FileSizeLimit.h"
#include "core/system/ProgramFolders.h"
#include "core/system/TimeZones.h"
#include "core/system/Utf8Path.h"

#include <filesystem>
#include <memory>
#include <sstream>

namespace tavrine {
namespace {

// The window program's name: its settings file and logs are named after it, not after the
// command, so that both share them.
constexpr const char* WindowProgramName = "tavrine";

int badUsage(CommandContext& context, const std::string& message) {
    context.err << usageErrorText(context.programName, message);
    return ExitBadUsage;
}

// The places the options name must exist: a mistyped path would otherwise run with the
// defaults or lose the log without a word.
std::string checkPlaces(const CommandOptions& options) {
    std::error_code ec;
    if (options.configFile &&
        !std::filesystem::is_regular_file(pathFromUtf8(*options.configFile), ec))
        return "--config: '" + *options.configFile + "' is not a file";
    if (options.logDirectory &&
        !std::filesystem::is_directory(pathFromUtf8(*options.logDirectory), ec))
        return "--log-dir: '" + *options.logDirectory + "' is not a folder";
    return {};
}

void printResult(const CommandResult& result, const CommandOptions& options,
                 const RegionalSettings& regional, CommandContext& context) {
    // The text is built even for JSON, because its error part goes to `err` in both forms and
    // `out` then carries the JSON alone.
    ReportText text = reportText(result, regional, context.programName);
    if (options.json)
        context.out << jsonReport(result) << "\n";
    else
        context.out << text.out;
    context.err << text.err;
    context.out.flush();
    context.err.flush();
}

// Events that could not be written to the log, said after the result: the run has happened
// (the clock may have been set), and only the log lacks it.
void sayLogNotWritten(const EventLog& log, CommandContext& context) {
    const LogWriteOutcome& outcome = log.writeOutcome();
    if (outcome.failures == 0) return;
    context.err << context.programName << ": " << printableText(logNotWrittenText(outcome)) << "\n"
                << std::flush;
}

// The feed the options name, else the settings file's; --interval holds for either.
FeedSettings feedSettingsFor(const CommandOptions& options, const FeedSettings& fromFile) {
    FeedSettings settings = fromFile;
    if (options.chronySocket || options.ntpShmUnit) {
        settings.targets = {options.chronySocket.value_or(""), options.ntpShmUnit,
                            options.ntpShmMode};
        settings.interval = std::chrono::seconds(FeedSettings::DefaultFeedIntervalSeconds);
    }
    if (options.intervalSeconds) settings.interval = std::chrono::seconds(*options.intervalSeconds);
    return settings;
}

// A few query runs on the port tell how its path holds the replies' first bytes.
constexpr int RefclockMeasureRuns = 5;

int printRefclock(Synchroniser& sync, const std::string& server, const FeedSettings& feed,
                  const std::string& port, CommandContext& context) {
    LineMeasurement measured;
    measured.port = port;
    for (int run = 0; run < RefclockMeasureRuns; ++run) {
        context.err << context.programName << ": measuring the line, query run " << run + 1
                    << " of " << RefclockMeasureRuns << "\n"
                    << std::flush;
        const RunReport report = queryRun(sync);
        ++measured.runs;
        if (!report.linePath.empty()) measured.linePath = report.linePath;
        if (report.outcome == RunOutcome::Answered && report.firstByteHeldNs) {
            measured.line.add(*report.firstByteHeldNs, report.uncertaintyNs.value_or(0));
            continue;
        }
        if (measured.failure.empty()) measured.failure = feedSampleFor(report, 0).reason;
        // A port that cannot be opened stays so: measuring on only loses time.
        if (report.outcome == RunOutcome::OpenFailed || report.outcome == RunOutcome::Busy) break;
    }
    // The lines hold the port's path and the settings' paths as the system and the file say.
    std::istringstream lines(refclockLines(server, feed.targets, feed.interval, measured));
    for (std::string line; std::getline(lines, line);)
        context.out << printableText(line) << "\n";
    context.out << std::flush;
    return ExitAdjusted;
}

} // namespace

int runSyncCommand(const std::vector<std::string>& arguments, CommandContext& context) {
    keepRunningPastFileSizeLimit();
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.error.empty()) return badUsage(context, parsed.error);
    const CommandOptions& options = parsed.options;
    if (options.help) {
        context.out << usageText(context.programName) << context.extraHelp;
        return ExitAdjusted;
    }
    if (options.version) {
        context.out << context.programName << " " << VersionText << "\n";
        return ExitAdjusted;
    }
    // The service's client needs neither the settings nor the port.
    if (options.service) return runServiceCommand(options, context);
    if (std::string problem = checkPlaces(options); !problem.empty())
        return badUsage(context, problem);

    // The window program installed beside this command keeps its files where this picks them.
    const std::string folder = context.programFolder.empty() ? "." : context.programFolder;
    const ProgramFiles window = programFilesFor(folder + "/" + WindowProgramName);
    const std::string configFile = options.configFile.value_or(window.settingsFile);
    const std::string logBase =
        options.logDirectory ? *options.logDirectory + "/" + WindowProgramName : window.logBase;
    if (options.history) {
        if (options.query) return badUsage(context, "--history does not go with --query");
        return printHistory(logBase, options.json, context.out);
    }
    // One reading of the file gives the run its settings ([Ports] is read as the port opens).
    const TIniFile settingsFile(configFile);
    if (std::string problem = settingsFile.readProblem(); !problem.empty())
        return badUsage(context, problem);
    RunSettings settings = readRunSettings(settingsFile, options);
    const RunPorts ports = runPortsFor(configFile, context.privileged, context.line);
    // A copy that may set the clock takes nothing that decides the time from its user.
    if (context.privileged) {
        if (options.receiverZone)
            return badUsage(context, "--receiver-zone: this copy may set the clock, so the "
                                     "receiver's zone comes only from " +
                                         ports.receiverZoneFile);
        const TIniFile systemSettings(ports.receiverZoneFile);
        if (std::string problem = systemSettings.readProblem(); !problem.empty())
            return badUsage(context, problem);
        settings.receiverZone = readReceiverZone(systemSettings);
    }
    if (!isKnownTimeZone(settings.receiverZone))
        return badUsage(context, configFile + ": [Receiver] TimeZone '" + settings.receiverZone +
                                     "' is not a time zone of this system");

    Clock& clock = context.clock;
    RunContext state(*ports.opener, clock);
    state.Log.CsvLog = settings.csvLog;
    state.Log.RecordTemperature = settings.temperature;
    state.Log.LogFileName = logFileNameFor(logBase, localDateTime(clock.now()), settings.csvLog);
    state.hardwareClock = context.hardwareClock;

    const RegionalSettings regional = readPlatformRegionalSettings();
    state.Log.DecimalSeparator = regional.decimalSeparator;
    CommandHost host(settings.port, settings.noAdjustLimit, settings.receiverZone,
                     settings.timeReplies, context.err);
    Synchroniser sync(state, host, regional);
    if (options.printRefclock || options.chronySocket || options.ntpShmUnit) {
        const LoadedFeedSettings fromFile = readFeedSettings(settingsFile);
        if (options.printRefclock && !options.chronySocket && !options.ntpShmUnit &&
            !fromFile.problem.empty())
            return badUsage(context, configFile + ": " + fromFile.problem);
        const FeedSettings feed = feedSettingsFor(options, fromFile.settings);
        // The runs' own lines would come again every interval: the feed logs what changes.
        EventLog feedLog = state.Log;
        state.Log.LogFileName.clear();
        if (options.printRefclock)
            return printRefclock(sync, *options.printRefclock, feed, settings.port, context);
        return runFeedLoop(sync, {feed.targets, feed.interval, settings.noAdjustLimit}, feedLog,
                           context);
    }

    const CommandResult result = runAndReport(sync, options.query ? RunMode::Query : RunMode::Set,
                                              host, state, *ports.map, settings.noAdjustLimit);
    printResult(result, options, regional, context);
    sayLogNotWritten(state.Log, context);
    return result.exitStatus;
}

} // namespace tavrine
