// Turns the system's requests to end the program (SIGTERM, SIGINT, SIGHUP) into a signal of the
// event loop, so that the window shuts down as its close box would and nothing is lost.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace tavrine {

class TerminationRequests : public QObject {
    Q_OBJECT
public:
    explicit TerminationRequests(QObject* parent = nullptr);
    ~TerminationRequests() override;

signals:
    void requested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tavrine
