/*
 * Filters a list of environment entries down to those whose names are on a fixed list or start
 * with "LC_". Only names are judged; the values of kept entries pass through unchanged. The result
 * is a new list in the input's order, and the process's own environment is not touched here.
 */
#include "core/system/TrustedEnvironment.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tavrine {
namespace {

// The desktop (display, session manager, message bus), the user's folders, language and
// terminal: names and addresses only, nothing through which code is loaded.
constexpr std::array<std::string_view, 16> KeptNames{"HOME",
                                                     "USER",
                                                     "LOGNAME",
                                                     "PATH",
                                                     "LANG",
                                                     "LANGUAGE",
                                                     "DISPLAY",
                                                     "XAUTHORITY",
                                                     "WAYLAND_DISPLAY",
                                                     "XDG_RUNTIME_DIR",
                                                     "XDG_CONFIG_HOME",
                                                     "XDG_STATE_HOME",
                                                     "XDG_SESSION_TYPE",
                                                     "DBUS_SESSION_BUS_ADDRESS",
                                                     "SESSION_MANAGER",
                                                     "TERM"};

bool kept(std::string_view name) {
    // The locale variables, such as LC_ALL and LC_TIME, are matched by their start, so they need
    // no entries in KeptNames.
    if (name.substr(0, 3) == "LC_") return true;
    return std::find(KeptNames.begin(), KeptNames.end(), name) != KeptNames.end();
}

} // namespace

std::vector<std::string> trustedEnvironment(const std::vector<std::string>& variables) {
    std::vector<std::string> trusted;
    for (const std::string& variable : variables) {
        const auto equals = variable.find('=');
        // The whole name before the first "=" must match: "PATH=/bin" stays, "PATHS=/bin" goes,
        // and so does an entry without "=".
        if (equals != std::string::npos && kept(std::string_view(variable).substr(0, equals)))
            trusted.push_back(variable);
    }
    return trusted;
}

} // namespace tavrine
