// The demo's wiring: a simulated receiver on every COM name and a simulated PC clock, so a run
// succeeds without hardware and the machine's real clock is never touched.
#pragma once

#include "app/ProgramWiring.h"

#include <memory>
#include <string>

namespace tavrine {

// The PC clock starts this far from the receiver, so the first run has something to correct.
constexpr double DemoClockOffsetSeconds = -42.5;

// Settings and log live in `folder`, which must exist (see makePrivateFolder). Throws
// std::system_error when the system has no pseudo-terminal for the simulated receiver.
std::unique_ptr<ProgramWiring> makeDemoWiring(const std::string& folder);

// $XDG_RUNTIME_DIR/tavrine-demo, else /tmp/tavrine-demo-<user id>: a folder of this user's
// alone, since /tmp is everybody's.
std::string demoFolder();

} // namespace tavrine
