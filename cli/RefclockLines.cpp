/*
 * Writes, as text for the user to copy, the configuration that lets chrony, ntpsec or ntpd read
 * the feed. refclockLines picks the writer for the server; both writers begin with comments on how
 * the line was measured and derive the polling from the feed's interval. If the targets lack what
 * the server needs, a default is put into the server's line and the matching tavrine.ini setting
 * is printed with it, so that feed and server meet at the same place.
 */
#include "cli/RefclockLines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrine {
namespace {

constexpr const char* ProposedChronySocket = "/run/chrony.tavrine.sock";

std::string number(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string milliseconds(std::int64_t ns) {
    // 1,250,000 ns gives "1.250 ms".
    return number("%.3f", static_cast<double>(ns) / 1e6) + " ms";
}

// The power of two of seconds nearest `seconds`, within what the server allows.
int pollFor(double seconds, int lowest) {
    // The inner max keeps log2 away from zero and negative input. Rounding is done on the
    // exponent: 10 s has log2 3.32 and gives 3 (8 s), 48 s has 5.58 and gives 6 (64 s). `lowest`
    // is an exponent too, not seconds.
    return std::max(lowest, static_cast<int>(std::lround(std::log2(std::max(seconds, 1.0)))));
}

std::string measurementComments(const LineMeasurement& m) {
    std::string text = "# " + m.port + (m.linePath.empty() ? "" : ": " + m.linePath) + "\n";
    // Without a reading there is no median or range to quote, so this returns before asking for
    // them and gives the first failure instead.
    if (m.line.count() == 0) {
        text += "# not measured (" + std::to_string(m.runs) + " query runs gave no reading" +
                (m.failure.empty() ? "" : ": " + m.failure) +
                "); bounds of one character time assumed\n";
        return text;
    }
    text += "# " + std::to_string(m.line.count()) + " of " + std::to_string(m.runs) +
            " query runs: the first byte held " + milliseconds(m.line.medianNs()) + " (median; " +
            milliseconds(m.line.minNs()) + " to " + milliseconds(m.line.maxNs()) +
            "), which the feed dates out: samples within " +
            number("%.3f", m.line.errorBoundSeconds() * 1e3) + " ms\n";
    return text;
}

std::string chronyLines(const FeedTargets& targets, std::chrono::seconds interval,
                        const LineMeasurement& m) {
    // In seconds. Since chrony halves the delay, twice the bound is written: a bound of 0.0005
    // gives delay 0.001000 and precision 0.000500. The poll spans about eight intervals: with one
    // sample every 16 s, 128 s gives poll 7.
    const double bound = m.line.errorBoundSeconds();
    // chrony counts half a source's delay in its error; samples are dated at the line's start
    // already, so nothing is left to shift.
    const std::string options =
        " refid JJY poll " + std::to_string(pollFor(8.0 * interval.count(), 0)) + " delay " +
        number("%.6f", 2 * bound) + " precision " + number("%.6f", bound) + " offset 0\n";
    std::string text = "# chrony: in /etc/chrony/conf.d/tavrine.conf, then systemctl restart "
                       "chrony\n" +
                       measurementComments(m);
    // A copy, so that the proposed socket below does not change the caller's targets.
    FeedTargets used = targets;
    if (used.empty()) {
        used.chronySocket = ProposedChronySocket;
        text += "# with, in tavrine.ini: [Chrony] Socket=" + used.chronySocket + "\n";
    }
    // One reference clock for one receiver: the socket when both are fed, the shared memory
    // left to an NTP server.
    if (!used.chronySocket.empty()) {
        text += "refclock SOCK " + used.chronySocket + options;
        if (used.ntpShmUnit)
            text += "# (the shared memory of unit " + std::to_string(*used.ntpShmUnit) +
                    " is for an NTP server: chrony reads the same samples through the socket)\n";
    } else {
        // Targets with neither a socket nor a unit got the proposed socket above, so without a
        // socket here the unit is set and may be dereferenced.
        text += "refclock SHM " + std::to_string(*used.ntpShmUnit) + options;
    }
    return text;
}

std::string ntpLines(bool classic, const FeedTargets& targets, std::chrono::seconds interval,
                     const LineMeasurement& m) {
    std::string text = std::string("# ") + (classic ? "ntpd" : "ntpsec") + ": in " +
                       (classic ? "/etc/ntp.conf" : "/etc/ntpsec/ntp.conf") + ", then " +
                       "systemctl restart " + (classic ? "ntp" : "ntpsec") + "\n" +
                       measurementComments(m) + "# the feed writes precision " +
                       std::to_string(m.line.precisionLog2()) + " (2^" +
                       std::to_string(m.line.precisionLog2()) +
                       " s) into each sample; samples are dated already: time1 0\n";
    // The fallback 0 must stay the same as the ShmUnit=0 proposed on the next line, or the server
    // would read another segment than the feed writes.
    const int unit = targets.ntpShmUnit.value_or(0);
    if (!targets.ntpShmUnit) text += "# with, in tavrine.ini: [Ntp] ShmUnit=0\n";
    text += "# unit " + std::to_string(unit) +
            "'s segment is only its maker's: start the feed before the server, unless both "
            "run as root\n";
    // ntpsec polls a reference clock as often as every second; classic ntpd no more than every
    // 16 s.
    const std::string poll =
        std::to_string(pollFor(static_cast<double>(interval.count()), classic ? 4 : 0));
    // ntpd names a reference clock by a pseudo address, 127.127.28 being its shared memory driver
    // and the last number the unit. Equal minpoll and maxpoll hold the polling fixed. An interval
    // of 10 s gives exponent 3, which ntpsec keeps and which is raised to 4 here.
    if (classic)
        return text + "server 127.127.28." + std::to_string(unit) + " minpoll " + poll +
               " maxpoll " + poll + "\nfudge 127.127.28." + std::to_string(unit) +
               " time1 0.0 refid JJY\n";
    return text + "refclock shm unit " + std::to_string(unit) + " refid JJY minpoll " + poll +
           " maxpoll " + poll + " time1 0.0\n";
}

} // namespace

std::string refclockLines(const std::string& server, const FeedTargets& targets,
                          std::chrono::seconds interval, const LineMeasurement& measured) {
    if (server == "chrony") return chronyLines(targets, interval, measured);
    // Any name other than chrony and ntpd gets the ntpsec lines.
    return ntpLines(server == "ntpd", targets, interval, measured);
}

} // namespace tavrine
