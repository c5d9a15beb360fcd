/*
 * Turns the arguments of tavrine-sync into options or a one-line error, and writes the --help text
 * from the same definitions. defineOptions ties each option to a callback that stores into the
 * CommandOptions it was given, and CLI11 runs those callbacks while it parses. parseCommandLine
 * has parseArguments refuse a few forms before the parser sees them and name what the parser left
 * over. Only when no single argument was at fault does it test which options go together.
 * usageText makes the same definitions over options it throws away and lays them out with
 * HelpFormatter.
 */
#include "cli/CommandLine.h"

#include "core/serial/PortName.h"
#include "core/settings/FeedSettings.h"
#include "core/system/NtpSharedMemory.h"
#include "core/system/ProgramFolders.h"
#include "core/system/SystemWords.h"
#include "core/system/TimeZones.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <functional>
#include <string_view>

namespace tavrine {
namespace {

// Decimal digits after one optional sign; nothing else, and within the int range.
std::optional<int> parseWholeNumber(std::string_view text) {
    // std::from_chars takes a leading minus but no plus, so the plus is cut off by hand: "+5" is
    // read as "5".
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    // Without this test "+-5" would lose its plus and pass as -5.
    if (plus && !text.empty() && text.front() == '-') return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed. "99999999999" sets ec because it does not fit an int, while "12x"
    // converts 12 without an error and is caught only because end stops at the x. Empty text and a
    // lone sign set ec too.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The option an argument names: "--port" of "--port=COM3".
std::string optionName(const std::string& argument) {
    // With no "=" find gives npos and substr returns the whole argument, so a plain "--port" comes
    // back unchanged.
    return argument.substr(0, argument.find('='));
}

// Keeps a value, or says why not in the words that follow "--option: ".
using StoreValue = std::function<std::string(const std::string&)>;

// `store` where the part of the system an option serves exists; else a refusal with `absence`,
// the reason it does not.
StoreValue orAbsent(const char* absence, StoreValue store) {
    // An empty reason means the part exists, and the option's own store is used as it is.
    if (*absence == '\0') return store;
    // The refusal does not call store, so the option stays unset. It keeps the pointer and not the
    // text, so absence must point to words that live until parsing is over.
    return [absence](const std::string&) { return std::string(absence); };
}

// Every option acts as it is read, so the later of two wins and the first bad value is the
// one reported.
CLI::Option* addValueOption(CLI::App& app, const std::string& name, const std::string& valueName,
                            const std::string& help, StoreValue store) {
    // ValidationError with one argument takes it as the whole message; with two, CLI11 joins them
    // as "name: why", so a refused port reads "--port: 'COM12' is not a port...". An empty answer
    // from store means the value was kept, so a store that refuses must return words, or the parse
    // would go on as if all were well.
    auto check = [name, store](const std::string& value) {
        if (value.empty()) throw CLI::ValidationError(name + " needs a value");
        if (std::string why = store(value); !why.empty()) throw CLI::ValidationError(name, why);
    };
    return app.add_option_function<std::string>(name, check, help)
        ->option_text(valueName)
        ->trigger_on_parse();
}

// Flags take no value: the most CLI11 expects of one is 0, which is how parseArguments tells them
// from value options. A flag that is not given never calls `set`, so its option keeps its default.
CLI::Option* addFlag(CLI::App& app, const std::string& name, const std::string& help,
                     std::function<void()> set) {
    return app.add_flag_callback(name, std::move(set), help)->trigger_on_parse();
}

// The options, bound to `o`: what the parser reads and what --help lists.
void defineOptions(CLI::App& app, CommandOptions& o) {
    // Called without a name, this removes CLI11's built-in help flag. The command defines its own
    // "-h,--help" below, which would clash with the built-in one and which only sets an option
    // instead of ending the parse.
    app.set_help_flag();
    app.allow_extras(); // reported below in the command's own words
    const SystemWords& system = systemWords();
    // An empty reason again means that the feed exists. The result picks the wording of the
    // description and of the exit statuses, and decides whether the feed's options are listed.
    const bool feeds = *system.noTimeServerFeed == '\0';
    const std::string kind = system.serviceAddressKind;
    // The system's words are joined to the text with nothing added around them, so userFilesPlace
    // has to bring the punctuation and line end that its place in the sentence needs.
    app.description(
        std::string(
            feeds
                ? R"(Sets this computer's clock once from the JJY radio-clock receiver and exits; or, with
--chrony-socket or --ntp-shm, hands a time server (chrony, ntpd, ntpsec) a reading every
interval until it is stopped, never setting the clock itself.
)"
                : "Sets this computer's clock once from the JJY radio-clock receiver "
                  "and exits.\n") +
        R"(It reads the settings of the Tavrine window program installed beside it (tavrine.ini) and
appends to its log (tavrineYYMMDD.log, or .csv), so both share one receiver and one history:
beside the programs when this user may write there)" +
        system.userFilesPlace +
        R"(A run that finds the port held by another run (the window's or another command's) does not
wait: it fails with exit status 3.
)");
    // The statuses are typed here as text and not taken from the constants the commands return, so
    // a changed or new status must be changed here as well.
    app.footer(
        std::string(
            R"(The options override the settings file for this run only; the file is never written.
An adjustment and a query's answer go to standard output (UTF-8); every run that left the
clock alone, and every error, goes to standard error.

Exit status:
)") +
        (feeds
             ? R"(  0   the clock was adjusted (with --query: the receiver answered; with --chrony-socket or
      --ntp-shm: stopped on request; with --print-refclock: the lines were printed)
)"
             : "  0   the clock was adjusted (with --query: the receiver answered)\n") +
        R"(  1   not adjusted: the difference reached the no-adjust limit
  2   the receiver did not answer, is not adjusted to the radio signal, or is faulty (a
      reply empty, cut short or not of its form; the time to be set not agreeing with the
      first reading)
  3   the port could not be opened (missing, held by another run, not permitted, not a
      serial device) or closed
  4   a reply of the receiver could not be converted to a date and time
  5   the clock could not be set (that needs )" +
        system.clockRight + R"()
  64  bad usage: an unknown option, a bad value, a missing settings file or log folder
With --service, also:
  69  no service answers at the )" +
        kind + R"( (none runs, or it went away)
  75  the service is busy: a run is under way or began less than 10 s ago
  77  not permitted: this user may not use the )" +
        kind + ", or may not ask for a run\n      (only " + system.serviceUsers + R"( may)
  and for sync, the run's own status as above (0 to 5)
)");

    addFlag(app, "--query",
            "ask the receiver and compare, but never set the clock; prints the\n"
            "receiver's time, the PC's time and the difference (positive: the PC\n"
            "clock is behind); logs nothing but errors",
            [&o] { o.query = true; })
        ->group("Run");
    addValueOption(app, "--config", "FILE",
                   "the settings file (default: the window program's tavrine.ini)",
                   [&o](const std::string& v) {
                       // Only an empty value is refused while parsing, by addValueOption; whether
                       // the file exists is not looked at here.
                       o.configFile = v;
                       return std::string{};
                   })
        ->group("Run");
    addValueOption(app, "--log-dir", "DIR",
                   "the folder of the log files (default: the window program's)",
                   [&o](const std::string& v) {
                       o.logDirectory = v;
                       return std::string{};
                   })
        ->group("Run");

    addValueOption(app, "--port", "COMn", "the receiver's port, COM1 to COM9 (settings: COM)",
                   [&o](const std::string& v) {
                       // The value is stored only after the test, so a refused port leaves o.port
                       // empty.
                       if (!isValidPortName(v))
                           return "'" + v +
                                  "' is not a port from COM1 to COM9 (a run would use COM1 "
                                  "instead)";
                       o.port = v;
                       // Written as std::string{} because the other return gives a std::string:
                       // both must have the same type for the lambda's return type to be deduced,
                       // and "" would not compile.
                       return std::string{};
                   })
        ->group("Settings overrides");
    addValueOption(app, "--no-adjust", "MINUTES",
                   "leave the clock alone when it is this many minutes off or more;\n"
                   "0: always adjust (settings: NoAdjustTime)",
                   [&o](const std::string& v) {
                       auto minutes = parseWholeNumber(v);
                       if (!minutes) return "'" + v + "' is not a whole number of minutes";
                       // A limit of 0 is stored as a value, which differs from an empty option:
                       // "--no-adjust 0" overrides the settings file, while leaving the option out
                       // lets the file decide.
                       o.noAdjustLimit = *minutes;
                       return std::string{};
                   })
        ->group("Settings overrides");
    addValueOption(app, "--receiver-zone", "ZONE",
                   "the time zone of the receiver's replies: Asia/Tokyo for a JJY\n"
                   "receiver that tells Japan time, or local for this computer's zone\n"
                   "(settings: TimeZone in [Receiver]; default local)",
                   [&o](const std::string& v) {
                       if (!isKnownTimeZone(v))
                           return "'" + v + "' is not a time zone of this system";
                       o.receiverZone = v;
                       return std::string{};
                   })
        ->group("Settings overrides");
    addFlag(app, "--temperature", "record the receiver's temperature after an adjustment", [&o] {
        o.temperature = true;
    })->group("Settings overrides");
    // Writes the same field as --temperature, so the last of the two wins, and with neither the
    // field stays empty and the settings file decides. --csv and --no-csv work alike.
    addFlag(app, "--no-temperature", "  (settings: Temperature)", [&o] {
        o.temperature = false;
    })->group("Settings overrides");
    addFlag(app, "--csv", "write the CSV log instead of the text log", [&o] {
        o.csvLog = true;
    })->group("Settings overrides");
    addFlag(app, "--no-csv", "  (settings: CSVlog)", [&o] {
        o.csvLog = false;
    })->group("Settings overrides");

    addFlag(app, "--json", "print one JSON object instead of text", [&o] {
        o.json = true;
    })->group("Output");

    // A part this system lacks: its options are left out of --help and refused with the reason.
    const std::string feedGroup = feeds ? "Time server feed" : "";
    // Wraps the store of each feed option. Where the feed is absent, "--interval 16" is refused
    // with the system's reason before its number is even read.
    const auto feedOnly = [&](StoreValue store) {
        return orAbsent(system.noTimeServerFeed, store);
    };

    addValueOption(app, "--chrony-socket", "PATH",
                   "run until stopped (SIGTERM, SIGINT): every interval ask the receiver\n"
                   "without setting the clock and send chrony the reading as a sample to\n"
                   "its socket (chrony.conf: refclock SOCK PATH refid JJY ...); none on a\n"
                   "fault; logs and prints only changes",
                   feedOnly([&o](const std::string& v) {
                       o.chronySocket = v;
                       return std::string{};
                   }))
        ->group(feedGroup);
    addValueOption(app, "--ntp-shm", "UNIT",
                   "the same, into the NTP shared-memory segment of UNIT (0 to 255; key\n"
                   "0x4e545030 + UNIT), as ntpd and ntpsec (refclock shm unit UNIT) and\n"
                   "chrony (refclock SHM UNIT) read it; with --chrony-socket, both get\n"
                   "every sample",
                   feedOnly([&o](const std::string& v) {
                       // The result goes straight into the option, even an empty one. That cannot
                       // be mistaken for "no feed asked for", because the words returned next make
                       // the whole parse fail.
                       o.ntpShmUnit = parseNtpShmUnit(v);
                       if (!o.ntpShmUnit)
                           return "'" + v + "' is not a unit from 0 to " +
                                  std::to_string(NtpShmMaxUnit);
                       return std::string{};
                   }))
        ->group(feedGroup);
    addValueOption(app, "--ntp-shm-mode", "MODE",
                   "the segment's permissions in octal when the feed makes it (default\n"
                   "0600: the feed's user and root, which ntpd runs as)",
                   feedOnly([&o](const std::string& v) {
                       o.ntpShmMode = parseNtpShmMode(v);
                       if (!o.ntpShmMode)
                           return "'" + v + "' is not octal permissions such as 0600";
                       return std::string{};
                   }))
        ->group(feedGroup);
    addValueOption(app, "--interval", "SECONDS", "seconds between samples of a feed (default 16)",
                   feedOnly([&o](const std::string& v) {
                       auto seconds = parseWholeNumber(v);
                       // The null test must come first, since the value is read after it. 0 and
                       // negative numbers are refused because they leave no time between samples;
                       // the upper end is the int range of parseWholeNumber.
                       if (!seconds || *seconds < 1)
                           return "'" + v + "' is not a whole number of seconds from 1";
                       o.intervalSeconds = *seconds;
                       return std::string{};
                   }))
        ->group(feedGroup);
    addValueOption(app, "--print-refclock", "SERVER",
                   "print the lines that make SERVER (chrony, ntpsec or ntpd) take this\n"
                   "feed, for the feed's settings or options, their error bounds from a\n"
                   "few query runs on the port; never sets the clock",
                   feedOnly([&o](const std::string& v) {
                       // The comparison is exact, so "Chrony" is refused. A new server name has to
                       // be added here, in the message and in the help text.
                       if (v != "chrony" && v != "ntpsec" && v != "ntpd")
                           return "'" + v + "' is not one of chrony, ntpsec, ntpd";
                       o.printRefclock = v;
                       return std::string{};
                   }))
        ->group(feedGroup);

    addFlag(app, "--history",
            "show the runs in the logs instead of running: the PC clock's\n"
            "drift from consecutive adjustments, the share of failed runs and\n"
            "one line a day (with --json: every run)",
            [&o] { o.history = true; })
        ->group("History");

    addValueOption(app, "--service", "ACTION",
                   "talk to the service tavrined instead of using the port: status (its\n"
                   "settings and last run), sync (a run now; prints it when done),\n"
                   "history (the runs in its logs), watch (each run as it finishes, until\n"
                   "stopped); needs no right to set the clock. The service runs with the\n"
                   "administrator's settings (" +
                       std::string(system.serviceSettingsPlace) + ")",
                   [&o](const std::string& v) {
                       if (v != "status" && v != "sync" && v != "history" && v != "watch")
                           return "'" + v + "' is not one of status, sync, history, watch";
                       o.service = v;
                       return std::string{};
                   })
        ->group("Service");
    // The default address is only shown in the help. Without --socket the option stays empty, and
    // whoever uses the options has to fill in the default.
    addValueOption(app, "--socket", "PATH",
                   "the service's " + kind + " (default " + systemPlaces().serviceAddress + ")",
                   [&o](const std::string& v) {
                       o.serviceSocket = v;
                       return std::string{};
                   })
        ->group("Service");

    // CLI11 splits the names at the comma. The callback only sets a flag and parsing goes on, so
    // "--help --bogus" still ends in an error for the unknown option.
    addFlag(app, "-h,--help", "show this text and exit", [&o] { o.help = true; })->group("Help");
    addFlag(app, "--version", "show the version and exit", [&o] {
        o.version = true;
    })->group("Help");
}

