// The History window's loads: each job runs on Qt's thread pool, one at a time, and the result
// of the latest is handed to the GUI thread from its event loop (a queued signal of the
// watcher). A job asked for while another runs waits for it, in place of any job that waited
// before; the result of a job that was replaced or dropped is never handed on.
#pragma once

#include "app/PreparedHistory.h"

#include <QFutureWatcher>
#include <QObject>

#include <functional>

namespace tavrine {

class HistoryLoader : public QObject {
    Q_OBJECT
public:
    // Runs off the GUI thread: it may hold nothing of the window.
    using Job = std::function<PreparedHistory()>;
    using Done = std::function<void(PreparedHistory&)>;

    HistoryLoader(Done done, QObject* parent);

    void load(Job job);
    // Forgets the job under way and the one waiting.
    void drop();

private:
    void start(Job job);
    void finished();

    Done done_;
    QFutureWatcher<PreparedHistory> watcher_;
    bool running_ = false;
    bool handOn_ = false; // the running job is the latest one asked for
    Job waiting_;
};

} // namespace tavrine
