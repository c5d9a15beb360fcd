/*
 * Answers the service's protocol from values a test sets, all on the event loop of the thread it
 * lives in. A connection's lines go through answer(), which notes the request's name and replies
 * at once, except for an accepted sync: that socket waits in runWaiters_ until finishRun().
 * Nothing is served before listen().
 */
#include "tests/app/FakeService.h"

#include <QLocalSocket>

#include <algorithm>

namespace tavrine::test {

FakeService::FakeService(std::string path) : path_(std::move(path)) {
    service = {{"mode", "set"},
               {"online", true},
               {"intervalSeconds", 3600},
               {"port", "COM3"},
               {"device", "/dev/ttyUSB0"},
               {"noAdjustMinutes", 5},
               {"receiverZone", "local"},
               {"temperature", true},
               {"csvLog", true},
               {"running", false},
               {"nextRun", ""},
               {"runs", 0},
               {"failures", 0}};
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            // The lists hold QPointers, which turn null once the socket is deleted; hence the null
            // checks before use.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
            // Lines that came in before readyRead was connected would raise no further signal, so
            // they are read now.
            answer(socket);
        }
    });
}

FakeService::~FakeService() {
    stop();
}

bool FakeService::listen() {
    // A socket file left behind by an earlier server would make listen() fail.
    QLocalServer::removeServer(QString::fromStdString(path_));
    return server_.listen(QString::fromStdString(path_));
}

void FakeService::stop() {
    server_.close(); // removes the socket file
    // Closing the server leaves accepted connections open. They are its children, so they can be
    // found and dropped here.
    for (QLocalSocket* socket : server_.findChildren<QLocalSocket*>())
        socket->abort();
    watchers_.clear();
    runWaiters_.clear();
}

int FakeService::countOf(const std::string& request) const {
    return static_cast<int>(std::count(requests.begin(), requests.end(), request));
}

int FakeService::watchers() const {
    // A closed socket lives on until deleteLater takes effect, so a non-null pointer alone does
    // not prove an open connection.
    return static_cast<int>(std::count_if(watchers_.begin(), watchers_.end(), [](const auto& s) {
        return s && s->state() == QLocalSocket::ConnectedState;
    }));
}

void FakeService::finishRun(const std::string& statusText) {
    // Set first, because both messages below carry it. A connection that asked to sync and to
    // watch gets the reply before the event.
    lastRun = {{"outcome", "adjusted"}, {"status", statusText}};
    for (const auto& socket : runWaiters_)
        if (socket) send(socket, {{"ok", true}, {"reply", "sync"}, {"run", lastRun}});
    // A sync request is answered once; watchers stay listed for the next run.
    runWaiters_.clear();
    for (const auto& socket : watchers_)
        if (socket) send(socket, {{"event", "run"}, {"run", lastRun}});
}

void FakeService::answer(QLocalSocket* socket) {
    // Half a line stays in the socket's buffer until the rest arrives, and several lines arriving
    // together are answered in order.
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine();
        line.chop(1);
        const ParsedServiceRequest parsed = parseServiceRequest(line.toStdString());
        if (!parsed.request) {
            // A request that cannot be parsed gets an error reply and is not noted in `requests`.
            send(socket, serviceErrorReply(parsed.error, parsed.message));
            continue;
        }
        switch (parsed.request->kind) {
        case ServiceRequestKind::Status:
            requests.push_back("status");
            send(socket,
                 {{"ok", true}, {"reply", "status"}, {"service", service}, {"lastRun", lastRun}});
            break;
        case ServiceRequestKind::History:
            requests.push_back("history");
            send(socket, {{"ok", true}, {"reply", "history"}, {"history", history}});
            break;
        case ServiceRequestKind::Sync:
            // Noted before the refusal is decided, so countOf("sync") includes refused requests.
            requests.push_back("sync");
            if (!refuseRunsWith.empty())
                send(socket, serviceErrorReply(refuseRunsWith, "as the test says"));
            else
                runWaiters_.emplace_back(socket);
            break;
        case ServiceRequestKind::Watch:
            requests.push_back("watch");
            watchers_.emplace_back(socket);
            send(socket, {{"ok", true}, {"reply", "watch"}});
            break;
        }
    }
}

void FakeService::send(QLocalSocket* socket, const Json& reply) {
    const std::string line = jsonLine(reply) + "\n";
    socket->write(line.data(), static_cast<qint64>(line.size()));
}

} // namespace tavrine::test
