/*
 * Holds its number only as the line edit's text: value() parses it at each call and setValue()
 * writes it back clamped. Keys are filtered by character, not by the number they make, so "" or
 * "1-2" can stand while the user types. Arrow clicks and the Up and Down keys meet in stepBy().
 */
#include "app/SpinEdit.h"

#include "core/rtl/IntegerText.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace tavrine {
namespace {

constexpr int ArrowWidth = 13;

QToolButton* makeArrow(Qt::ArrowType type, QWidget* parent) {
    auto* arrow = new QToolButton(parent);
    arrow->setArrowType(type);
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setAutoRepeat(true);
    arrow->setCursor(Qt::ArrowCursor);
    return arrow;
}

} // namespace

SpinEdit::SpinEdit(int minValue, int maxValue, int value, QWidget* parent)
    : QLineEdit(parent), minValue_(minValue), maxValue_(maxValue),
      up_(makeArrow(Qt::UpArrow, this)), down_(makeArrow(Qt::DownArrow, this)) {
    // An input method would bring in characters the control does not take.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setTextMargins(0, 0, ArrowWidth, 0);
    setText(QString::number(clamped(value)));
    // Connected after the first setText(), so that construction emits no changed().
    connect(this, &QLineEdit::textChanged, this, &SpinEdit::changed);
    connect(up_, &QToolButton::clicked, this, [this] { arrowClicked(1); });
    connect(down_, &QToolButton::clicked, this, [this] { arrowClicked(-1); });
}

int SpinEdit::value() const {
    return parseInt32(text().toStdString()).value_or(minValue_);
}

// With bounds 1 and 999999999, 0 becomes 1; with equal bounds the value passes as it is.
int SpinEdit::clamped(int value) const {
    if (minValue_ == maxValue_) return value;
    return std::clamp(value, minValue_, maxValue_);
}

void SpinEdit::setValue(int value) {
    const QString shown = QString::number(clamped(value));
    // Compared as text: setting 7 over "007" rewrites it, while an equal text keeps its cursor and
    // undo history.
    if (shown != text()) setText(shown);
}

void SpinEdit::stepBy(int steps) {
    // An unbounded control stops at the ends of the integer range instead of wrapping round.
    const long long next = static_cast<long long>(value()) + steps;
    setValue(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)));
}

void SpinEdit::arrowClicked(int steps) {
    if (isReadOnly()) return;
    // The arrows take no focus themselves, so it is set here; leaving the control later then emits
    // exited().
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    stepBy(steps);
}

bool SpinEdit::mayBeTyped(const QString& text) const {
    return std::all_of(text.begin(), text.end(), [this](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
               c == QLatin1Char('-') || c == decimalSeparator_;
    });
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        if (!isReadOnly()) stepBy(event->key() == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    // Typed characters are filtered; editing keys and shortcuts (Ctrl+V, Backspace) pass.
    const QString typed = event->text();
    // Backspace carries a control character as its text, which is not printable, and so passes the
    // filter.
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
    const bool shortcut =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (printable && !shortcut && !mayBeTyped(typed)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A pop-up menu or another application taking the focus does not leave the control.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    emit exited();
    // Read after exited(), whose handlers may have changed the text.
    const int current = value();
    if (clamped(current) != current) setValue(current);
}

void SpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // At 49 by 21 pixels, half is 10: both arrows start at x 35, the upper covers rows 1 to 9 and
    // the lower 10 to 19, which leaves a pixel of frame free.
    const int half = height() / 2;
    up_->setGeometry(width() - ArrowWidth - 1, 1, ArrowWidth, half - 1);
    down_->setGeometry(width() - ArrowWidth - 1, half, ArrowWidth, height() - half - 1);
}

} // namespace tavrine
