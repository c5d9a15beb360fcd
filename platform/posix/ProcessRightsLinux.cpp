// The secure-execution flag from the kernel's auxiliary vector, file ownership from lstat(2).
#include "core/system/ProcessRights.h"
#include "platform/posix/PathComponents.h"

#include "core/system/TrustedEnvironment.h"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace tavrine {
namespace {

// Root's, and nobody else may write it: a sticky folder (such as /tmp) excepted, where only an
// entry's owner, here root, may rename or remove what is in it.
std::string judge(const std::string& path, const struct stat& st) {
    if (st.st_uid != 0)
        return path + ": belongs to user " + std::to_string(st.st_uid) + ", not root";
    // A link's own mode bits say nothing about who may change it, and Linux shows them as 0777;
    // its owner is what counts.
    if (S_ISLNK(st.st_mode)) return {};
    const bool othersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // A folder of mode 1777 passes, one of mode 0775 does not; a plain file gets no exception from
    // the sticky bit.
    if (othersMayWrite && !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)))
        return path + ": group or others may write it";
    return {};
}

// Judges each step from the root down and returns the first objection, or an empty string. A link
// ends the loop: the walk starts again from "/" on the path with the link replaced, so `current`
// never contains a link and a ".." after it means its real parent.
std::string walk(const std::string& path, int& hops) {
    if (path.empty() || path.front() != '/') return path + ": not an absolute path";
    struct stat st {};
    if (::lstat("/", &st) != 0) return "/: " + std::string(std::strerror(errno));
    if (std::string why = judge("/", st); !why.empty()) return why;
    const std::vector<std::string> parts = pathComponents(path);
    std::string current;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string next = current + "/" + parts[i];
        // A sticky folder keeps others from what is in it, not from making what is missing.
        const bool othersMayMake = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        // `st` described the containing folder until here and is now overwritten, which is why
        // othersMayMake had to be worked out before.
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT) return next + ": " + std::strerror(errno);
            if (othersMayMake) return next + ": missing, and others may make it";
            // Whatever lies below a missing name is missing too, so there is nothing further to
            // judge.
            return {};
        }
        if (std::string why = judge(next, st); !why.empty()) return why;
        if (S_ISLNK(st.st_mode)) {
            // `hops` is shared by all the nested walks, so a loop of links ends at the 41st.
            if (++hops > MaxLinkHops) return next + ": " + std::strerror(ELOOP);
            char buf[PATH_MAX];
            ssize_t n = ::readlink(next.c_str(), buf, sizeof buf);
            // readlink does not report truncation, so a completely filled buffer counts as too
            // long.
            if (n < 0 || static_cast<std::size_t>(n) == sizeof buf)
                return next + ": " + std::strerror(n < 0 ? errno : ENAMETOOLONG);
            std::string rest;
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                rest += "/" + parts[j];
            const std::string target(buf, static_cast<std::size_t>(n));
            // For /a/l/c with l pointing to ../b, this walks /a/../b/c.
            return walk((target.front() == '/' ? target : current + "/" + target) + rest, hops);
        }
        current = next;
    }
    return {};
}

} // namespace

bool runsWithMoreRightsThanItsUser() {
    // The kernel sets this flag when, for example, a set-user-ID or set-group-ID program is
    // started by another user.
    return ::getauxval(AT_SECURE) != 0;
}

std::string whyNotOnlyRootMayChange(const std::string& path) {
    int hops = 0;
    return walk(path, hops);
}

// Replaces the whole environment, so it must run while no other thread reads or changes it.
void keepOnlyTrustedEnvironment() {
    std::vector<std::string> all;
    // Copied before clearenv, which drops the array being read here.
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
        all.emplace_back(*variable);
    const std::vector<std::string> trusted = trustedEnvironment(all);
    ::clearenv();
    for (const std::string& variable : trusted) {
        // Split at the first '=', as a value may contain more: "A=b=c" sets A to "b=c".
        const auto equals = variable.find('=');
        ::setenv(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1, 1);
    }
}

} // namespace tavrine
