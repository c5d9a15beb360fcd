// The arguments as the system passed them: UTF-8 in the locales this program supports.
#include "core/system/ProgramArguments.h"

namespace tavrine {

std::vector<std::string> programArguments(int argc, char** argv) {
    if (argc < 1) return {};
    return {argv + 1, argv + argc};
}

} // namespace tavrine
