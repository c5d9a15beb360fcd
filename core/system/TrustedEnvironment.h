// The environment a copy with more rights than its user keeps from that user.
#pragma once

#include <string>
#include <vector>

namespace tavrine {

// Of `variables` ("NAME=value" each), those a privileged copy needs to reach its user's desktop
// and folders and to speak the user's language: HOME, USER, LOGNAME, PATH, LANG, LANGUAGE and
// LC_*, DISPLAY, XAUTHORITY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_STATE_HOME,
// XDG_SESSION_TYPE, DBUS_SESSION_BUS_ADDRESS, SESSION_MANAGER (so a logout still asks the
// window first) and TERM. Everything else goes: TZ (the user's own
// zone would shift the time set), and the variables with which toolkits and libraries load
// plugins and modules of the user's choosing (QT_*, GTK_*, GIO_*, ...).
std::vector<std::string> trustedEnvironment(const std::vector<std::string>& variables);

} // namespace tavrine
