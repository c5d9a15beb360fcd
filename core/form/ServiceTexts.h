// The window's words about the system service: what its status bar, tray tip and tool tips say
// while it is the service's client, or works alone beside a service it may not use.
#pragma once

#include "core/form/ServiceLink.h"

#include <string>

namespace tavrine {

// Connected; the service's status has not come yet.
std::string serviceConnectedText();
// The service runs and has not finished a run yet.
std::string serviceRunsText();
// The connection is gone or never came about; the window tries again.
std::string serviceLostText(const std::string& reason);
// 時刻合せ: asked, and asked again before the answer.
std::string serviceRunAskedText();
std::string serviceRunPendingText();
// The service refused a run; `message` is its reason.
std::string serviceRefusalText(ServiceRefusal refusal, const std::string& message);
// The socket is there but this user may not use it: the window works alone.
std::string serviceDeniedText();
// The tip of the controls that show the service's settings.
std::string serviceSettingsTip();
// "View LOG" while the service keeps the log.
std::string serviceLogText();

} // namespace tavrine
