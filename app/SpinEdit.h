// A spin edit: an integer in an editable text with up and down arrows, clamped only when the
// program or the arrows set it and when the user leaves it, never while the user types.
#pragma once

#include <QLineEdit>

class QToolButton;

namespace tavrine {

// The value is the text read as an integer (the minimum when the text is not one). Bounds with
// minimum equal to maximum mean unbounded. Only digits, "+", "-" and the decimal separator can
// be typed; the Up and Down keys and the arrows step the value by 1.
class SpinEdit : public QLineEdit {
    Q_OBJECT
public:
    SpinEdit(int minValue, int maxValue, int value, QWidget* parent = nullptr);

    int value() const;
    // Clamps, then shows the value; changed() fires when the text changes.
    void setValue(int value);
    int minValue() const { return minValue_; }
    int maxValue() const { return maxValue_; }
    void setDecimalSeparator(QChar separator) { decimalSeparator_ = separator; }
    // What an arrow does: the value plus `steps`, through setValue.
    void stepBy(int steps);

signals:
    // The text changed, by typing or by the program.
    void changed();
    // The focus went to another control of the window, before the value there is clamped.
    void exited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int clamped(int value) const;
    bool mayBeTyped(const QString& text) const;
    void arrowClicked(int steps);

    int minValue_;
    int maxValue_;
    QChar decimalSeparator_ = QLatin1Char('.');
    QToolButton* up_;
    QToolButton* down_;
};

} // namespace tavrine
