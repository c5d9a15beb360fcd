/*
 * Keeps the cursor of an unfocused edit at position 0 by two routes: a queued call after focus-out
 * and a direct one after a text change, plus one call at set-up.
 */
#include "app/TextStartVisible.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>

namespace tavrine {
namespace {

class FocusOutWatcher : public QObject {
public:
    FocusOutWatcher(QLineEdit* edit, QObject* parent) : QObject(parent), edit_(edit) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // After the box has handled its focus-out, which may still move the cursor.
        if (event->type() == QEvent::FocusOut)
            QMetaObject::invokeMethod(
                this,
                [edit = edit_] {
                    // By the time the queued call runs, the edit may be destroyed or focused
                    // again; either way it is left alone.
                    if (edit && !edit->hasFocus()) edit->setCursorPosition(0);
                },
                Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QLineEdit> edit_;
};

} // namespace

void showTextStartWhenUnfocused(QLineEdit* edit, QWidget* focusOwner) {
    focusOwner->installEventFilter(new FocusOutWatcher(edit, edit));
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] {
        if (!edit->hasFocus()) edit->setCursorPosition(0);
    });
    edit->setCursorPosition(0);
}

} // namespace tavrine
