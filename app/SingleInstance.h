// One window program per settings file: a second start shows the first one's window and ends,
// instead of two programs writing one settings file over each other's changes.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>
#include <string>

namespace tavrine {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // Tries to take the lock of `settingsFile` (a hidden lock file beside it, left to a program
    // that has died). Where no lock file can be made (a folder this user may not write), every
    // start runs, as it did before.
    explicit SingleInstance(const std::string& settingsFile);
    ~SingleInstance() override;

    // This start is the one that runs: it holds the lock, or there is none to hold.
    bool isFirst() const { return first_; }
    // For a start that is not the first: asks the one that runs to show its window. False when
    // it did not answer within `timeoutMs` (it is starting or ending, or another user's).
    bool askFirstToShow(int timeoutMs = 5000);
    // Where the request goes: a local socket beside the settings file.
    const QString& socketPath() const { return socketPath_; }

signals:
    // A later start asked to see the window.
    void showRequested();

private:
    void listen();
    void answer(QLocalSocket* socket);

    QLockFile lock_;
    QString socketPath_;
    bool first_ = true;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace tavrine
