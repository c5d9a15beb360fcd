/*
 * Builds the wording of a run's log events and status texts from values the caller has already
 * formatted. Log texts pass through taggedEvent with a tag for their class, while status texts are
 * plain strings, some with "[Error]" written in. The functions keep no state, so Synchroniser
 * decides which text goes where and in what order.
 */
#include "core/sync/RunTexts.h"

#include "core/log/LogFormat.h"

#include <cstdlib>

namespace tavrine::runtext {

// Logged just before runFailedLog when the port is already open; that path writes no matching
// status text.
std::string portBusyLog(const std::string& port) {
    return taggedEvent(ErrorTag, "既に" + port + "がオープンされています");
}

std::string runFailedLog() {
    return taggedEvent(ErrorTag, "時刻合わせに失敗しました。");
}

std::string openFailedLog(const std::string& port, const std::string& reason) {
    return taggedEvent(ErrorTag, port + "のオープンに失敗しました。(" + reason + ")");
}

std::string openFailedStatus(const std::string& port, const std::string& reason) {
    return port + "のオープンに失敗しました。(" + reason + ")";
}

std::string closeFailedLog(const std::string& port) {
    return taggedEvent(ErrorTag, port + "のクローズに失敗しました。");
}

std::string closeFailedStatus(const std::string& port) {
    return port + "のクローズに失敗しました。";
}

std::string unknownZoneLog(const std::string& zone) {
    return taggedEvent(ErrorTag, "Unknown TimeZone:" + zone);
}

std::string unknownZoneStatus(const std::string& zone) {
    return "[Error]受信機の時刻帯が不明です。(" + zone + ")";
}

// Shared by a silent receiver and by faulty replies, so the log does not tell them apart; the
// specific fault goes into the report's receiverFault.
std::string communicationErrorLog() {
    return taggedEvent(ErrorTag, "Communication Error");
}

std::string communicationErrorStatus() {
    return "[Error]電波時計と通信できません。";
}

std::string inconsistentLog(const std::string& radioTime, const std::string& drift) {
    return taggedEvent(ErrorTag, "Inconsistent RadioClock Time:" + radioTime + " (" + drift + "s)");
}

std::string inconsistentStatus() {
    return "[Error]電波時計の時刻が一致しません。";
}

std::string dontAdjustLog(const std::string& radioTime) {
    return taggedEvent(DontAdjustTag, "RadioClock Time:" + radioTime);
}

std::string dontAdjustStatus(const std::string& radioTime) {
    return "Don't Adjust [" + radioTime + "]";
}

// Begins with a space because it is appended to dontAdjustStatus. The sign is dropped, so 9 and -9
// read the same here; zoneHint tells the direction.
std::string zoneHoursStatus(int hours) {
    return " " + std::to_string(std::abs(hours)) +
           "時間のずれ: 時刻帯の設定は [Receiver] TimeZone=Asia/Tokyo";
}

// Positive hours mean the receiver is ahead: 1 gives "1 hour ahead of", -9 gives "9 hours behind".
// Zero would read "0 hours behind", so callers ask for a hint only when hours is not 0.
std::string zoneHint(int hours) {
    return "the receiver is " + std::to_string(std::abs(hours)) +
           (std::abs(hours) == 1 ? " hour " : " hours ") + (hours > 0 ? "ahead of" : "behind") +
           " this PC: it seems to tell Japan time while this PC keeps another time zone; set "
           "TimeZone=Asia/Tokyo in the [Receiver] section of the settings file";
}

std::string hintLog(const std::string& hint) {
    return taggedEvent(HintTag, hint);
}

std::string clockJumpLog(const std::string& refusal) {
    return taggedEvent(ErrorTag, "Clock Jump (" + refusal + ")");
}

std::string clockJumpStatus() {
    return "[Error]時刻の測定中に時計が飛びました。";
}

std::string setFailedLog(const std::string& failure) {
    return taggedEvent(ErrorTag, "時刻の設定に失敗しました。(" + failure + ")");
}

std::string setFailedStatus() {
    return "[Error]時刻を設定できません。";
}

std::string adjustedLog(const std::string& adjustment, const std::string& statusLine) {
    return taggedEvent(AdjustTimeTag, "(" + adjustment + "s) " + statusLine);
}

std::string adjustedStatus(const std::string& time, const std::string& adjustment,
                           const std::string& statusLine) {
    return "AdjustTime " + time + "(" + adjustment + "s)<" + statusLine + ">";
}

// The result is passed to adjustedLog as its status line; the status text gets the line without
// the caution.
std::string loggedStatusLine(const std::string& statusLine, bool caution) {
    return caution ? statusLine + " ** Caution! **" : statusLine;
}

// A warning, not an error: the system clock is already set by then and the outcome stays Adjusted.
std::string hardwareClockLog(const std::string& failure) {
    return taggedEvent(WarningTag, "ハードウェア時計を設定できません。(" + failure + ")");
}

std::string temperatureLog(const std::string& temperature) {
    return taggedEvent(TemperatureTag, temperature);
}

std::string staleBytesLog(const std::string& command, const std::string& bytes) {
    return taggedEvent(WarningTag, "Discarded before " + command + ": " + bytes);
}

} // namespace tavrine::runtext
