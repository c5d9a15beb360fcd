// The message and error boxes the main window shows, replaceable so tests need not click them.
#pragma once

#include <QString>

class QWidget;

namespace tavrine {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A plain message with an OK button, titled with the application's name; waits for it.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // The application's standard error box; waits for it.
    virtual void error(QWidget* parent, const QString& text) = 0;
};

// Modal Qt message boxes.
MessageBoxes& standardMessageBoxes();

} // namespace tavrine
