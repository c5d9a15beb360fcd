#include "app/HistoryLoader.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace tavrine {

HistoryLoader::HistoryLoader(Done done, QObject* parent) : QObject(parent), done_(std::move(done)) {
    connect(&watcher_, &QFutureWatcher<PreparedHistory>::finished, this, &HistoryLoader::finished);
}

void HistoryLoader::load(Job job) {
    if (!running_) return start(std::move(job));
    waiting_ = std::move(job);
    handOn_ = false;
}

void HistoryLoader::drop() {
    waiting_ = nullptr;
    handOn_ = false;
}

void HistoryLoader::start(Job job) {
    running_ = true;
    handOn_ = true;
    watcher_.setFuture(QtConcurrent::run([job = std::move(job)] {
        try {
            return job();
        } catch (const std::exception& e) { // out of memory, say: a reason, not an end
            return preparedText(QStringLiteral("The history could not be read: %1")
                                    .arg(QString::fromUtf8(e.what())));
        }
    }));
}

void HistoryLoader::finished() {
    running_ = false;
    {
        PreparedHistory result = watcher_.future().takeResult();
        if (!waiting_ && handOn_) return done_(result);
    } // a result not handed on is let go before the next job starts
    if (waiting_) start(std::exchange(waiting_, nullptr));
}

} // namespace tavrine
