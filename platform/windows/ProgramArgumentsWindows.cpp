// The arguments from the wide command line, split as the C run-time splits it for main.
#include "core/system/ProgramArguments.h"

#include "platform/windows/WinText.h"

#include <windows.h>

#include <shellapi.h>

namespace tavrine {

std::vector<std::string> programArguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(win::narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

} // namespace tavrine
