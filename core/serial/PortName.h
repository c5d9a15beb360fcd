// The port names a run takes: COM1 to COM9 in any letter case, as the settings store them.
#pragma once

#include <string>

namespace tavrine {

// True for the port names a run uses as they are; any other name makes the run use COM1.
bool isValidPortName(const std::string& name);

// The port a run uses for `name`: COMn in capitals when the name is valid, else COM1.
std::string portNameOfRun(const std::string& name);

} // namespace tavrine
