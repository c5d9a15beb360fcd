// The window's line to the service on Qt's local sockets: one connection follows the service's
// runs; each request has a connection of its own, closed once answered, so that an answer or a
// refusal always belongs to the request it answers.
#pragma once

#include "app/ServiceHistory.h"
#include "core/form/ServiceClientForm.h"
#include "core/form/ServiceLink.h"
#include "core/protocol/ServiceProtocol.h"

#include <QObject>

#include <functional>
#include <string>

namespace tavrine {

class ServiceSocket;

class QtServiceLink final : public ServiceLink {
public:
    // Runs a piece of the window's behaviour on what arrived, as a handler of the window.
    using Deliver = std::function<void(const std::function<void(ServiceClientForm&)>&)>;

    QtServiceLink(const std::string& socketPath, Deliver deliver);
    ~QtServiceLink() override;

    ServiceConnectResult follow() override;
    void askStatus() override;
    void askRun() override;
    void leave() override;

    // The history of the service's logs; `answered` runs once, with the reply line (read by
    // serviceHistoryOf, off the GUI thread: years of runs take a while) or with why none came.
    // Not tied to following: the window may ask whenever the History window opens.
    void askHistory(std::function<void(ServiceHistoryReply)> answered);

private:
    // A connection whose lines and end go to the form, as answers to a request of `kind`.
    ServiceSocket* connection(ServiceRequestKind kind, bool oneAnswer);
    void ask(ServiceRequestKind kind);
    // Connects `socket` and sends `request`; a failure ends the connection.
    void send(ServiceSocket* socket, const ServiceRequest& request);

    QString path_;
    Deliver deliver_;
    // The parent of every open connection.
    QObject connections_;
};

} // namespace tavrine
