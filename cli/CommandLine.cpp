#include "cli/CommandLine.h"

#include "core/system/TimeZones.h"

#include <cctype>
#include <charconv>
#include <functional>
#include <string_view>

namespace tavrine {
namespace {

// Decimal digits after one optional sign; nothing else, and within the int range.
std::optional<int> parseWholeNumber(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (plus && !text.empty() && text.front() == '-') return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct ValueOption {
    const char* name;
    // Stores the value; returns an error text or empty.
    std::function<std::string(CommandOptions&, const std::string&)> store;
};

struct FlagOption {
    const char* name;
    std::function<void(CommandOptions&)> set;
};

const ValueOption valueOptions[] = {
    {"--config",
     [](CommandOptions& o, const std::string& v) {
         o.configFile = v;
         return std::string{};
     }},
    {"--log-dir",
     [](CommandOptions& o, const std::string& v) {
         o.logDirectory = v;
         return std::string{};
     }},
    {"--port",
     [](CommandOptions& o, const std::string& v) {
         if (!isValidPortName(v))
             return "--port: '" + v +
                    "' is not a port from COM1 to COM9 (a run would use COM1 instead)";
         o.port = v;
         return std::string{};
     }},
    {"--no-adjust",
     [](CommandOptions& o, const std::string& v) {
         auto minutes = parseWholeNumber(v);
         if (!minutes) return "--no-adjust: '" + v + "' is not a whole number of minutes";
         o.noAdjustLimit = *minutes;
         return std::string{};
     }},
    {"--receiver-zone",
     [](CommandOptions& o, const std::string& v) {
         if (!isKnownTimeZone(v))
             return "--receiver-zone: '" + v + "' is not a time zone of this system";
         o.receiverZone = v;
         return std::string{};
     }},
    {"--chrony-socket",
     [](CommandOptions& o, const std::string& v) {
         o.chronySocket = v;
         return std::string{};
     }},
    {"--interval",
     [](CommandOptions& o, const std::string& v) {
         auto seconds = parseWholeNumber(v);
         if (!seconds || *seconds < 1)
             return "--interval: '" + v + "' is not a whole number of seconds from 1";
         o.intervalSeconds = *seconds;
         return std::string{};
     }},
};

const FlagOption flagOptions[] = {
    {"--temperature", [](CommandOptions& o) { o.temperature = true; }},
    {"--no-temperature", [](CommandOptions& o) { o.temperature = false; }},
    {"--csv", [](CommandOptions& o) { o.csvLog = true; }},
    {"--no-csv", [](CommandOptions& o) { o.csvLog = false; }},
    {"--query", [](CommandOptions& o) { o.query = true; }},
    {"--json", [](CommandOptions& o) { o.json = true; }},
    {"--history", [](CommandOptions& o) { o.history = true; }},
    {"--help", [](CommandOptions& o) { o.help = true; }},
    {"-h", [](CommandOptions& o) { o.help = true; }},
    {"--version", [](CommandOptions& o) { o.version = true; }},
};

// One argument (with the next one when it carries the value); empty on success.
std::string parseOne(const std::vector<std::string>& arguments, std::size_t& i,
                     CommandOptions& options) {
    const std::string& argument = arguments[i];
    const auto equals = argument.find('=');
    const bool startsLikeOption = argument.size() > 1 && argument[0] == '-';
    const std::string name =
        startsLikeOption && equals != std::string::npos ? argument.substr(0, equals) : argument;

    for (const auto& option : valueOptions) {
        if (name != option.name) continue;
        std::string value;
        if (equals != std::string::npos && startsLikeOption) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        }
        if (value.empty()) return name + " needs a value";
        return option.store(options, value);
    }
    for (const auto& option : flagOptions) {
        if (name != option.name) continue;
        if (name != argument) return name + " takes no value";
        option.set(options);
        return {};
    }
    if (startsLikeOption) return "unknown option '" + name + "'";
    return "unexpected argument '" + argument + "'";
}

} // namespace

bool isValidPortName(const std::string& name) {
    return name.size() == 4 && std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
           std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
           std::toupper(static_cast<unsigned char>(name[2])) == 'M' && name[3] >= '1' &&
           name[3] <= '9';
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        parsed.error = parseOne(arguments, i, parsed.options);
        if (!parsed.error.empty()) return parsed;
    }
    // Feeding chrony runs until stopped and reports only changes: one run's answers do not fit.
    const CommandOptions& o = parsed.options;
    if (o.intervalSeconds && !o.chronySocket)
        parsed.error = "--interval is the time between samples for --chrony-socket";
    else if (o.chronySocket && (o.query || o.json))
        parsed.error = std::string("--chrony-socket does not go with ") +
                       (o.query ? "--query" : "--json") + ": it never sets the clock anyway";
    return parsed;
}

