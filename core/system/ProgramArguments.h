// The program's arguments as the shared code takes them: UTF-8. On Windows `main`'s are in the
// ANSI code page, which cannot hold every name (a Japanese path on a Western system) and is
// not UTF-8 anywhere, so the system's own wide command line is read instead.
#pragma once

#include <string>
#include <vector>

namespace tavrine {

// The arguments after the program's name, in UTF-8; `argc` and `argv` are main's.
std::vector<std::string> programArguments(int argc, char** argv);

} // namespace tavrine
