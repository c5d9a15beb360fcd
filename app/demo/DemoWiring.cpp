#include "app/demo/DemoWiring.h"

#include "core/system/ProgramFolders.h"
#include "core/system/SimulatedClock.h"
#include "tools/receiver_sim/ReceiverSimulator.h"

#include <unistd.h>

#include <cstdlib>

namespace tavrine {
namespace {

class DemoWiring final : public ProgramWiring {
public:
    explicit DemoWiring(const std::string& folder)
        : clock_(systemClock(), DemoClockOffsetSeconds), files_{folder + "/tavrine-demo.ini",
                                                                folder + "/tavrine-demo"} {}

    Clock& clock() override { return clock_; }
    ProgramFiles files() const override { return files_; }
    // Every COM name leads to the simulated receiver.
    RunPorts runPorts() const override {
        RunPorts ports;
        ports.map = std::make_unique<FixedPortMap>(receiver_.devicePath());
        ports.opener = makeSystemSerialPortOpener(ports.map.get());
        ports.receiverZoneFile = files_.settingsFile;
        return ports;
    }
    // A demo looks for no service unless told where one listens (a simulated one, for tests
    // and for showing the window as a client): a real one would set the machine's clock.
    std::string serviceSocket() const override {
        const char* socket = std::getenv("TAVRINE_DEMO_SERVICE_SOCKET");
        return socket != nullptr ? socket : "";
    }

private:
    sim::ReceiverSimulator receiver_; // its clock is the machine's real one
    SimulatedClock clock_;            // reads the real clock, sets only itself
    ProgramFiles files_;
};

} // namespace

std::string demoFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/tavrine-demo";
    return "/tmp/tavrine-demo-" + std::to_string(::getuid());
}

std::unique_ptr<ProgramWiring> makeDemoWiring(const std::string& folder) {
    return std::make_unique<DemoWiring>(folder);
}

} // namespace tavrine
