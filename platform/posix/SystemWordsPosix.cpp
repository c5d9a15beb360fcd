/*
 * Supplies the wording that depends on the platform, here for a POSIX system, as one constant
 * table that systemWords() hands out by reference.
 */
#include "core/system/SystemWords.h"

namespace tavrine {

const SystemWords& systemWords() {
    // Built at the first call and kept until the program ends; the designators must follow the
    // order in which the members are declared.
    static const SystemWords words{
        .clockRight = "root or the capability cap_sys_time",
        .userFilesPlace = " (and they are not installed in a prefix),\n"
                          "else in $XDG_CONFIG_HOME/tavrine and $XDG_STATE_HOME/tavrine.\n",
        .noTimeServerFeed = "",
        .serviceAddressKind = "socket",
        .serviceSettingsPlace = "/etc/tavrine/tavrine.ini",
        .serviceUsers = "root and the members of the group tavrine",
        // The window's History, which asks the service for them.
        .serviceLogsPlace = "History で見られます",
        .administratorsAlone = "root's alone",
        .onlyAdministrators = "only root",
    };
    return words;
}

} // namespace tavrine
