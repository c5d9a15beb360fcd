/*
 * Starts child processes with prepared arguments and environment, reads the system load, and keeps
 * CPUs busy during a measurement. A spawn redirects the three standard streams and returns the pid
 * at once, so the caller must wait for the child itself. The busy threads share one atomic flag
 * with their owner, whose destructor sets it and joins them.
 */
#include "bench/BenchProcesses.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace tavrine::bench {

pid_t spawnWithoutClockRight(std::vector<std::string> argv,
                             const std::vector<std::string>& extraEnv, const std::string& outPath) {
    // setpriv replaces itself with the program, so the returned pid is the program's own and
    // signals and waits reach it directly.
    if (access("/usr/bin/setpriv", X_OK) == 0)
        argv.insert(argv.begin(),
                    {"/usr/bin/setpriv", "--bounding-set=-sys_time", "--inh-caps=-sys_time"});
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
    // Pointers are taken only after the last insertion, because growing envStrings could move its
    // strings.
    std::vector<char*> env;
    for (auto& e : envStrings)
        env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, (outPath + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

std::string loadAverage() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

BusyLoad::BusyLoad(bool on) {
    if (!on) return;
    for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i)
        threads_.emplace_back([this] {
            volatile unsigned long spin = 0;
            while (!stop_)
                spin = spin + 1;
        });
}

BusyLoad::~BusyLoad() {
    // Must come before the joins: the threads leave their loop only on this flag.
    stop_ = true;
    for (auto& t : threads_)
        t.join();
}

} // namespace tavrine::bench
