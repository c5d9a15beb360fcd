// xdg-open in a session of its own, watched until it ends so that its failure can be told.
#include "app/FileViewer.h"

#include <QDesktopServices>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <memory>

extern char** environ;

namespace tavrine {
namespace {

constexpr int FirstLookMs = 50;
constexpr int LongestLookMs = 5000;

std::string failureOf(int status) {
    if (WIFEXITED(status))
        return "xdg-open failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return "xdg-open was ended by signal " + std::to_string(WTERMSIG(status));
}

// Looks for the opener's end, less often as time goes by (a viewer it runs may stay for hours).
void watch(pid_t pid, QObject* context, std::function<void(const std::string&)> failedLater) {
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    auto nextMs = std::make_shared<int>(FirstLookMs);
    QObject::connect(timer, &QTimer::timeout, context, [=] {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == 0) {
            *nextMs = std::min(*nextMs * 2, LongestLookMs);
            timer->start(*nextMs);
            return;
        }
        timer->deleteLater();
        const bool succeeded = ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended == pid && !succeeded && failedLater) failedLater(failureOf(status));
    });
    timer->start(*nextMs);
}

} // namespace

std::string startFileViewer(const QString& path, QObject* context,
                            std::function<void(const std::string&)> failedLater) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // The toolkit's own way tells only whether it started something.
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return {};
        return "xdg-open is not installed";
    }
    const QByteArray program = QFile::encodeName(opener);
    const QByteArray argument = QFile::encodeName(path);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(argument.constData()),
                    nullptr};

    // A session of its own, so that a Ctrl-C or hang-up meant for this program spares the
    // viewer; signals this program handles or blocks are the viewer's defaults again.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
        sigaddset(&defaults, sig);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, argv[0], nullptr, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) return "xdg-open could not be started: " + std::string(std::strerror(error));
    watch(pid, context, std::move(failedLater));
    return {};
}

} // namespace tavrine
