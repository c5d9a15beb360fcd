/*
 * Fits the bar's message to its width when the message, the font or the bar's size changes, and
 * paints the result. fit() does the measuring and keeps the text and font chosen; paintEvent()
 * only draws these, so a repaint needs no new fit. Both use textRect(), so the width measured is
 * the width drawn in.
 */
#include "app/FittedStatusBar.h"

#include "core/form/RunResultText.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace tavrine {
namespace {

// Narrower than QStatusBar's own (6 and 12 pixels): the bar has 183 pixels for a run's result.
constexpr int LeftMargin = 3;
constexpr int RightMargin = 3;

} // namespace

FittedStatusBar::FittedStatusBar(QWidget* parent) : QStatusBar(parent) {
    connect(this, &QStatusBar::messageChanged, this, &FittedStatusBar::fit);
}

QRect FittedStatusBar::textRect() const {
    return rect().adjusted(LeftMargin, 0, -RightMargin, 0);
}

QFont FittedStatusBar::fontOfSize(int pixelSize) const {
    QFont sized = font();
    sized.setPixelSize(pixelSize);
    return sized;
}

void FittedStatusBar::fit() {
    // QFontInfo gives the size in pixels even where the font was set in points, for which
    // QFont::pixelSize() is -1. A text is measured in the very font that would paint it.
    const StatusBarText fitted = fitStatusBarText(
        currentMessage().toStdString(), textRect().width(), QFontInfo(font()).pixelSize(),
        SmallestPixelSize, [this](const std::string& text, int pixelSize) {
            return QFontMetrics(fontOfSize(pixelSize))
                .horizontalAdvance(QString::fromStdString(text));
        });
    shownText_ = QString::fromStdString(fitted.text);
    shownFont_ = fontOfSize(fitted.pixelSize);
    update();
}

void FittedStatusBar::paintEvent(QPaintEvent*) {
    // As QStatusBar paints a message (this bar holds no widgets), but the fitted text.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    painter.setFont(shownFont_);
    painter.setPen(palette().windowText().color());
    painter.drawText(textRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownText_);
}

void FittedStatusBar::changeEvent(QEvent* event) {
    QStatusBar::changeEvent(event);
    // fit() leaves the widget's own font alone, so it causes no further FontChange.
    if (event->type() == QEvent::FontChange) fit();
}

void FittedStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    fit();
}

} // namespace tavrine
