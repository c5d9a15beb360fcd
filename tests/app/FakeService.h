// A stand-in for tavrined in the window tests: a local server on the tests' own event loop that
// speaks the service's protocol, one JSON object per line, with the answers a test sets.
#pragma once

#include "core/protocol/ServiceProtocol.h"

#include <QLocalServer>
#include <QPointer>

#include <string>
#include <vector>

class QLocalSocket;

namespace tavrine::test {

class FakeService : public QObject {
public:
    explicit FakeService(std::string path);
    ~FakeService() override;

    // Listens at the path (again, after stop()); false when it cannot.
    bool listen();
    // The service goes away: its socket file and every connection with it.
    void stop();

    // The status reply's "service" member and "lastRun" (null before any run). Its settings
    // differ from the window's defaults: COM3, every 60 minutes, a 5-minute limit, temperature
    // and CSV log on.
    Json service;
    Json lastRun = nullptr;
    // The history reply's "history" member.
    Json history = Json::object();
    // Sync requests are held until finishRun(), or refused at once with this error word.
    std::string refuseRunsWith;

    // The names of the requests received so far, in order.
    std::vector<std::string> requests;
    int countOf(const std::string& request) const;
    // Connections that asked to watch and are still open.
    int watchers() const;

    // A run finishes with `statusText`: the held sync requests get their answer and every
    // watcher the event; it is the last run from now on.
    void finishRun(const std::string& statusText);

private:
    void answer(QLocalSocket* socket);
    void send(QLocalSocket* socket, const Json& reply);

    std::string path_;
    QLocalServer server_;
    std::vector<QPointer<QLocalSocket>> watchers_;
    std::vector<QPointer<QLocalSocket>> runWaiters_;
};

} // namespace tavrine::test
