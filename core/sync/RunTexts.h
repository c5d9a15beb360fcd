// What a synchronisation run says: its status texts (the window's status bar, the command's
// report) and its log events, each made in one place.
#pragma once

#include <string>

namespace tavrine {
namespace runtext {

// The port was already open: another run holds it.
std::string portBusyLog(const std::string& port);
std::string runFailedLog();
std::string openFailedLog(const std::string& port, const std::string& reason);
std::string openFailedStatus(const std::string& port, const std::string& reason);
std::string closeFailedLog(const std::string& port);
std::string closeFailedStatus(const std::string& port);
std::string unknownZoneLog(const std::string& zone);
std::string unknownZoneStatus(const std::string& zone);
// A silent or faulty receiver.
std::string communicationErrorLog();
std::string communicationErrorStatus();
std::string inconsistentLog(const std::string& radioTime, const std::string& drift);
std::string inconsistentStatus();
std::string dontAdjustLog(const std::string& radioTime);
std::string dontAdjustStatus(const std::string& radioTime);
// What a Don't Adjust status adds when whole hours lie between the receiver and the PC.
std::string zoneHoursStatus(int hours);
// The hint, in words, that a receiver whole hours off tells Japan time.
std::string zoneHint(int hours);
std::string hintLog(const std::string& hint);
std::string clockJumpLog(const std::string& refusal);
std::string clockJumpStatus();
std::string setFailedLog(const std::string& failure);
std::string setFailedStatus();
// `adjustment` is the figure in seconds as written ("42.4993").
std::string adjustedLog(const std::string& adjustment, const std::string& statusLine);
std::string adjustedStatus(const std::string& time, const std::string& adjustment,
                           const std::string& statusLine);
// The receiver's status line as the log shows it, with a caution for a large adjustment.
std::string loggedStatusLine(const std::string& statusLine, bool caution);
std::string hardwareClockLog(const std::string& failure);
std::string temperatureLog(const std::string& temperature);
// Bytes that were waiting before `command` was sent, as printableReply shows them.
std::string staleBytesLog(const std::string& command, const std::string& bytes);

} // namespace runtext
} // namespace tavrine
