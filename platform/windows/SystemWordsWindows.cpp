#include "core/system/SystemWords.h"

namespace tavrine {

const SystemWords& systemWords() {
    // The right's name as the local security policy shows it, and its constant; an
    // administrator holds it only in an elevated token.
    static const SystemWords words{
        .clockRight = "the right \"Change the system time\" (SeSystemtimePrivilege), "
                      "which an administrator has in an elevated prompt only",
        .userFilesPlace = ",\nelse in %APPDATA%\\Tavrine and %LOCALAPPDATA%\\Tavrine.\n",
        .noTimeServerFeed = "Windows has neither chrony's socket nor NTP shared memory to feed",
        .serviceAddressKind = "named pipe",
        .serviceSettingsPlace = "%ProgramData%\\Tavrine\\tavrine.ini",
        .serviceUsers = "administrators and the members of the group tavrine",
        // No History window here; every user may read the logs' folder.
        .serviceLogsPlace = "%ProgramData%\\Tavrine\\logs",
        .administratorsAlone = "the administrators' alone",
        .onlyAdministrators = "only administrators",
    };
    return words;
}

} // namespace tavrine
