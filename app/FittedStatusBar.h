// The main window's status bar: it holds the status text whole (currentMessage() reads it) and
// paints what fits of it in its narrow width, a run's adjustment figure always whole.
#pragma once

#include <QFont>
#include <QStatusBar>

namespace tavrine {

class FittedStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit FittedStatusBar(QWidget* parent = nullptr);

    // What the bar shows of its message, in which font and where (see fitStatusBarText).
    const QString& shownText() const { return shownText_; }
    const QFont& shownFont() const { return shownFont_; }
    QRect textRect() const;
    // A figure too wide for the window's font is shown in a smaller one, no smaller than this.
    static constexpr int SmallestPixelSize = 9;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QFont fontOfSize(int pixelSize) const;

    QString shownText_;
    QFont shownFont_;
};

} // namespace tavrine
