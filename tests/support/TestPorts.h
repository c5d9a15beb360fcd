// A raw pseudo-terminal whose master side the test drives itself.
#pragma once

#include "core/system/SerialDevice.h"

#include <string>

namespace tavrine::test {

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