// Usage first, then the options by group, the names as GNU programs write them ("-h, --help").
class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() { column_width(23); }
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        // The description and the footer are put in as they stand, with their own line breaks. The
        // name is the one usageText gave the App.
        return "Usage: " + name + " [OPTION]...\n" + app->get_description() + "\n" +
               make_groups(app, mode) + "\n" + app->get_footer();
    }
    // One blank line between groups, not two.
    std::string make_group(std::string group, bool positional,
                           std::vector<const CLI::Option*> options) const override {
        // The base class starts a group with a line break, and substr(1) drops just that one
        // character. It counts on the text not being empty, as substr would then throw.
        return Formatter::make_group(std::move(group), positional, std::move(options)).substr(1);
    }
    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        std::string names = Formatter::make_option_name(option, positional);
        // Turns "-h,--help" into "-h, --help". Only the first comma gets a space, which is enough
        // for one short and one long name.
        if (auto comma = names.find(','); comma != std::string::npos) names.insert(comma + 1, " ");
        return names;
    }
    std::string make_option_opts(const CLI::Option* option) const override {
        // Flags have no option text, so nothing follows their name; "--port" is shown as "--port
        // COMn".
        return option->get_option_text().empty() ? "" : " " + option->get_option_text();
    }
};

// Empty when every argument was taken; else the first fault, in the command's own words.
std::string parseArguments(CLI::App& app, const std::vector<std::string>& arguments) {
    // CLI11 reads "--query=yes" as the flag's value, "--config=" as a value still to come and
    // "--" as the end of the options; to this command each is a mistake.
    for (const std::string& argument : arguments) {
        if (argument == "--") return "unknown option '--'";
        if (argument.rfind("--", 0) != 0 || argument.find('=') == std::string::npos) continue;
        // An unknown name gives a null pointer and no exception. It is passed over here, and the
        // parser leaves it among the remaining arguments, where it is reported below.
        const CLI::Option* option = app.get_option_no_throw(optionName(argument));
        // Tested before the missing value, so "--query=" is told that it takes no value and not
        // that it needs one.
        if (option && option->get_expected_max() == 0)
            return optionName(argument) + " takes no value";
        if (option && argument.back() == '=') return optionName(argument) + " needs a value";
    }
    // ArgumentMismatch is a kind of ParseError, so its handler must come first or it would never
    // be reached.
    try {
        // CLI11 takes the arguments of a vector from its back, so they are handed over reversed:
        // "--port COM3" goes in as {"COM3", "--port"}. In their given order, values would be read
        // before their options.
        app.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
    } catch (const CLI::ArgumentMismatch&) {
        // Only the last argument can lack its value: any other takes the next one.
        return optionName(arguments.back()) + " needs a value";
    } catch (const CLI::ParseError& e) {
        // Carries the words that addValueOption threw, already with the option's name in front.
        return e.what();
    }
    for (const std::string& extra : app.remaining()) {
        // A lone "-" is too short to name an option and is reported as an unexpected argument. For
        // "--bogus=3" only "--bogus" is named. Both branches return, so the first leftover is the
        // only one reported.
        if (extra.size() > 1 && extra[0] == '-')
            return "unknown option '" + optionName(extra) + "'";
        return "unexpected argument '" + extra + "'";
    }
    return {};
}

} // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    CLI::App app;
    // The callbacks hold references into parsed.options, so parsed must stay in place until
    // parsing is done.
    defineOptions(app, parsed.options);
    parsed.error = parseArguments(app, arguments);
    // After an error the options read before the fault are still filled in, so a caller must look
    // at error before it uses any of them.
    if (!parsed.error.empty()) return parsed;
    // A feed runs until stopped and reports only changes: one run's answers do not fit.
    const CommandOptions& o = parsed.options;
    // These tests ask whether an option was given, not for its value: "--ntp-shm 0" counts as a
    // feed, and "--no-temperature" counts as given beside --service.
    const bool feeds = o.chronySocket || o.ntpShmUnit;
    // The first rule that is broken gives the message, so the order matters. "--service status
    // --interval 5" passes the service rule, which does not list the interval, and is refused by
    // the interval's own rule further down. The feed rule names one option of each kind,
    // --chrony-socket before --ntp-shm and --query before --json.
    if (o.serviceSocket && !o.service)
        parsed.error = "--socket names the service's socket for --service";
    else if (o.service &&
             (o.query || o.history || feeds || o.printRefclock || o.port || o.noAdjustLimit ||
              o.receiverZone || o.temperature || o.csvLog || o.configFile || o.logDirectory))
        parsed.error = "--service goes only with --socket and --json: the service runs with "
                       "the administrator's settings";
    else if (o.ntpShmMode && !o.ntpShmUnit)
        parsed.error = "--ntp-shm-mode gives the permissions of the segment of --ntp-shm";
    else if (o.printRefclock && (o.query || o.json || o.history))
        parsed.error = "--print-refclock goes only with the settings and the feed's options";
    else if (o.intervalSeconds && !feeds && !o.printRefclock)
        parsed.error = "--interval is the time between samples for --chrony-socket or --ntp-shm";
    else if (feeds && !o.printRefclock && (o.query || o.json))
        parsed.error = std::string(o.chronySocket ? "--chrony-socket" : "--ntp-shm") +
                       " does not go with " + (o.query ? "--query" : "--json") +
                       ": it never sets the clock anyway";
    return parsed;
}

std::string usageText(const std::string& programName) {
    // Only there for the callbacks to refer to: nothing is parsed here, so they never run.
    CommandOptions unused;
    CLI::App app("", programName);
    defineOptions(app, unused);
    // Set only here because parsing does not need the layout; help() is what uses it.
    app.formatter(std::make_shared<HelpFormatter>());
    return app.help();
}

} // namespace tavrine
