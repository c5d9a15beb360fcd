// A command line for a program a test starts that could reach this machine's clock: as root it
// runs without the right to set it (only root can drop it from its bounding set; an ordinary user
// never has it).
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

namespace tavrine::test {

inline std::vector<std::string> withoutClockRight(std::vector<std::string> argv) {
    if (::geteuid() == 0)
        argv.insert(argv.begin(),
                    {"/usr/bin/setpriv", "--bounding-set=-sys_time", "--inh-caps=-sys_time"});
    return argv;
}

} // namespace tavrine::test
