// Standard output and standard error for the program's UTF-8 text. A file or a pipe gets the
// bytes as they are, UTF-8 everywhere; a Windows console gets them as wide text, which it
// shows whatever its code page.
#pragma once

#include <ostream>

namespace tavrine {

std::ostream& standardOutput();
std::ostream& standardError(); // flushed after every output operation, as std::cerr
// Each is flushed when the program ends.

} // namespace tavrine
