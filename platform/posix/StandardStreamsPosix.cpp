// A terminal takes UTF-8 as the locale says; the streams go out as they are.
#include "core/system/StandardStreams.h"

#include <iostream>

namespace tavrine {

std::ostream& standardOutput() {
    return std::cout;
}

std::ostream& standardError() {
    return std::cerr;
}

} // namespace tavrine
