// Preloaded (LD_PRELOAD) into a child process of the tests: there a pseudo-terminal's slave
// passes for a serial port (a tty of major 4), so the serial backend treats it as real hardware,
// and with TAVRINE_SHIM_REFUSE_SETTINGS set every tcsetattr is refused with EIO, as a port that
// cannot take the line settings refuses them.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <cerrno>
#include <cstdlib>

namespace {

template <class Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Unix98 pseudo-terminal slaves have majors 136 to 143.
void asSerialPort(struct stat* st) {
    const unsigned major = major(st->st_rdev);
    if (S_ISCHR(st->st_mode) && major >= 136 && major <= 143)
        st->st_rdev = makedev(4, 64 + minor(st->st_rdev));
}

} // namespace

extern "C" {

int stat(const char* path, struct stat* st) noexcept {
    static const auto real = next<int (*)(const char*, struct stat*)>("stat");
    const int r = real(path, st);
    if (r == 0) asSerialPort(st);
    return r;
}

int fstat(int fd, struct stat* st) noexcept {
    static const auto real = next<int (*)(int, struct stat*)>("fstat");
    const int r = real(fd, st);
    if (r == 0) asSerialPort(st);
    return r;
}

int tcsetattr(int fd, int action, const struct termios* settings) noexcept {
    static const auto real = next<int (*)(int, int, const struct termios*)>("tcsetattr");
    if (std::getenv("TAVRINE_SHIM_REFUSE_SETTINGS") != nullptr) {
        errno = EIO;
        return -1;
    }
    return real(fd, action, settings);
}
}
