/*
 * Joins one virtual clock to a receiver, a host and a synchroniser, and reads the outcome back
 * from them; the test starts the run itself through the public members.
 */
#include "tests/support/VirtualRun.h"

#include "tests/support/LogLines.h"

namespace tavrine::test {

VirtualRun::VirtualRun(VirtualRunOptions options)
    : clock(localInstant(options.start), options.startTick), receiver(clock, options.receiver, 1),
      state(receiver, clock), host(clock), sync(state, host, regional) {
    clock.setPcOffsetSeconds(options.pcOffset);
    host.replies = options.replies;
    host.limit = options.limit;
    state.Log.LogFileName = dir.file("tavrine261215.log");
    state.Log.RecordTemperature = options.temperature;
}

double VirtualRun::setError() const {
    // Needs a run that has set the clock; after several sets the first one is judged.
    const auto& set = clock.sets().front();
    return secondsBetween(set.trueTime, set.value);
}

std::vector<std::string> VirtualRun::logLines() const {
    return stampedLogLines(state.Log.LogFileName);
}

std::vector<std::string> VirtualRun::commands() const {
    std::vector<std::string> out;
    for (const auto& c : receiver.commands())
        if (!c.empty()) out.push_back(c);
    return out;
}

} // namespace tavrine::test
