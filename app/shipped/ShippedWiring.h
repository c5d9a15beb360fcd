// The shipped program's wiring: the machine's real clock and the files of this installation.
#pragma once

#include "app/ProgramWiring.h"

#include <memory>

namespace tavrine {

// The settings file and logs beside the executable, or in the user's folders when the user
// may not write there; COM names lead where the settings file's [Ports] section says. A
// `privileged` copy (one with more rights than its user) takes the ports and the receiver's
// zone from the administrator's file instead, and opens serial hardware only.
std::unique_ptr<ProgramWiring> makeShippedWiring(bool privileged);

} // namespace tavrine
