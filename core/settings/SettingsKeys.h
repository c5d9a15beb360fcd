// Where each of the user's settings lives in the settings file, and its value when missing.
#pragma once

namespace tavrine {

constexpr const char* SettingsSection = "Tavrine";

constexpr const char* KeyInterval = "Interval";         // minutes between runs while online
constexpr const char* KeyNoAdjustTime = "NoAdjustTime"; // minutes; 0 = always correct
constexpr const char* KeyCom = "COM";                   // port name of the receiver
constexpr const char* KeyRun = "Run";                   // go online at start-up
// Start-up reads "Temperature" and the check box writes "temperature"; key names ignore case,
// so both are the same entry.
constexpr const char* KeyTemperature = "Temperature";
constexpr const char* KeyTemperatureClick = "temperature";
constexpr const char* KeyCsvLog = "CSVlog"; // CSV log instead of text, from the next start

constexpr int DefaultInterval = 10;
constexpr int DefaultNoAdjustTime = 60;
constexpr const char* DefaultCom = "COM1";
constexpr bool DefaultRun = false;
constexpr bool DefaultTemperature = false;
constexpr bool DefaultCsvLog = false;

// COM names mapped to device paths (COM3=/dev/ttyUSB0); read only by the serial backend.
constexpr const char* PortsSection = "Ports";

// The receiver's own settings, beside the original ones: the time zone its replies are in (an
// IANA name such as Asia/Tokyo, or "local" for this machine's zone). Read at every run.
constexpr const char* ReceiverSection = "Receiver";
constexpr const char* KeyTimeZone = "TimeZone";
constexpr const char* DefaultTimeZone = "local";
// How many time replies a run asks for before it sets the clock (see SyncHost::timeReplies).
// Always the user's own, also for a copy that may set the clock: it decides how long a run
// looks at the receiver, never what time is set.
constexpr const char* KeyTimeReplies = "TimeReplies";
constexpr int DefaultTimeReplies = 3;
constexpr int MinTimeReplies = 1;
constexpr int MaxTimeReplies = 10;

// Feeding chrony instead of setting the clock: the path of chrony's reference-clock socket
// (`refclock SOCK PATH` in chrony.conf). Empty: every run sets the clock. Read at every run.
constexpr const char* ChronySection = "Chrony";
constexpr const char* KeyChronySocket = "Socket";
constexpr const char* KeyChronyInterval = "Interval"; // seconds between a feed's samples

// Feeding an NTP server (ntpd, ntpsec, chrony) through its shared-memory reference clock
// instead of setting the clock: the unit (0 to 255) of `refclock shm`; missing or empty: none.
// ShmMode: the segment's permissions in octal when the feed makes it; missing: as the servers
// make it (0600 for units 0 and 1, 0666 from 2). Interval: as chrony's, when only this feeds.
constexpr const char* NtpSection = "Ntp";
constexpr const char* KeyNtpShmUnit = "ShmUnit";
constexpr const char* KeyNtpShmMode = "ShmMode";
constexpr const char* KeyNtpInterval = "Interval";

} // namespace tavrine
