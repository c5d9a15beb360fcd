// The line settings a port is given when it is opened.
#pragma once

#include <windows.h>

namespace tavrine {

// Changes `dcb`, as GetCommState read it, to 8N1 at `baudRate` (4800, else 9600); the other
// members stay as another program may have left them, but for two that would lose the receiver's
// replies: fAbortOnError and fDsrSensitivity are cleared.
void setLineSettings(DCB& dcb, int baudRate);

} // namespace tavrine
