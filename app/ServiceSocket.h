// One connection to the service's socket on Qt's event loop: made at once, request lines out,
// each line of the answers handed on as it arrives, and the connection's end reported once. A
// connection deletes itself (later, from the event loop) once it is closed or has ended.
#pragma once

#include "core/form/ServiceLink.h"

#include <QLocalSocket>

#include <functional>
#include <string>

namespace tavrine {

class ServiceSocket final : public QObject {
    Q_OBJECT
public:
    // A history of years of runs is one line of some megabytes; a line past this is no answer.
    static constexpr qint64 MaxLineBytes = 256 * 1024 * 1024;

    using LineHandler = std::function<void(const std::string& line)>;
    using EndHandler = std::function<void(const std::string& reason)>;

    // With `oneAnswer`, the connection closes after its first line (that of one request).
    ServiceSocket(bool oneAnswer, LineHandler onLine, EndHandler onEnd, QObject* parent);
    // Silent: what the handlers would tell may be gone already.
    ~ServiceSocket() override;

    // A local socket connects or refuses at once; only while the service's queue of new
    // connections is full does this wait, up to ConnectWaitMs.
    static constexpr int ConnectWaitMs = 2000;
    ServiceConnectResult connectTo(const QString& path);
    void send(const std::string& line);
    // Ends the connection (also one never made) from the event loop, with `reason`.
    void endLater(const std::string& reason);
    // Closes the connection; neither handler runs any more.
    void close();

private:
    void readLines();
    void ended(const std::string& reason);

    QLocalSocket socket_;
    bool oneAnswer_;
    LineHandler onLine_;
    EndHandler onEnd_;
    bool closed_ = false;
};

} // namespace tavrine
