/*
 * Requests travel as one line each over local sockets, and what comes back is handed through
 * deliver_ to the client form, or to the caller's callback for a history. A request opens a
 * connection, sends its line and reports a failed connect later, while follow() keeps its
 * connection open for many lines and returns a failed connect at once. All sockets are children of
 * connections_, and leave() finds them there.
 */
#include "app/QtServiceLink.h"

#include "app/ServiceSocket.h"
#include "core/form/ServiceAnswers.h"

namespace tavrine {
namespace {

ServiceRequest requestOf(ServiceRequestKind kind) {
    ServiceRequest request;
    request.kind = kind;
    return request;
}

} // namespace

QtServiceLink::QtServiceLink(const std::string& socketPath, Deliver deliver)
    : path_(QString::fromStdString(socketPath)), deliver_(std::move(deliver)) {}

QtServiceLink::~QtServiceLink() = default;

ServiceConnectResult QtServiceLink::follow() {
    // Earlier connections go first, so that following again cannot leave two watches delivering to
    // the form.
    leave();
    auto* watch = connection(ServiceRequestKind::Watch, false);
    const ServiceConnectResult found = watch->connectTo(path_);
    if (found.reach != ServiceReach::Connected) {
        // Closed rather than ended: the caller gets the failure as the return value, and the form
        // must not hear of it a second time through lost().
        watch->close();
        return found;
    }
    watch->send(serviceRequestLine(requestOf(ServiceRequestKind::Watch)));
    askStatus();
    return found;
}

void QtServiceLink::askStatus() {
    ask(ServiceRequestKind::Status);
}

void QtServiceLink::askRun() {
    ask(ServiceRequestKind::Sync);
}

void QtServiceLink::leave() {
    // The list is a copy and a closed socket deletes itself only later, so closing while walking
    // through it is sound.
    for (auto* socket : connections_.findChildren<ServiceSocket*>(Qt::FindDirectChildrenOnly))
        socket->close();
}

void QtServiceLink::askHistory(std::function<void(ServiceHistoryReply)> answered) {
    auto* socket = new ServiceSocket(
        true,
        [answered](const std::string& line) {
            // Just one field is filled: the line here, the problem in the handler below.
            answered({line, {}});
        },
        [answered](const std::string& reason) {
            answered({{}, reason});
        },
        &connections_);
    send(socket, requestOf(ServiceRequestKind::History));
}

ServiceSocket* QtServiceLink::connection(ServiceRequestKind kind, bool oneAnswer) {
    return new ServiceSocket(
        oneAnswer,
        [this, kind](const std::string& line) {
            // The kind is captured, so a line is read as the answer to the request its own
            // connection sent.
            deliver_([&](ServiceClientForm& form) { takeServiceLine(kind, line, form); });
        },
        [this](const std::string& reason) {
            deliver_([&](ServiceClientForm& form) { form.lost(reason); });
        },
        &connections_);
}

void QtServiceLink::ask(ServiceRequestKind kind) {
    send(connection(kind, true), requestOf(kind));
}

void QtServiceLink::send(ServiceSocket* socket, const ServiceRequest& request) {
    const ServiceConnectResult found = socket->connectTo(path_);
    // Reported from the event loop: the window's handler that asked is still running.
    if (found.reach != ServiceReach::Connected) return socket->endLater(found.reason);
    socket->send(serviceRequestLine(request));
}

} // namespace tavrine
