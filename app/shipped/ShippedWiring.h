// The shipped program's wiring: the machine's real clock and the files of this installation.
#pragma once

#include "app/ProgramWiring.h"

#include <memory>

namespace tavrine {

// The settings file and logs beside the executable, or in the user's folders when the user
// may not write there; COM names lead where the settings file's [Ports] section says.
std::unique_ptr<ProgramWiring> makeShippedWiring();

} // namespace tavrine