std::string usageText(const std::string& programName) {
    return "Usage: " + programName + R"( [OPTION]...
Sets this computer's clock once from the JJY radio-clock receiver and exits; or, with
--chrony-socket, hands chrony a reading every interval until it is stopped, never setting the
clock itself.
It reads the settings of the Tavrine window program installed beside it (tavrine.ini) and
appends to its log (tavrineYYMMDD.log, or .csv), so both share one receiver and one history:
beside the programs when this user may write there (and they are not installed in a prefix),
else in $XDG_CONFIG_HOME/tavrine and $XDG_STATE_HOME/tavrine.
A run that finds the port held by another run (the window's or another command's) does not
wait: it fails with exit status 3.

Options:
  --query              ask the receiver and compare, but never set the clock; prints the
                       receiver's time, the PC's time and the difference (positive: the PC
                       clock is behind); logs nothing but errors
  --json               print one JSON object instead of text
  --history            show the runs in the logs instead of running: the PC clock's
                       drift from consecutive adjustments, the share of failed runs and
                       one line a day (with --json: every run)
  --port COMn          the receiver's port, COM1 to COM9 (settings: COM)
  --no-adjust MINUTES  leave the clock alone when it is this many minutes off or more;
                       0: always adjust (settings: NoAdjustTime)
  --receiver-zone ZONE the time zone of the receiver's replies: Asia/Tokyo for a JJY
                       receiver that tells Japan time, or local for this computer's zone
                       (settings: TimeZone in [Receiver]; default local)
  --temperature        record the receiver's temperature after an adjustment
  --no-temperature       (settings: Temperature)
  --csv                write the CSV log instead of the text log
  --no-csv               (settings: CSVlog)
  --chrony-socket PATH run until stopped (SIGTERM, SIGINT): every interval ask the receiver
                       without setting the clock and send chrony the reading as a sample to
                       its socket (chrony.conf: refclock SOCK PATH refid JJY ...); none on a
                       fault; logs and prints only changes
  --interval SECONDS   seconds between samples for --chrony-socket (default 16)
  --config FILE        the settings file (default: the window program's tavrine.ini)
  --log-dir DIR        the folder of the log files (default: the window program's)
  -h, --help           show this text and exit
  --version            show the version and exit

The options override the settings file for this run only; the file is never written.
An adjustment and a query's answer go to standard output (UTF-8); every run that left the
clock alone, and every error, goes to standard error.

Exit status:
  0   the clock was adjusted (with --query: the receiver answered; with --chrony-socket:
      stopped on request)
  1   not adjusted: the difference reached the no-adjust limit
  2   the receiver did not answer, is not adjusted to the radio signal, or is faulty (a
      reply empty, cut short or not of its form; the time to be set not agreeing with the
      first reading)
  3   the port could not be opened (missing, held by another run, not permitted, not a
      serial device) or closed
  4   a reply of the receiver could not be converted to a date and time
  5   the clock could not be set (that needs root or the capability cap_sys_time)
  64  bad usage: an unknown option, a bad value, a missing settings file or log folder
)";
}

} // namespace tavrine
