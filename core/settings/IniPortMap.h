// COM names mapped to devices by the [Ports] section of the settings file (COM3=/dev/ttyUSB0).
#pragma once

#include "core/system/SerialDevice.h"

#include <string>

namespace tavrine {

// Reads the file afresh at every look-up (once per open of a port), so an edit applies at the
// next run without a restart. Only reads: the program's own settings section is never touched.
class IniPortMap : public PortMap {
public:
    explicit IniPortMap(std::string settingsFilePath);
    // The trimmed value of the entry named `portName` (case ignored); empty when there is none.
    std::string devicePathFor(const std::string& portName) const override;

private:
    std::string file_;
};

} // namespace tavrine
