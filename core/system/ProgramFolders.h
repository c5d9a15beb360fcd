// Where this program keeps its settings file and its logs: beside the executable when the user
// may write there, else in the user's own folders for settings and for logs.
#pragma once

#include <string>

namespace tavrine {

// Where this program keeps its files.
struct ProgramFiles {
    std::string settingsFile; // the INI file
    std::string logBase; // a path whose extension gives way to the start date and ".log"/".csv"
    // Where what decides the time set is read (the receiver's time zone): the settings file when
    // empty; the administrator's file for a copy with more rights than its user (runPortsFor).
    std::string timeSettingsFile = {};
};

// This program's folders among the user's own, absolute, without a trailing separator.
struct UserFolders {
    std::string config;   // settings
    std::string state;    // logs
    char separator = '/'; // what joins a file's name to them
};

// Beside the executable (its path with ".ini", and the path itself as the log base) when
// `besideIsWritable`; otherwise "<config>/<name>.ini" and "<state>/<name>", <name> being the
// executable's name without its extension. Decides only; creates nothing.
ProgramFiles chooseProgramFiles(const std::string& executablePath, bool besideIsWritable,
                                const UserFolders& user);

// The folder an executable path lives in ("." for a bare name).
std::string folderOf(const std::string& path);

// The files for the user running `executablePath`; creates the two folders of userFolders()
// when they are chosen. A portable copy or a build tree keeps its files beside itself when
// the user may write there; an installed copy never does (see isInstalledCopy).
ProgramFiles programFilesFor(const std::string& executablePath);

// The executable was installed into a prefix (<prefix>/bin/<name> beside
// <prefix>/share/applications/tavrine.desktop): its folder holds programs, not settings, even
// where the user may write it (an install to ~/.local).
bool isInstalledCopy(const std::string& executablePath);

// --- the platform's part ---

// Whether the user running this program (its real ids) may create files in `folder`; false
// when the folder does not exist. Root may write almost anywhere.
bool userMayCreateFilesIn(const std::string& folder);

// This program's folders for the user running it: on POSIX systems "tavrine" in
// $XDG_CONFIG_HOME (else ~/.config) and in $XDG_STATE_HOME (else ~/.local/state), a relative
// $XDG_* value counting as unset; on Windows "Tavrine" in the roaming and in the local
// application data (%APPDATA%, %LOCALAPPDATA%).
UserFolders userFolders();

// Where the system service and the copies that may set the clock find the administrator's
// files, and where the service's clients reach it.
struct SystemPlaces {
    std::string settingsFile;   // the administrator's settings, which only administrators change
    std::string logFolder;      // the service's logs
    std::string serviceAddress; // the service's socket (POSIX) or named pipe (Windows)
};

// POSIX: /etc/tavrine/tavrine.ini, /var/log/tavrine, /run/tavrine/tavrined.sock. Windows:
// %ProgramData%\Tavrine\tavrine.ini, %ProgramData%\Tavrine\logs, \\.\pipe\tavrined.
const SystemPlaces& systemPlaces();

} // namespace tavrine
