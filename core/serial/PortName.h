// The port names a run takes: COM1 to COM9 in any letter case, as the settings store them.
#pragma once

#include <string>

namespace tavrine {

// True for the port names a run uses as they are; any other name makes the run use COM1.
bool isValidPortName(const std::string& name);

} // namespace tavrine
