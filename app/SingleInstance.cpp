#include "app/SingleInstance.h"

#include <QFileInfo>
#include <QLocalSocket>

namespace tavrine {
namespace {

constexpr char ShowRequest[] = "show\n";
constexpr char ShowAnswer[] = "shown\n";

// A hidden file beside the settings file, named after it.
QString besideSettings(const std::string& settingsFile, const char* extension) {
    const QFileInfo info(QString::fromStdString(settingsFile));
    return info.absolutePath() + "/." + info.fileName() + extension;
}

} // namespace

SingleInstance::SingleInstance(const std::string& settingsFile)
    : lock_(besideSettings(settingsFile, ".lock")),
      socketPath_(besideSettings(settingsFile, ".sock")) {
    // The program runs for days: only a holder that is gone makes the lock stale, never its age.
    lock_.setStaleLockTime(0);
    if (lock_.tryLock(0)) {
        listen();
        return;
    }
    // Held by a live program; any other failure (no right to make the file) leaves no lock to
    // honour.
    first_ = lock_.error() != QLockFile::LockFailedError;
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

void SingleInstance::listen() {
    server_ = std::make_unique<QLocalServer>();
    // Only this user may ask; other users' starts are told that the program runs.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a program that died: the lock is ours, so nobody else listens on it.
    QLocalServer::removeServer(socketPath_);
    if (!server_->listen(socketPath_)) {
        server_.reset(); // a later start then cannot raise the window, but still ends
        return;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
            if (socket->canReadLine()) answer(socket);
        }
    });
}

void SingleInstance::answer(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        // Requests are one short line; anything longer is not one of ours.
        if (socket->bytesAvailable() > 64) socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(64);
    if (line == ShowRequest) {
        emit showRequested();
        socket->write(ShowAnswer);
        socket->flush();
    }
    socket->disconnectFromServer();
}

bool SingleInstance::askFirstToShow(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    return socket.readLine(64) == ShowAnswer;
}

} // namespace tavrine
