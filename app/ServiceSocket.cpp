/*
 * Turns a local socket into whole lines for one handler and a single end report for the other.
 * connectTo wires the socket's signals only after it has connected, so a refusal is told by its
 * return value alone. From then on those signals drive readLines and ended, which do nothing more
 * once close has set closed_.
 */
#include "app/ServiceSocket.h"

#include <QTimer>

namespace tavrine {
namespace {

ServiceReach reachOf(QLocalSocket::LocalSocketError error) {
    switch (error) {
    case QLocalSocket::ServerNotFoundError:    // no socket file
    case QLocalSocket::ConnectionRefusedError: // a socket left behind, nobody listening
        return ServiceReach::Absent;
    case QLocalSocket::SocketAccessError:
        return ServiceReach::Denied;
    default:
        return ServiceReach::Failed;
    }
}

} // namespace

ServiceSocket::ServiceSocket(bool oneAnswer, LineHandler onLine, EndHandler onEnd, QObject* parent)
    : QObject(parent), oneAnswer_(oneAnswer), onLine_(std::move(onLine)), onEnd_(std::move(onEnd)) {
}

ServiceSocket::~ServiceSocket() {
    socket_.disconnect(this);
}

ServiceConnectResult ServiceSocket::connectTo(const QString& path) {
    socket_.connectToServer(path);
    if (socket_.state() == QLocalSocket::ConnectingState) socket_.waitForConnected(ConnectWaitMs);
    if (socket_.state() != QLocalSocket::ConnectedState) {
        const QLocalSocket::LocalSocketError error = socket_.error();
        const std::string reason = (path + ": " + socket_.errorString()).toStdString();
        socket_.abort();
        return {reachOf(error), reason};
    }
    // Errors of the connecting itself are answered above; from now on they end the connection.
    connect(&socket_, &QLocalSocket::readyRead, this, &ServiceSocket::readLines);
    connect(&socket_, &QLocalSocket::disconnected, this, [this] {
        readLines(); // what came before the end
        ended("the service closed the connection");
    });
    connect(&socket_, &QLocalSocket::errorOccurred, this, [this] {
        if (socket_.error() == QLocalSocket::PeerClosedError) return; // as disconnected
        ended(socket_.errorString().toStdString());
    });
    return {ServiceReach::Connected, {}};
}

void ServiceSocket::send(const std::string& line) {
    socket_.write(line.data(), static_cast<qint64>(line.size()));
}

// A close() before the timer fires leaves nothing to report: ended then finds closed_ set.
void ServiceSocket::endLater(const std::string& reason) {
    QTimer::singleShot(0, this, [this, reason] { ended(reason); });
}

void ServiceSocket::close() {
    if (closed_) return;
    closed_ = true;
    // Dropped before abort(), so that its signals cannot come back into readLines and ended.
    socket_.disconnect(this);
    socket_.abort();
    deleteLater(); // a handler of this connection may be running
}

void ServiceSocket::readLines() {
    while (!closed_ && socket_.canReadLine()) {
        QByteArray line = socket_.readLine();
        line.chop(1);
        // Closed first, so that a second line already buffered is dropped; deleteLater keeps this
        // object alive while onLine_ runs.
        if (oneAnswer_) close();
        onLine_(line.toStdString()); // may close this connection
    }
    // An open connection has only an unfinished line left here: 268435456 bytes without a newline
    // may wait, one more ends it.
    if (!closed_ && socket_.bytesAvailable() > MaxLineBytes)
        ended("the service sent a line too long");
}

void ServiceSocket::ended(const std::string& reason) {
    if (closed_) return;
    // Closing before the report means that a close() from within onEnd_ has no effect.
    close();
    onEnd_(reason);
}

} // namespace tavrine
