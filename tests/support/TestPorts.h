// Serial-port helpers for tests: a port map whose device can change, and a raw
// pseudo-terminal whose master side the test drives itself.
#pragma once

#include "core/system/SerialDevice.h"

#include <string>

namespace tavrine::test {

// Every COM name leads to `device`, which a test may change between runs.
struct SwitchablePortMap final : PortMap {
    std::string device;
    std::string devicePathFor(const std::string&) const override { return device; }
};

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    void writeMaster(const std::string& bytes);
    // Everything the program wrote so far (waits briefly for it).
    std::string readMaster();

private:
    int master_ = -1;
    int keptSlave_ = -1; // keeps the master from seeing a hang-up between opens
    std::string slavePath_;
};

} // namespace tavrine::test
