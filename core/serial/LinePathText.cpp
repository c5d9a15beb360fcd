/*
 * Turns a SerialLinePath and a baud rate into one phrase about how long received bytes are held
 * back. linePathText works out one character's time and picks a text by the path's kind: uartText
 * needs that time, usbText goes by the latency timer alone, and the other kinds have fixed texts.
 * Nothing is kept between calls.
 */
#include "core/serial/LinePathText.h"

#include "core/serial/TRS232.h"

#include <algorithm>
#include <cstdio>

namespace tavrine {
namespace {

// "hh:mm:ss" and CR LF.
constexpr int TimeReplyBytes = 10;
constexpr const char* DatedOut = "dated out from the bytes each read returns";

std::string milliseconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

// An empty chip adds no trailing space, so callers can append their punctuation directly.
std::string named(const char* what, const std::string& chip) {
    return chip.empty() ? what : std::string(what) + " " + chip;
}

std::string uartText(const SerialLinePath& path, double characterMs) {
    std::string text = named("UART", path.chip);
    const int trigger = path.receiveTrigger;
    // Zero and negative triggers count as not known, so trigger - 1 below is at least 1.
    if (trigger <= 0) return text + ": receive trigger not known; " + DatedOut;
    text += ", receive trigger " + std::to_string(trigger) + (trigger == 1 ? " byte" : " bytes");
    if (trigger == 1) return text + ": hands each byte over as it comes";
    // Beyond its own character, the first byte waits for the trigger's last one, or for the
    // FIFO's time-out after the reply's end.
    const int heldCharacters = trigger <= TimeReplyBytes
                                   ? trigger - 1
                                   : TimeReplyBytes - 1 + TRS232::FifoTimeoutCharacters;
    // Trigger 8 waits for 7 more characters, about 7.3 ms at 9600 baud. Trigger 14 is more than
    // the 10 bytes of a reply can fill, so 9 further characters and the time-out's 4 make 13.
    return text + ": holds a time reply's first byte " +
           milliseconds(heldCharacters * characterMs) + "; " + DatedOut +
           " (rx_trig_bytes 1 holds none)";
}

std::string usbText(const SerialLinePath& path) {
    std::string text = named("USB adapter", path.chip.empty() ? "" : "(" + path.chip + ")");
    // A negative latency means the timer is not known; 0 is a real value and is printed.
    if (path.latencyTimerMs < 0)
        return text + ": holds bytes as long as its driver chooses; " + DatedOut;
    text += ", latency timer " + std::to_string(path.latencyTimerMs) + " ms";
    if (path.madeFast) text += " (low latency while open)";
    return text + ": holds bytes up to " + std::to_string(path.latencyTimerMs) + " ms; " + DatedOut;
}

} // namespace

std::string linePathText(const SerialLinePath& path, int baudRate) {
    // The count is in nanoseconds, so 1e6 makes it milliseconds; a rate of 0 or less is taken as
    // 1.
    const double characterMs =
        static_cast<double>(characterTimeAt(std::max(baudRate, 1)).count()) / 1e6;
    switch (path.kind) {
    case SerialLinePath::Kind::Uart:
        return uartText(path, characterMs);
    case SerialLinePath::Kind::UsbAdapter:
        return usbText(path);
    case SerialLinePath::Kind::PseudoTerminal:
        return "pseudo-terminal: bytes come as they are written; a reply written in one piece is "
               "dated to within its length";
    case SerialLinePath::Kind::Unknown:
        break;
    }
    return std::string("a port the system does not describe; ") + DatedOut;
}

} // namespace tavrine
